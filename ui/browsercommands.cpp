#include "ui/browsercommands.h"

#include "ui/documentcommands.h"

#include <QAction>
#include <QDir>
#include <QMenu>

namespace corvana {

BrowserCommands::BrowserCommands(QWidget& window, DocumentCommands& documents,
                                 DocumentSession& session, const Services& services)
    : QObject(&window), m_documents(documents), m_session(session), m_dialog(services.dialog),
      m_messages(services.messages)
{
    m_profiles = new QMenu(QStringLiteral("Open &Browser Bookmarks"), &window);
    m_profiles->setObjectName(QStringLiteral("mnuBrowsers"));
    m_writeBack = new QAction(QStringLiteral("&Write Back to Browser"), &window);
    m_writeBack->setObjectName(QStringLiteral("mnuWriteBack"));
    m_writeBack->setEnabled(false);
    connect(m_writeBack, &QAction::triggered, this,
            [this] { WriteBackCommand(m_session, m_dialog, m_messages, QDir::homePath()); });
    connect(&m_session, &DocumentSession::opened, this,
            [this] { m_writeBack->setEnabled(m_session.browserOrigin() != nullptr); });
}

void BrowserCommands::FillProfilesMenu()
{
    FillBrowserMenu(*m_profiles, QDir::homePath(), [this](const browser::BrowserProfile& p) {
        if (m_documents.MayDropChanges(QStringLiteral("opening another document")))
            OpenProfile(p);
    });
}

void FillBrowserMenu(QMenu& menu, const QString& home,
                     const std::function<void(const browser::BrowserProfile&)>& open)
{
    menu.clear();
    const std::vector<browser::BrowserProfile> profiles = browser::FindProfiles(home);
    if (profiles.empty()) {
        menu.addAction(QStringLiteral("No browser profiles found"))->setEnabled(false);
        return;
    }
    for (const browser::BrowserProfile& profile : profiles) {
        QAction* item = menu.addAction(profile.displayName());
        // An '&' in a profile's name is shown, not taken as an access key.
        item->setText(QString(profile.displayName()).replace(u'&', QStringLiteral("&&")));
        item->setData(profile.id);
        QObject::connect(item, &QAction::triggered, &menu, [open, profile] { open(profile); });
    }
}

void BrowserCommands::OpenProfile(const browser::BrowserProfile& profile)
{
    m_documents.OpenWith(profile.displayName(), [this, &profile](ProgressDisplay& progress) {
        return m_session.openProfile(profile, progress);
    });
}

namespace {

QString AfterWriting(const DocumentSession& session, const browser::WriteBackResult& written)
{
    QString text;
    if (written.unmatched > 0)
        text = (written.unmatched == 1
                    ? QStringLiteral("1 removed link could not be told apart from other "
                                     "bookmarks with certainty and was kept.\n")
                    : QStringLiteral("%1 removed links could not be told apart from other "
                                     "bookmarks with certainty and were kept.\n")
                          .arg(GroupedNumber(written.unmatched)));
    return text + QStringLiteral("The bookmarks as they were are kept in \"%1\".\nUndo in "
                                 "Corvana does not undo the browser.")
                      .arg(QDir::toNativeSeparators(session.browserOrigin()->backup));
}

} // namespace

void WriteBackCommand(DocumentSession& session, CommonDialog& dialog, MessageBoxes& messages,
                      const QString& home)
{
    const BrowserOrigin* origin = session.browserOrigin();
    if (!origin)
        return;
    if (origin->profile.family == browser::Family::Chromium) {
        const browser::WriteBackResult written = session.writeBack();
        if (!written.outcome.ok) {
            messages.MsgBox(written.outcome.error);
            return;
        }
        messages.MsgBox(QStringLiteral("The bookmarks of %1 now hold the %2 remaining links; the "
                                       "file as it was is beside it as "
                                       "\"Bookmarks.corvana-backup\".\n")
                            .arg(origin->profile.displayName(), GroupedNumber(written.bookmarks)) +
                        AfterWriting(session, written));
        return;
    }
    const QString profile = FileNamePart(origin->profile.profile);
    dialog.DialogTitle = QStringLiteral("Write Back to Firefox");
    dialog.DefaultExt = QStringLiteral(".json");
    dialog.Filter = QStringLiteral("Firefox bookmarks backup (*.json)|*.json");
    dialog.FilterIndex = 1;
    dialog.Flags = kOverwritePrompt;
    dialog.FileName = home + QStringLiteral("/firefox-%1-pruned.json").arg(profile);
    if (!dialog.ShowSave())
        return;
    const QString path = dialog.FileName;
    const browser::WriteBackResult written = session.writeBack(path);
    if (!written.outcome.ok) {
        messages.MsgBox(QStringLiteral("Unable to write \"%1\".\n%2")
                            .arg(QDir::toNativeSeparators(path), written.outcome.error));
        return;
    }
    messages.MsgBox(
        QStringLiteral("The %1 remaining links are saved as \"%2\". To make them Firefox's "
                       "bookmarks, in Firefox choose Bookmarks, Manage Bookmarks (the Library), "
                       "then Import and Backup, Restore, Choose File..., and pick that file: it "
                       "replaces all of Firefox's bookmarks.\n")
            .arg(GroupedNumber(written.bookmarks), QDir::toNativeSeparators(path)) +
        AfterWriting(session, written));
}

} // namespace corvana
