/*
 * Opens and saves documents for the window, from the dialog, a remembered name or a caller's own
 * loader. Open() and OpenDocument() lead to OpenWith(), which shows the new name, runs the load
 * and then keeps or takes back the caption. Unsaved changes are asked about in MayDropChanges();
 * OpenDocument() and OpenWith() do not call it, so that is up to their callers.
 */
#include "ui/documentcommands.h"

#include "extract/loader.h"
#include "output/shortcut.h"
#include "platform/numbers.h"

#include <QDir>
#include <QFileInfo>

namespace corvana {

namespace {
const QString kOpenFilter = QStringLiteral(
    "All HTML (*.htm*)|*.htm*|HTML Files(*.html)|*.html|HTM (*.htm)|*.htm|Text (*.txt)|*.txt|"
    "All (*.*)|*.*");
} // namespace

DocumentCommands::DocumentCommands(DocumentView& view, const Services& services,
                                   DocumentSession& session)
    : m_view(view), m_dialog(services.dialog), m_messages(services.messages),
      m_settings(services.settings), m_ole(services.ole), m_session(session)
{
    // A big document's backup copy may be put in place after its list is shown.
    m_backupShown = QObject::connect(&session, &DocumentSession::backupSettled, [this] {
        if (!m_session.backupProblem().isEmpty())
            m_view.ShowStatus(m_session.backupProblem());
    });
}

DocumentCommands::~DocumentCommands()
{
    // The lambda was connected without a receiver object whose end would break the connection;
    // left in place, a later signal would call it with this object gone.
    QObject::disconnect(m_backupShown);
}

void DocumentCommands::OpenLink(qsizetype row)
{
    const QString name = m_settings.ShortcutFolder() + u'/' + kShortcutFileName;
    const QString failed = m_session.openLink(m_session.table().sourceIndex(row), name, m_ole);
    if (!failed.isEmpty())
        m_messages.MsgBox(failed);
}

void DocumentCommands::OpenRemembered()
{
    const QString name = m_settings.LastDocument();
    if (name.isEmpty())
        return;
    m_view.SetCaption(name);
    const Outcome opened = m_session.openFile(name, *m_view.windowProgress(), false);
    if (opened.ok) {
        m_dialog.FileName = name;
        return;
    }
    m_view.SetCaption(QString());
    // A remembered document that fails to open is passed over in silence, unless memory ran out.
    if (opened.error == kNotEnoughMemory)
        showUnableToOpen(name, opened.error);
}

void DocumentCommands::showUnableToOpen(const QString& name, const QString& why)
{
    m_messages.MsgBox(
        QStringLiteral("Unable to open \"%1\".\n%2").arg(QDir::toNativeSeparators(name), why));
}

void DocumentCommands::Open()
{
    if (!MayDropChanges(QStringLiteral("opening another document")))
        return;
    m_dialog.Flags = 1;
    m_dialog.DialogTitle.clear(); // the save commands that share the dialog set their own
    m_dialog.DefaultExt = QString();
    m_dialog.Filter = kOpenFilter;
    m_dialog.FilterIndex = 1;
    if (!m_dialog.ShowOpen())
        return;
    m_view.RepaintNow(); // not the dialog's picture while a long load runs
    OpenDocument(m_dialog.FileName);
}

void DocumentCommands::OpenDocument(const QString& name)
{
    m_view.ShowStatus({}); // about the document before
    OpenWith(name, [&](ProgressDisplay& p) { return m_session.openFile(name, p, true); });
}

void DocumentCommands::OpenWith(const QString& name,
                                const std::function<Outcome(ProgressDisplay&)>& open)
{
    const QString shownBefore = m_view.CaptionName();
    m_view.SetCaption(name); // while it is listed
    const Outcome opened = open(*m_view.windowProgress());
    if (!opened.ok) {
        // The caption was changed before the load, so a failure has to put the old name back.
        m_view.SetCaption(shownBefore);
        showUnableToOpen(name, opened.error);
    } else if (m_session.browserOrigin()) {
        m_view.SetCaption(m_session.name()); // a store is not reopened at the next start
    } else {
        // A non-empty answer is shown to the user as a message; the document stays open all the
        // same.
        if (const QString why = m_settings.RememberDocument(name); !why.isEmpty())
            m_messages.MsgBox(why);
    }
}

bool DocumentCommands::MayDropChanges(const QString& doing)
{
    if (!m_session.isChanged())
        return true;
    // Writing back is offered only when the document came from a browser and setWriteBack() has
    // supplied the command.
    const bool toBrowser = m_session.browserOrigin() && m_writeBack;
    const SaveChoice choice = m_messages.AskToSave(m_session.unsavedQuestion(doing),
                                                   toBrowser ? QStringLiteral("&Write Back...")
                                                             : QStringLiteral("&Save..."));
    // Cancelled or failed, the list is still changed.
    if (choice == SaveChoice::Save && toBrowser)
        m_writeBack();
    else if (choice == SaveChoice::Save)
        Save(&SaveBookmarksCommand);
    // Discard passes with the changes still there; after any other choice the list's own state
    // decides, so a save that did not happen means no.
    return choice == SaveChoice::Discard || !m_session.isChanged();
}

void DocumentCommands::Save(SaveCommand command)
{
    m_session.settleBackup(); // never copied from a file being replaced
    const auto progress = m_view.windowProgress();
    // Counted before the command runs, so the status line gives the size of the list that was
    // handed over.
    const qsizetype count = m_session.table().count();
    // Not the dialog's picture on the window while a long save runs.
    const std::optional<QString> path =
        command({m_dialog, m_messages, *progress, [this] { m_view.RepaintNow(); },
                 m_session.filePath(), &m_lastSavedDir},
                m_session);
    // Without a path there is no saved file to name, and the status line is left alone.
    if (path) {
        m_view.ShowStatus(QStringLiteral("Saved %1 links to %2.")
                              .arg(GroupedNumber(count), QFileInfo(*path).fileName()),
                          5000);
    }
}

} // namespace corvana
