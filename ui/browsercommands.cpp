/*
 * Lists browser profiles in a menu, opens the picked one as a document and writes the pruned
 * bookmarks back. The session hands its store steps to runBeside(), which runs them on a second
 * thread while the window's thread keeps handling events. m_busy, set and cleared on the window's
 * thread, marks that time: the event filter then swallows input to the window, and opening a
 * profile or writing back does nothing. Writing back asks first, then either replaces the
 * browser's file or asks for a path, and reports the result.
 */
#include "ui/browsercommands.h"

#include "ui/documentcommands.h"

#include "platform/numbers.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <future>
#include <system_error>

namespace corvana {

BrowserCommands::BrowserCommands(QWidget& window, DocumentCommands& documents,
                                 DocumentSession& session, const Services& services)
    : QObject(&window), m_window(window), m_documents(documents), m_session(session),
      m_dialog(services.dialog), m_messages(services.messages)
{
    m_profiles = new QMenu(QStringLiteral("Open &Browser Bookmarks"), &window);
    m_profiles->setObjectName(QStringLiteral("mnuBrowsers"));
    m_writeBack = new QAction(QStringLiteral("&Write Back to Browser"), &window);
    m_writeBack->setObjectName(QStringLiteral("mnuWriteBack"));
    m_writeBack->setEnabled(false);
    connect(m_writeBack, &QAction::triggered, this, [this] {
        if (!m_busy)
            WriteBackCommand(m_session, m_dialog, m_messages, QDir::homePath());
    });
    // The action starts disabled and is set again at each opening, since only a document from a
    // browser has an origin to write to.
    connect(&m_session, &DocumentSession::opened, this,
            [this] { m_writeBack->setEnabled(m_session.browserOrigin() != nullptr); });
    // The unsaved-work question saves a browser's list by writing it back.
    m_documents.setWriteBack([this] {
        if (!m_busy)
            WriteBackCommand(m_session, m_dialog, m_messages, QDir::homePath());
    });
    m_session.setStoreRunner([this](const QString& doing, const std::function<void()>& step) {
        runBeside(doing, step);
    });
}

bool BrowserCommands::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sits on the whole application, so it passes on what is sent to other windows,
    // such as a message box, and to objects that are not widgets.
    if (!m_busy || !watched->isWidgetType() ||
        static_cast<QWidget*>(watched)->window() != &m_window)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Close:    // the session and its store stay until the step on them has ended
    case QEvent::KeyPress: // a disabled widget's own filters would still see what is sent to it
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        // Returning true keeps the event from the widget; an ignored close event tells Qt that the
        // window stays open.
        event->ignore();
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

void BrowserCommands::runBeside(const QString& doing, const std::function<void()>& step)
{
    if (m_busy) {
        step(); // not reached: the window is out of reach meanwhile
        return;
    }
    std::future<void> done;
    try {
        // step is captured by reference, which holds because this method does not return before
        // the thread has finished: it waits below, and a future from std::async also waits when
        // destroyed.
        done = std::async(std::launch::async, [&step] {
            step();
            // Wakes the window's loop below at once.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        step(); // no thread to spare: run here, as before
        return;
    }
    m_busy = true;
    qApp->installEventFilter(this);
    // Disabling the window takes the focus from its widgets, so the holder is noted first. The
    // QPointer turns null if that widget is deleted while events are handled.
    const QPointer<QWidget> focus = m_window.focusWidget();
    m_window.setEnabled(false);
    const std::unique_ptr<ProgressDisplay> progress = m_documents.Progress();
    progress->begin();
    progress->setLabel(doing);
    progress->refresh();
    // The store tells nothing of how far it has got: the bar moves on with the time taken,
    // slower and slower, so that the user sees the program at work.
    QElapsedTimer taken;
    taken.start();
    QTimer tick;
    tick.setInterval(50);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double ms = static_cast<double>(taken.elapsed());
        // Gives 50 after 2 seconds and 75 after 6, and stays below 100 however long the step
        // takes.
        progress->setValue(static_cast<float>(100.0 * ms / (ms + 2000.0)));
        progress->refresh();
    });
    tick.start();
    // Not an event loop of its own: quitting the program meanwhile would end that early. It
    // turns at least once, so the window shows what runs however soon the step ends.
    do {
        // Sleeps until an event comes. The posted call wakes it as step returns, but that can be
        // just before the future is ready, and the call is not made at all if step throws; the
        // tick then has the loop look again within about 50 ms.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    } while (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready);
    tick.stop();
    progress->end();
    // Enabled before the focus is given back, as a disabled widget cannot take it.
    m_window.setEnabled(true);
    if (focus) {
        focus->setFocus();
    } else if (!m_window.focusWidget()) {
        // Shown meanwhile, the window took no focus: the first that takes one, as on showing.
        for (QWidget* w = m_window.nextInFocusChain(); w && w != &m_window;
             w = w->nextInFocusChain()) {
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&m_window) && w->isEnabled()) {
                w->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }
    qApp->removeEventFilter(this);
    m_busy = false;
    // get() throws here what step threw, so it comes last: by then the window is enabled again and
    // m_busy cleared, and the caller sees the failure as if step had run in place.
    done.get(); // what step threw
}

void BrowserCommands::FillProfilesMenu()
{
    // The question about unsaved work comes before the profile is read; a refusal leaves the
    // current document as it is.
    FillBrowserMenu(*m_profiles, QDir::homePath(), [this](const browser::BrowserProfile& p) {
        if (m_documents.MayDropChanges(QStringLiteral("opening another document")))
            OpenProfile(p);
    });
}

void FillBrowserMenu(QMenu& menu, const QString& home,
                     const std::function<void(const browser::BrowserProfile&)>& open)
{
    // Deletes the items of the last filling with their connections, so repeated filling does not
    // pile them up.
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
        // open and profile are copied into the connection, since the list of profiles ends with
        // this function and a click comes later.
        QObject::connect(item, &QAction::triggered, &menu, [open, profile] { open(profile); });
    }
}

void BrowserCommands::OpenProfile(const browser::BrowserProfile& profile)
{
    if (m_busy)
        return;
    // OpenWith() calls this before it returns, so holding profile by reference is enough.
    m_documents.OpenWith(profile.displayName(), [this, &profile](ProgressDisplay& progress) {
        return m_session.openProfile(profile, progress);
    });
}

namespace {

QString AfterWriting(const DocumentSession& session, const browser::WriteBackResult& written)
{
    QString text;
    if (written.unmatched > 0)
        text = CountedSentence(written.unmatched,
                               QStringLiteral("1 removed link could not be told apart from other "
                                              "bookmarks with certainty and was kept.\n"),
                               QStringLiteral("%1 removed links could not be told apart from "
                                              "other bookmarks with certainty and were kept.\n"));
    // arg() applies to this literal alone, before the sum, so the sentence in front is not
    // searched for markers. The session must have a browser origin here.
    return text + QStringLiteral("The bookmarks as they were are kept in \"%1\".\nUndo in "
                                 "Corvana does not undo the browser.")
                      .arg(QDir::toNativeSeparators(session.browserOrigin()->backup));
}

// Bookmarks added in the browser after it was read, which the written set holds too.
QString AddedMeanwhile(const BrowserOrigin& origin, const browser::WriteBackResult& written)
{
    if (written.added <= 0)
        return {};
    // arg() fills the lowest marker left: %1 in the sentence for one bookmark, %2 in the other,
    // where the count has taken %1.
    return CountedSentence(written.added,
                           QStringLiteral("1 bookmark added in %1 since it was read was carried "
                                          "over.\n"),
                           QStringLiteral("%1 bookmarks added in %2 since it was read were "
                                          "carried over.\n"))
        .arg(origin.profile.browser);
}

// The question before anything is written: what the browser's store will hold.
bool AskToWriteBack(const DocumentSession& session, MessageBoxes& messages)
{
    const BrowserOrigin& origin = *session.browserOrigin();
    const qsizetype before = browser::CountBookmarks(origin.set);
    const auto removed = static_cast<qsizetype>(session.removedPlaces().size());
    // With 1,200 bookmarks and 30 removed, 1,170 are kept; the floor of 0 keeps a negative number
    // out of the question.
    const qsizetype kept = std::max<qsizetype>(before - removed, 0);
    QString question;
    if (origin.profile.family == browser::Family::Chromium) {
        // One arg() call fills the markers in a single pass, so a percent sign in a browser's name
        // cannot be taken for one.
        question =
            QStringLiteral("Replace %1's %2 bookmarks with %3? %4; the current file is kept as "
                           "Bookmarks.corvana-backup.")
                .arg(origin.profile.browser, GroupedNumber(before), GroupedNumber(kept),
                     Counted(removed, "is removed", "are removed"));
    } else {
        question = QStringLiteral("Write the %1 as a backup to restore in Firefox?")
                       .arg(Counted(kept, "kept bookmark", "kept bookmarks"));
    }
    return messages.AskToProceed(question, QStringLiteral("&Write Back"));
}

} // namespace

void WriteBackCommand(DocumentSession& session, CommonDialog& dialog, MessageBoxes& messages,
                      const QString& home)
{
    const BrowserOrigin* origin = session.browserOrigin();
    if (!origin || !AskToWriteBack(session, messages))
        return;
    if (origin->profile.family == browser::Family::Chromium) {
        // Without a path the browser's own file is replaced. The outcome is looked at before the
        // counts, which are reported only for a write that succeeded.
        const browser::WriteBackResult written = session.writeBack();
        if (!written.outcome.ok) {
            messages.MsgBox(written.outcome.error);
            return;
        }
        messages.MsgBox(
            QStringLiteral("The bookmarks of %1 now hold %2; the file as it was is "
                           "beside it as \"Bookmarks.corvana-backup\".\n")
                .arg(origin->profile.displayName(), Counted(written.bookmarks, "link", "links")) +
            AddedMeanwhile(*origin, written) + AfterWriting(session, written));
        return;
    }
    const QString profile = FileNamePart(origin->profile.profile);
    // The dialog is shared with the open and save commands, so the fields are set again here.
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
        QStringLiteral("%1 are saved as \"%2\". To make them Firefox's bookmarks, in Firefox "
                       "choose Bookmarks, Manage Bookmarks (the Library), then Import and Backup, "
                       "Restore, Choose File..., and pick that file: it replaces all of "
                       "Firefox's bookmarks.\n")
            .arg(Counted(written.bookmarks, "link", "links"), QDir::toNativeSeparators(path)) +
        AddedMeanwhile(*origin, written) + AfterWriting(session, written));
}

} // namespace corvana
