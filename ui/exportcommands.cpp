#include "ui/exportcommands.h"

#include "output/bookmarkexport.h"
#include "output/linklist.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>
#include <new>

namespace corvana {
namespace {

// What a save dialog shows besides its file types: its title and the name it offers.
struct SaveOffer
{
    QString title;
    QString fileName; // with its folder; empty offers nothing
};

// The offer of a command titled title for a file named after the document with suffix
// ("-pruned.html", ".csv"), in the folder saved to last or else the document's folder.
SaveOffer OfferBesideDocument(const ExportServices& services, const QString& title,
                              const QString& suffix)
{
    if (services.documentName.isEmpty())
        return {title, {}};
    const QFileInfo document(services.documentName);
    QString name = document.completeBaseName();
    if (name.isEmpty())
        name = document.fileName(); // ".html": no name before the extension
    const QString folder = services.lastSavedDir && !services.lastSavedDir->isEmpty()
                               ? *services.lastSavedDir
                               : document.absolutePath();
    return {title, QDir(folder).filePath(name + suffix)};
}

// The steps of every save command: "Nothing to Save." when the table is empty; else the Save
// dialog, set up for defaultExt, filter and offer (by default an empty name and the dialog's
// own title); then write(path, dialog as answered), and a message when that fails, running
// out of memory included. The path written, or nothing when cancelled or failed.
std::optional<QString> SaveThroughDialog(
    const ExportServices& services, qsizetype count, const QString& defaultExt,
    const QString& filter,
    const std::function<Outcome(const QString& path, const CommonDialog& dialog)>& write,
    const SaveOffer& offer = {})
{
    if (count < 1) {
        services.messages.MsgBox(QStringLiteral("Nothing to Save."));
        return std::nullopt;
    }
    CommonDialog& dialog = services.dialog;
    dialog.DefaultExt = defaultExt;
    dialog.Flags = 1030;
    dialog.FileName = offer.fileName;
    dialog.Filter = filter;
    dialog.FilterIndex = 1;
    dialog.DialogTitle = offer.title;
    if (!dialog.ShowSave())
        return std::nullopt;
    if (services.afterDialog)
        services.afterDialog();
    const QString path = dialog.FileName;
    Outcome saved;
    try {
        saved = write(path, dialog);
    } catch (const std::bad_alloc&) {
        // Whatever was being made is freed by now; the old file was never touched.
        services.progress.end();
        saved = Outcome::Failure(kNotEnoughMemoryToSave);
    }
    if (!saved.ok) {
        services.messages.MsgBox(QStringLiteral("Unable to save the links to \"%1\".\n%2")
                                     .arg(QDir::toNativeSeparators(path), saved.error));
        return std::nullopt;
    }
    if (services.lastSavedDir)
        *services.lastSavedDir = QFileInfo(path).absolutePath();
    return path;
}

// After a save: what the file holds that the list does not, and the other way round.
void TellWhatDiffers(const ExportServices& services, const std::optional<QString>& saved,
                     qsizetype leftOut, qsizetype kept)
{
    if (!saved || (leftOut == 0 && kept == 0))
        return;
    const QLocale locale;
    QStringList lines;
    if (leftOut == 1)
        lines << QStringLiteral("1 entry that is not a link in a browser was left out.");
    else if (leftOut > 1)
        lines << QStringLiteral("%1 entries that are not links in a browser were left out.")
                     .arg(locale.toString(leftOut));
    if (kept == 1)
        lines << QStringLiteral("1 bookmark that the list does not show was kept in its place.");
    else if (kept > 1)
        lines << QStringLiteral("%1 bookmarks that the list does not show were kept in their "
                                "place.")
                     .arg(locale.toString(kept));
    services.messages.MsgBox(lines.join(u'\n'));
}

// The table's entries as the writers take them, an updated entry with its new address.
struct Columns
{
    explicit Columns(const LinkTableModel& table)
        : urls(table.items(LinkTableModel::Urls)), titles(table.items(LinkTableModel::Titles))
    {
        if (!table.updatedAddresses().empty())
            written = table.writtenUrls();
    }
    ExportEntries entries(const BookmarkStructure& structure) const
    {
        ExportEntries entries = TableEntries(urls, titles, structure);
        entries.written = written ? &*written : nullptr;
        return entries;
    }
    TextList urls;
    TextList titles;
    std::optional<TextList> written;
};

std::optional<QString> MarkSaved(std::optional<QString> path, DocumentSession& session)
{
    if (path)
        session.markSaved();
    return path;
}

} // namespace

std::optional<QString> SaveLinksCommand(const ExportServices& services, DocumentSession& session)
{
    const LinkTableModel& table = session.table();
    return MarkSaved(SaveThroughDialog(services, table.count(), QStringLiteral(".txt"), kSaveFilter,
                                       [&](const QString& path, const CommonDialog&) {
                                           return SaveLinkList(path, table.writtenUrls(),
                                                               table.items(LinkTableModel::Titles),
                                                               services.progress);
                                       }),
                     session);
}

// The columns are taken only once the file is named: with millions of entries that takes
// memory, and running short is then reported for that file.
std::optional<QString> SaveBookmarksCommand(const ExportServices& services,
                                            DocumentSession& session)
{
    const LinkTableModel& table = session.table();
    qsizetype leftOut = 0;
    std::optional<QString> saved = SaveThroughDialog(
        services, table.count(), QStringLiteral(".html"), kBookmarkFilter,
        [&](const QString& path, const CommonDialog&) {
            const Columns columns(table);
            ExportEntries entries = columns.entries(session.structure());
            entries.droppedFolders = table.droppedFolders();
            entries.topFolders = session.topFolders();
            leftOut = NotALinkCount(entries);
            return SaveBookmarkFile(path, entries, services.progress);
        },
        OfferBesideDocument(services, QStringLiteral("Save as Bookmark File"),
                            QStringLiteral("-pruned.html")));
    TellWhatDiffers(services, saved, leftOut,
                    static_cast<qsizetype>(session.structure().unlisted().size()));
    return MarkSaved(std::move(saved), session);
}

std::optional<QString> ExportLinksCommand(const ExportServices& services, DocumentSession& session)
{
    const LinkTableModel& table = session.table();
    qsizetype leftOut = 0;
    std::optional<QString> saved = SaveThroughDialog(
        services, table.count(), QStringLiteral(".txt"), kExportFilter,
        [&](const QString& path, const CommonDialog& dialog) {
            const Columns columns(table);
            ExportEntries entries = columns.entries(session.structure());
            leftOut = NotALinkCount(entries);
            const bool csv = path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) ||
                             (!path.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive) &&
                              dialog.FilterIndex == 2);
            return csv ? SaveCsv(path, entries, services.progress)
                       : SaveUrlList(path, entries, services.progress);
        },
        OfferBesideDocument(services, QStringLiteral("Export Links"), QStringLiteral(".txt")));
    TellWhatDiffers(services, saved, leftOut, 0);
    return MarkSaved(std::move(saved), session);
}

} // namespace corvana
