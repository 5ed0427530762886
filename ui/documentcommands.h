#pragma once

#include "services/services.h"
#include "session/documentsession.h"
#include "ui/documentview.h"
#include "ui/exportcommands.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace corvana {

class ProgressDisplay;

// The window's commands on the document as a whole: opening one (the one remembered, File,
// Open, a dropped file, a browser's store), the question before unsaved removals would be
// dropped, and the save commands with what the status bar says after them.
class DocumentCommands
{
public:
    DocumentCommands(DocumentView& view, const Services& services, DocumentSession& session);
    ~DocumentCommands();
    DocumentCommands(const DocumentCommands&) = delete;
    DocumentCommands& operator=(const DocumentCommands&) = delete;

    // The document remembered from the last run; one that cannot be read is skipped silently
    // (the next start tries it again) unless memory ran short.
    void OpenRemembered();
    // File, Open: the question, the dialog, then the document chosen.
    void Open();
    void OpenDocument(const QString& name);
    // Opens the link shown at row of the list in the user's browser; says why when it could not.
    void OpenLink(qsizetype row);
    // Lists what open reads through the session, shown as name meanwhile; says why when it
    // failed. Remembers a file (not a browser's store) for the next start.
    void OpenWith(const QString& name, const std::function<Outcome(ProgressDisplay&)>& open);
    // True when a changed list may go (saved, or discarded); false when the user cancelled.
    // A browser's list is saved by writing it back, through writeBack when one is set.
    bool MayDropChanges(const QString& doing);
    void setWriteBack(std::function<void()> writeBack) { m_writeBack = std::move(writeBack); }
    // A save command with the window's dialog and progress.
    void Save(SaveCommand command);
    // The window's progress display.
    std::unique_ptr<ProgressDisplay> Progress() { return m_view.windowProgress(); }

private:
    void showUnableToOpen(const QString& name, const QString& why);

    DocumentView& m_view;
    CommonDialog& m_dialog;
    MessageBoxes& m_messages;
    SettingsStore& m_settings;
    OleContainer& m_ole;
    DocumentSession& m_session;
    QString m_lastSavedDir; // where the next bookmark file or export is offered
    std::function<void()> m_writeBack;
    QMetaObject::Connection m_backupShown;
};

} // namespace corvana
