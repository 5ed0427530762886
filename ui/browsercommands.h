#pragma once

#include "browser/profilefinder.h"
#include "services/services.h"
#include "session/documentsession.h"

#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QMenu;

namespace corvana {

class DocumentCommands;

// The window's browser commands: File, Open Browser Bookmarks (filled each time the File menu
// opens) and Links, Write Back to Browser (enabled for a document opened from a browser).
class BrowserCommands final : public QObject
{
public:
    // Owned by window; profiles are opened through documents, written back from session.
    BrowserCommands(QWidget& window, DocumentCommands& documents, DocumentSession& session,
                    const Services& services);

    // A browser profile's bookmarks, listed through the session as a document of their own.
    void OpenProfile(const browser::BrowserProfile& profile);
    // File, Open Browser Bookmarks, and what fills it: the profiles found now.
    QMenu& ProfilesMenu() { return *m_profiles; }
    void FillProfilesMenu();
    QAction& WriteBackAction() { return *m_writeBack; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs step on a thread of its own while the window paints and shows progress, with its
    // list and commands out of reach and closing it refused.
    void runBeside(const QString& doing, const std::function<void()>& step);

    QWidget& m_window;
    DocumentCommands& m_documents;
    DocumentSession& m_session;
    CommonDialog& m_dialog;
    MessageBoxes& m_messages;
    QMenu* m_profiles;
    QAction* m_writeBack;
    bool m_busy = false;
};

// File, Open Browser Bookmarks: one item per profile found under home, each calling open with
// it; a disabled "No browser profiles found" when there is none.
void FillBrowserMenu(QMenu& menu, const QString& home,
                     const std::function<void(const browser::BrowserProfile&)>& open);

// Links, Write Back to Browser, for a document opened from a browser's store. A Chromium-family
// Bookmarks file is rewritten in place; for Firefox the user picks where its JSON backup goes.
// The messages say what was written, where the set as it was is kept, and that Undo here
// does not undo the browser.
void WriteBackCommand(DocumentSession& session, CommonDialog& dialog, MessageBoxes& messages,
                      const QString& home);

} // namespace corvana
