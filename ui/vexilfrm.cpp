/*
 * Builds the main window and passes its menu clicks, keys, drops and window events on to helper
 * objects that do the work. The constructor makes the controls first, then the helpers that borrow
 * them, then the editing commands and menus. Show() decides once what to open at start; later
 * opening goes through DocumentCommands, which sees the window as its view. Both lists, the notes
 * and the helpers share the session's one link table, so a change there reaches them all. Layout
 * runs through Form_Resize(), which needs the find bar to exist.
 */
#include "ui/vexilfrm.h"

#include "ui/browsercommands.h"
#include "ui/crashrecovery.h"
#include "ui/documentcommands.h"
#include "ui/folderpane.h"
#include "ui/linkcheckui.h"
#include "ui/programicon.h"
#include "ui/rownote.h"
#include "ui/topmost.h"
#include "ui/vexilpopup.h"
#include "ui/windowkeys.h"
#include "ui/windowlayout.h"
#include "ui/windowprogress.h"
#include "widgets/droppedfile.h"
#include "widgets/findbar.h"
#include "widgets/screenfit.h"
#include "widgets/twips.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QStatusBar>
#include <QTreeWidget>

namespace corvana {

// The order of the steps is fixed by what they use: the link check borrows the progress bar and
// label from createControls(), the keys need the folder pane, and createEditing() needs both the
// keys and the link check.
VEXILfrm::VEXILfrm(Services services, QWidget* parent)
    : QMainWindow(parent), m_services(services), m_session(new DocumentSession(this))
{
    setObjectName(QStringLiteral("VEXILfrm"));
    setWindowIcon(ProgramIcon());
    SetCaption(QString());
    createControls();
    m_linkCheck =
        new LinkCheckUi(*this, Links(), m_session->checker(), windowProgress(), m_services.messages,
                        m_services.settings.CacheFolder() + QStringLiteral("/linkcheck.sqlite"));
    m_session->checker().setMaxRequests(m_services.settings.CheckConnections());
    createActions();
    m_folders = new FolderPane(*this, *m_client, *m_session, m_services.settings);
    // The callbacks run on a key press, not here, so they may use m_findBar, which createEditing()
    // makes later.
    m_keys = new WindowKeys(List1(1), *m_folders, m_services.help,
                            {[this] { List1_DblClick(1); }, [this] { RemoveSelectedLinks(true); },
                             [this] { ShowPopupMenuAtCurrent(List1(1), Popup()); },
                             [this] {
                                 // False says that there was no find to close, so the key is still
                                 // free for another use.
                                 if (!m_findBar->isVisible())
                                     return false;
                                 closeFind();
                                 return true;
                             }},
                            this);
    // On the client: F1 from what has no keys of its own.
    for (QWidget* w : std::initializer_list<QWidget*>{&List1(1), m_client, &m_folders->tree()})
        w->installEventFilter(m_keys);
    connect(m_folders, &FolderPane::shownChanged, this, &VEXILfrm::Form_Resize);
    Links().setFolderNamer([this](qsizetype source) { return m_session->folderOf(source); });
    DocumentView& view = *this; // the commands see the window only as their view
    m_documents = std::make_unique<DocumentCommands>(view, m_services, *m_session);
    m_browsers = new BrowserCommands(*this, *m_documents, *m_session, m_services);
    m_recovery = new CrashRecovery(*this, *m_session, m_services.messages);
    createEditing();
    createMenus();
    connect(m_session, &DocumentSession::changedChanged, this, &QWidget::setWindowModified);
    // A twip is 1/1440 inch. At 96 dots per inch 15 twips make a pixel, so the 4545 by 5505 frame
    // becomes 303 by 367 pixels.
    const QRect frame = TwipsRect(this, 1170, 2775, 4545, 5505);
    // Comes last, since a resize of the client area runs Form_Resize(), which dereferences
    // m_findBar.
    PlaceWindow(*this, {frame.topLeft(), frame.size()});
}

// Defined here, where DocumentCommands is a complete type, as the unique_ptr needs to delete it.
VEXILfrm::~VEXILfrm() = default;

std::unique_ptr<ProgressDisplay> VEXILfrm::windowProgress()
{
    return std::make_unique<WindowProgress>(*m_client, *m_progressBar, *m_label1);
}

void VEXILfrm::createControls()
{
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(m_client);

    m_label2 = new QLabel(QStringLiteral("Status:"), m_client);
    m_label2->setObjectName(QStringLiteral("Label2"));
    m_label2->setGeometry(TwipsRect(this, 240, 0, 735, 255));

    m_label1 = new QLabel(m_client);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setGeometry(TwipsRect(this, 1320, 0, 975, 255));

    m_progressBar = new ProgressBar(m_client);
    m_progressBar->setObjectName(QStringLiteral("ProgressBar1"));
    m_progressBar->setGeometry(TwipsRect(this, 120, 240, 2655, 255));

    // Both lists are views of the one table, so a row number means the same entry in both. List 0
    // stays hidden and has its index set from list 1 when a link is opened.
    for (int i = 0; i < 2; ++i) {
        auto* list = new ListBox(i, Links(), m_client);
        list->setObjectName(QStringLiteral("List1(%1)").arg(i));
        connect(list, &ListBox::DblClick, this, &VEXILfrm::List1_DblClick);
        connect(list, &ListBox::MouseDown, this, &VEXILfrm::List1_MouseDown);
        m_lists[static_cast<std::size_t>(i)] = list;
    }
    List1(1).setGeometry(TwipsRect(this, 120, 1080, 3015, 2010));
    List1(1).setSelectionMode(QAbstractItemView::ExtendedSelection);
    List1(1).FollowRemovals();
    List1(1).SetEmptyHint(QStringLiteral("Open a bookmark file with File, Open, or your browser's "
                                         "bookmarks with File, Open Browser Bookmarks."));
    // The folder first, under the URL; then what a check found.
    Links().setNoteProvider([this](qsizetype source) {
        // m_linkCheck is made after createControls() returns; a row asked for before that gets a
        // note without a check result.
        return RowNote(*m_session, source,
                       m_linkCheck ? m_linkCheck->note(source) : LinkTableModel::Note{});
    });
    setAcceptDrops(true);
    List1(0).setGeometry(TwipsRect(this, 7440, 1080, 2535, 840));
    List1(0).setVisible(false);
    List1(0).setFocusPolicy(Qt::NoFocus);

    m_client->installEventFilter(this); // resizes place the title list, which exists now

    // The title list is the only control that takes the focus.
    for (QWidget* w : std::initializer_list<QWidget*>{m_label1, m_label2, m_progressBar})
        w->setFocusPolicy(Qt::NoFocus);
    List1(1).setFocus();
}

// Made at the first call and used again after that. List1_MouseDown() asks for it on each press,
// whichever the button.
VexilPOPUP& VEXILfrm::Popup()
{
    if (!m_popup)
        // Both lists lose the selected entries together, as one undoable step. With nothing
        // selected nothing changes; afterwards nothing is selected.
        m_popup = new VexilPOPUP(
            *this, [this] { RemoveSelectedLinks(false); }, [this] { List1_DblClick(1); });
    return *m_popup;
}

void VEXILfrm::SetCaption(const QString& documentName)
{
    m_caption = kCaptionPrefix + documentName;
    // "[*]" in a title is Qt's placeholder for the modified mark; doubled it shows as is. The
    // one at the end shows "*" while the list has unsaved removals.
    QString title = m_caption;
    // A document named "a[*]b" gives "a[*][*]b[*]", which shows as "a[*]b", with "*" after it
    // while there are changes.
    title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(title + QStringLiteral("[*]"));
}

QString VEXILfrm::CaptionName() const
{
    // Read from m_caption and not from the window title, where the placeholders are doubled and
    // one is added.
    return m_caption.mid(kCaptionPrefix.size());
}

void VEXILfrm::ShowStatus(const QString& message, int timeoutMs)
{
    if (message.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(message, timeoutMs);
}

void VEXILfrm::RepaintNow()
{
    // Paints at once, where update() would wait for the event loop, which does not turn during
    // long work.
    repaint();
}

void VEXILfrm::Show(const QString& document, bool reloadLast)
{
    if (m_loaded) {
        show();
        return;
    }
    // Set before anything is loaded, so that another call during the loading just shows the
    // window.
    m_loaded = true;
    if (document.isEmpty() && reloadLast) {
        Form_Load();
        return;
    }
    // A document named at start-up is opened as File, Open would, and nothing else is read.
    show();
    // Gets the window painted before the reading of the document holds up the event loop.
    repaint();
    if (!document.isEmpty()) {
        CMD1().FileName = document;
        OpenDocument(document);
    }
    SetTopMost(*this, action("mnuAlwaysontop")->isChecked());
}

bool VEXILfrm::event(QEvent* event)
{
    // Activate runs when the window first becomes active, not on every switch back to it.
    if (event->type() == QEvent::WindowActivate && !m_activated) {
        // Set before the event is passed on: Form_Activate() shows and restacks the window, which
        // can activate it again, and that must not run it a second time.
        m_activated = true;
        const bool handled = QMainWindow::event(event);
        Form_Activate();
        return handled;
    }
    return QMainWindow::event(event);
}

bool VEXILfrm::eventFilter(QObject* watched, QEvent* event)
{
    // The filter only listens; the client area still gets its resize event.
    if (watched == m_client && event->type() == QEvent::Resize)
        Form_Resize();
    return QMainWindow::eventFilter(watched, event);
}

void VEXILfrm::Form_Resize()
{
    // The tree is passed as null while the folder pane is off or not made yet.
    PlaceListArea(*m_client, m_folders && m_folders->isOn() ? &m_folders->tree() : nullptr,
                  *m_findBar, List1(1));
}

void VEXILfrm::Form_Activate()
{
    show();
    SetTopMost(*this, action("mnuAlwaysontop")->isChecked());
}

void VEXILfrm::mnuExit_Click()
{
    close();
}

void VEXILfrm::closeEvent(QCloseEvent* event)
{
    // Closing the window, File, Exit and the end of the desktop session all come here.
    if (m_recovery->MayClose())
        event->accept();
    else
        event->ignore();
}

bool VEXILfrm::MayDropChanges(const QString& doing)
{
    return m_documents->MayDropChanges(doing);
}

void VEXILfrm::mnuAlwaysontop_Click()
{
    QAction* onTop = action("mnuAlwaysontop");
    const bool wasOn = onTop->isChecked();
    SetTopMost(*this, !wasOn);
    onTop->setChecked(!wasOn);
}

void VEXILfrm::Form_Load()
{
    // Shown and painted first, so that the window is there while the remembered document is read.
    show();
    repaint();
    m_documents->OpenRemembered();
    SetTopMost(*this, action("mnuAlwaysontop")->isChecked());
}

void VEXILfrm::mnu_open_Click()
{
    m_documents->Open();
}

void VEXILfrm::OpenDocument(const QString& name)
{
    m_documents->OpenDocument(name);
}

void VEXILfrm::dragEnterEvent(QDragEnterEvent* event)
{
    // Without this acceptance Qt sends no drop event for the drag.
    if (!DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void VEXILfrm::dropEvent(QDropEvent* event)
{
    const QString file = DroppedFile(event->mimeData());
    if (file.isEmpty())
        return;
    event->acceptProposedAction();
    // Opened once the drop is over: the program it came from waits for that, not for a question.
    QMetaObject::invokeMethod(
        this,
        [this, file] {
            // The name was copied into the call, because the event and its data are gone by now.
            // If the user refuses, the present document stays.
            if (MayDropChanges(QStringLiteral("opening another document")))
                OpenDocument(file);
        },
        Qt::QueuedConnection);
}

void VEXILfrm::mnu_connect_Click()
{
    List1_DblClick(1);
}

// Also serves the keys, the popup and the menu, so the index is ignored and the visible list is
// asked. With no current row x is negative: the hidden list is given that too, and nothing is
// opened.
void VEXILfrm::List1_DblClick(int /*Index*/)
{
    const qsizetype x = List1(1).ListIndex();
    List1(0).SetListIndex(x);
    if (x >= 0)
        m_documents->OpenLink(x);
}

void VEXILfrm::List1_MouseDown(int /*Index*/, Qt::MouseButton Button)
{
    ShowPopupMenu(Button, Popup());
}

void VEXILfrm::mnuSaveSelectedLinks_Click()
{
    m_documents->Save(&SaveLinksCommand);
}

} // namespace corvana
