/*
 * Builds the tooltip from the bottom up: it starts with the check's result and puts the folder,
 * then the reason, in front, so the lines read reason, folder, result; empty parts leave no blank
 * line.
 */
#include "ui/rownote.h"

#include "session/documentsession.h"

namespace corvana {

LinkTableModel::Note RowNote(const DocumentSession& session, qsizetype source,
                             LinkTableModel::Note checked)
{
    LinkTableModel::Note note = std::move(checked);
    const QString folder = session.folderOf(source);
    if (!folder.isEmpty())
        note.toolTip = note.toolTip.isEmpty() ? folder : folder + u'\n' + note.toolTip;
    if (const QString why = session.notALinkReason(source); !why.isEmpty()) {
        note.italic = true;
        note.toolTip = note.toolTip.isEmpty() ? why : why + u'\n' + note.toolTip;
    }
    return note;
}

} // namespace corvana
