#include "ui/vexilfrm.h"

#include "app/settings.h"
#include "extract/anchorscan.h"
#include "extract/charrefs.h"
#include "extract/loader.h"
#include "output/linklist.h"
#include "output/shortcut.h"
#include "platform/profile.h"
#include "ui/exportcommands.h"
#include "ui/linkcheckui.h"
#include "ui/topmost.h"
#include "ui/vexilpopup.h"
#include "widgets/findbar.h"
#include "widgets/screenfit.h"
#include "widgets/twips.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

#include <QMimeData>
#include <future>
#include <system_error>

namespace corvana {

// The progress display on this window: the bar and the status label, repainted when what
// they show has changed, at most once per screen frame. Nothing else on the window changes
// while a command runs.
class VEXILfrm::WindowProgress final : public ProgressDisplay
{
public:
    explicit WindowProgress(VEXILfrm& window) : m_window(window) {}

    void begin() override
    {
        m_window.m_progressBar->SetRange(0, 100);
        m_window.m_progressBar->SetValue(0);
    }
    bool setValue(float value) override { return m_window.m_progressBar->SetValue(value); }
    void setLabel(const QString& text) override
    {
        QLabel& label = *m_window.m_label1;
        label.setText(text);
        // Wide enough for its text, never narrower than designed.
        label.resize(std::max(m_window.m_label1Width, label.sizeHint().width()), label.height());
        m_labelChanged = true;
    }
    void refresh() override
    {
        const int bar = m_window.m_progressBar->value();
        if (bar == m_paintedBar && !m_labelChanged)
            return;
        if (m_sincePaint.isValid() && m_sincePaint.elapsed() < kFrameMs)
            return; // the screen would not show it anyway
        m_sincePaint.start();
        // One paint for both: the label's row and the bar's row below it.
        const QRect area = m_window.m_progressBar->geometry().united(m_window.m_label1->geometry());
        m_window.m_client->repaint(area);
        m_paintedBar = bar;
        m_labelChanged = false;
    }
    void end() override
    {
        m_window.m_label1->setText(QString());
        m_window.m_progressBar->SetValue(0);
    }

private:
    static constexpr qint64 kFrameMs = 16;
    VEXILfrm& m_window;
    QElapsedTimer m_sincePaint;
    int m_paintedBar = -1;
    bool m_labelChanged = false;
};

QIcon ProgramIcon()
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/corvana-16.png"));
    icon.addFile(QStringLiteral(":/icons/corvana-32.png"));
    return icon;
}

VEXILfrm::VEXILfrm(Services services, QWidget* parent) : QMainWindow(parent), m_services(services)
{
    setObjectName(QStringLiteral("VEXILfrm"));
    setWindowIcon(ProgramIcon());
    setCaption(QString());
    m_table = new LinkTableModel(this); // before the lists that show it
    createControls();
    m_linkCheck = new LinkCheckUi(*this, *m_table, std::make_unique<WindowProgress>(*this),
                                  m_services.messages);
    createActions();
    createMenus();
    createEditing();
    const QRect frame = TwipsRect(this, 1170, 2775, 4545, 5505);
    PlaceWindow(*this, {frame.topLeft(), frame.size()});
}

VEXILfrm::~VEXILfrm() = default;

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
    m_label1Width = m_label1->width();

    m_progressBar = new ProgressBar(m_client);
    m_progressBar->setObjectName(QStringLiteral("ProgressBar1"));
    m_progressBar->setGeometry(TwipsRect(this, 120, 240, 2655, 255));

    for (int i = 0; i < 2; ++i) {
        auto* list = new ListBox(i, *m_table, m_client);
        list->setObjectName(QStringLiteral("List1(%1)").arg(i));
        connect(list, &ListBox::DblClick, this, &VEXILfrm::List1_DblClick);
        connect(list, &ListBox::MouseDown, this, &VEXILfrm::List1_MouseDown);
        m_lists[static_cast<std::size_t>(i)] = list;
    }
    List1(1).setGeometry(TwipsRect(this, 120, 1080, 3015, 2010));
    List1(1).installEventFilter(this);
    List1(1).setSelectionMode(QAbstractItemView::ExtendedSelection);
    List1(1).FollowRemovals();
    m_table->setTitleDecoder(DecodeCharacterReferences);
    m_table->setNoteProvider([this](qsizetype source) { return NoteOf(source); });
    setAcceptDrops(true);
    List1(0).setGeometry(TwipsRect(this, 7440, 1080, 2535, 840));
    List1(0).setVisible(false);
    List1(0).setFocusPolicy(Qt::NoFocus);

    m_client->installEventFilter(this); // resizes place the title list, which exists now

    // The title list is the only control that takes the focus.
    for (QWidget* w : {static_cast<QWidget*>(m_label1), static_cast<QWidget*>(m_label2),
                       static_cast<QWidget*>(m_progressBar)})
        w->setFocusPolicy(Qt::NoFocus);
    List1(1).setFocus();
}

void VEXILfrm::createActions()
{
    auto make = [this](const char* name, const QString& caption, auto handler) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    make("mnu_open", QStringLiteral("&Open"), &VEXILfrm::mnu_open_Click);
    make("mnuExit", QStringLiteral("E&xit"), &VEXILfrm::mnuExit_Click);
    make("mnu_connect", QStringLiteral("&Connect"), &VEXILfrm::mnu_connect_Click);
    QAction* hidden = make("mnu_downSelLinks", QStringLiteral("&Download Selected Links"), [] {});
    hidden->setVisible(false);
    make("mnuSaveSelectedLinks", QStringLiteral("&Save Links"),
         &VEXILfrm::mnuSaveSelectedLinks_Click);
    make("mnuSaveBookmarks", QStringLiteral("Save as &Bookmark File..."),
         &VEXILfrm::mnuSaveBookmarks_Click);
    make("mnuExport", QStringLiteral("E&xport"), &VEXILfrm::mnuExport_Click);
    make("mnuCheckLinks", QStringLiteral("Chec&k Links"),
         [this] { m_linkCheck->mnuCheckLinks_Click(); });

    auto* onTop = new QAction(QStringLiteral("&Always On Top"), this);
    onTop->setObjectName(QStringLiteral("mnuAlwaysontop"));
    onTop->setCheckable(true);
    // QAction flips its check mark before it reports the click; the handler reads the
    // mark as it was and sets it itself.
    connect(onTop, &QAction::triggered, this, [this, onTop] {
        onTop->setChecked(!onTop->isChecked());
        mnuAlwaysontop_Click();
    });
}

QAction* VEXILfrm::action(const char* name) const
{
    return findChild<QAction*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

void VEXILfrm::createMenus()
{
    auto addMenu = [this](const char* name, const QString& caption,
                          std::initializer_list<const char*> items) {
        QMenu* menu = menuBar()->addMenu(caption);
        menu->setObjectName(QLatin1String(name));
        menu->installEventFilter(this);
        for (const char* item : items)
            menu->addAction(action(item));
    };
    menuBar()->setObjectName(QStringLiteral("MenuBar"));
    menuBar()->installEventFilter(this);
    addMenu("mnu_file1", QStringLiteral("&File"), {"mnu_open", "mnuExit"});
    addMenu("mnlinks", QStringLiteral("&Links"),
            {"mnu_connect", "mnu_downSelLinks", "mnuSaveSelectedLinks", "mnuSaveBookmarks",
             "mnuExport", "mnuCheckLinks"});
    addMenu("mnuWindow", QStringLiteral("&Window"), {"mnuAlwaysontop"});
}

VexilPOPUP& VEXILfrm::Popup()
{
    if (!m_popup)
        m_popup = new VexilPOPUP(*this);
    return *m_popup;
}

void VEXILfrm::setCaption(const QString& documentName)
{
    m_caption = kCaptionPrefix + documentName;
    // "[*]" in a title is Qt's placeholder for the modified mark; doubled it shows as is.
    QString title = m_caption;
    title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(title);
}

void VEXILfrm::Show()
{
    if (m_loaded) {
        show();
        return;
    }
    m_loaded = true;
    Form_Load();
}

bool VEXILfrm::event(QEvent* event)
{
    // Activate runs when the window first becomes active, not on every switch back to it.
    if (event->type() == QEvent::WindowActivate && !m_activated) {
        m_activated = true;
        const bool handled = QMainWindow::event(event);
        Form_Activate();
        return handled;
    }
    return QMainWindow::event(event);
}

bool VEXILfrm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_client && event->type() == QEvent::Resize) {
        Form_Resize();
    } else if (watched == m_lists[1] && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            List1_DblClick(1);
            return true;
        case Qt::Key_Delete:
            RemoveSelectedLinks(true);
            return true;
        case Qt::Key_Menu:
            showContextMenuAtCurrent();
            return true;
        case Qt::Key_F10:
            if (static_cast<QKeyEvent*>(event)->modifiers() == Qt::ShiftModifier) {
                showContextMenuAtCurrent();
                return true;
            }
            break;
        default:
            break;
        }
    }
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
        if (qobject_cast<QMenu*>(watched)) {
            while (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        }
        m_services.help.ShowTopic(kHelpTopic);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void VEXILfrm::Form_Resize()
{
    const double dx = logicalDpiX();
    const double dy = logicalDpiY();
    const double scaleWidth = PixelsToTwips(m_client->width(), dx);
    const double scaleHeight = PixelsToTwips(m_client->height(), dy);
    // Too small (minimized, say): the list keeps its place until the next resize.
    if (scaleWidth - 20 < 0 || scaleHeight - 600 < 0)
        return;
    const int left = TwipsToPixels(20, dx);
    int top = TwipsToPixels(600, dy);
    if (m_findBar->isVisible()) { // the find field sits between the status band and the list
        m_findBar->setGeometry(left, top, std::max(0, m_client->width() - left),
                               m_findBar->sizeHint().height());
        top += m_findBar->height();
    }
    List1(1).setGeometry(left, top, std::max(0, m_client->width() - left),
                         std::max(0, m_client->height() - top));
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

void VEXILfrm::mnuAlwaysontop_Click()
{
    QAction* onTop = action("mnuAlwaysontop");
    const bool wasOn = onTop->isChecked();
    SetTopMost(*this, !wasOn);
    onTop->setChecked(!wasOn);
}

bool VEXILfrm::LoadAndScan(QByteArray bytes)
{
    // Built beside the current table and put in place only when whole, so that running out
    // of memory leaves the window as it was. The lists share the current text's bytes, so
    // keeping them meanwhile costs no copy.
    try {
        TextBuffer text;
        LoadDocument(std::move(bytes), text);
        WindowProgress progress(*this);
        LinkTable table = ScanAnchors(text, progress);
        m_text = std::move(text);
        clearLinkCheck();
        m_structure = std::move(table.structure);
        closeFind();
        m_table->setTable(std::move(table.urls), std::move(table.titles)); // clears the history
        return true;
    } catch (const std::bad_alloc&) {
        WindowProgress(*this).end();
        return false;
    }
}

void VEXILfrm::Form_Load()
{
    show();
    repaint();
    const QString name = ReadIni(SettingsFileToRead(), SettingsKey, SettingsKey);
    // A document that cannot be read is skipped silently; the next start tries it again.
    if (DocumentFile document = ReadDocumentFile(name); document.bytes) {
        setCaption(name);
        if (LoadAndScan(std::move(*document.bytes))) {
            CMD1().FileName = name;
            m_documentName = name;
        } else {
            setCaption(QString());
            ShowNotEnoughMemory(name);
        }
    } else if (document.error == kNotEnoughMemory) {
        ShowNotEnoughMemory(name);
    }
    SetTopMost(*this, action("mnuAlwaysontop")->isChecked());
}

void VEXILfrm::ShowNotEnoughMemory(const QString& name)
{
    m_services.messages.MsgBox(QStringLiteral("Unable to open \"%1\".\n%2")
                                   .arg(QDir::toNativeSeparators(name), kNotEnoughMemory));
}

void VEXILfrm::mnu_open_Click()
{
    CommonDialog& dialog = CMD1();
    dialog.Flags = 1;
    dialog.DefaultExt = QString();
    dialog.Filter = kOpenFilter;
    dialog.FilterIndex = 1;
    if (!dialog.ShowOpen())
        return;
    repaint(); // not the dialog's picture while a long load runs
    OpenDocument(dialog.FileName);
}

void VEXILfrm::OpenDocument(const QString& name)
{
    DocumentFile document = ReadDocumentFile(name);
    if (!document.bytes) {
        m_services.messages.MsgBox(QStringLiteral("Unable to open \"%1\".\n%2")
                                       .arg(QDir::toNativeSeparators(name), document.error));
        return;
    }
    // The backup is copied file to file while the document is listed, so the loader keeps
    // the only reference to the bytes read; it takes the backup's name only when the
    // listing succeeded. A backup that cannot be written does not stop the opening.
    const QString backupName = name + QStringLiteral(".backup");
    auto prepare = [name, backupName] {
        try {
            return PrepareCopy(name, backupName);
        } catch (const std::bad_alloc&) {
            return PreparedFile(Outcome::Failure(kNotEnoughMemory));
        }
    };
    std::future<PreparedFile> backup;
    try {
        backup = std::async(std::launch::async, prepare);
    } catch (const std::system_error&) {
        // No thread to spare: copied after the listing instead.
    }
    const QString shownBefore = m_caption.mid(kCaptionPrefix.size());
    setCaption(name);
    if (!LoadAndScan(std::move(*document.bytes))) {
        setCaption(shownBefore);
        ShowNotEnoughMemory(name);
        return; // the prepared backup is dropped
    }
    m_documentName = name;
    // Stored as the key's value itself: a name holding "=" or ";" must read back whole.
    WriteProfileString(SettingsKey, SettingsKey, name, SettingsPath);
    PreparedFile prepared = backup.valid() ? backup.get() : prepare();
    prepared.commit();
}

namespace {

// The first local file of a drop, if there is one.
QString DroppedFile(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    return {};
}

} // namespace

void VEXILfrm::dragEnterEvent(QDragEnterEvent* event)
{
    if (!DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void VEXILfrm::dropEvent(QDropEvent* event)
{
    const QString file = DroppedFile(event->mimeData());
    if (file.isEmpty())
        return;
    event->acceptProposedAction();
    OpenDocument(file);
}

void VEXILfrm::mnu_connect_Click()
{
    List1_DblClick(1);
}

void VEXILfrm::List1_DblClick(int /*Index*/)
{
    const qsizetype x = List1(1).ListIndex();
    List1(0).SetListIndex(x);
    if (x < 0)
        return;
    const QString listed = List1(0).Text();
    const QString url = ShortcutUrl(listed, m_documentName);
    const QString name = WritableDir(AppDir, PerUserCacheDir()) + u'/' + kShortcutFileName;
    // A URL kept as listed goes out as the document's own bytes, whatever it is shown as.
    const LinkTableModel& table = List1(0).table();
    const Outcome written =
        url == listed ? WriteShortcutFile(
                            name, table.scanned(LinkTableModel::Urls).bytesAt(table.sourceIndex(x)))
                      : WriteShortcutFile(name, url, TextEncoding::Utf8);
    if (!written.ok) {
        m_services.messages.MsgBox(QStringLiteral("Unable to write the shortcut file \"%1\".\n%2")
                                       .arg(QDir::toNativeSeparators(name), written.error));
        return;
    }
    int error = OLE1().CreateLink(name);
    if (error == 0)
        error = OLE1().DoVerb();
    if (error == oleerror::kNoAssociatedApplication)
        m_services.messages.MsgBox(QStringLiteral("Unable To Find Associated Application"));
    if (error == oleerror::kFileNotFound)
        m_services.messages.MsgBox(
            QStringLiteral("Unable To Find Associated Application - Check Settings"));
    if (error == oleerror::kNoAddress)
        m_services.messages.MsgBox(QStringLiteral("The link has no address that can be opened."));
}

void VEXILfrm::List1_MouseDown(int /*Index*/, Qt::MouseButton Button)
{
    ShowPopupMenu(Button, Popup());
}

ExportServices VEXILfrm::exportServices(ProgressDisplay& progress)
{
    // Not the dialog's picture on the window while a long save runs.
    return {CMD1(), m_services.messages, progress, [this] { repaint(); }};
}

LinkTableModel::Note VEXILfrm::NoteOf(qsizetype source) const
{
    LinkTableModel::Note note = m_linkCheck ? m_linkCheck->note(source) : LinkTableModel::Note{};
    // The folder first, under the URL; then what a check found.
    const QString folder = m_structure.folderPath(m_structure.folderOf(source));
    if (!folder.isEmpty())
        note.toolTip = note.toolTip.isEmpty() ? folder : folder + u'\n' + note.toolTip;
    return note;
}

void VEXILfrm::mnuSaveSelectedLinks_Click()
{
    WindowProgress progress(*this);
    SaveThroughDialog(exportServices(progress), List1(1).ListCount(), QStringLiteral(".txt"),
                      kSaveFilter, [&](const QString& path, const CommonDialog&) {
                          return SaveLinkList(path, List1(0).Items(), List1(1).Items(), progress);
                      });
}

void VEXILfrm::mnuSaveBookmarks_Click()
{
    WindowProgress progress(*this);
    SaveAsBookmarkFileCommand(exportServices(progress),
                              TableEntries(List1(0).Items(), List1(1).Items(), m_structure));
}

void VEXILfrm::mnuExport_Click()
{
    WindowProgress progress(*this);
    ExportCommand(exportServices(progress),
                  TableEntries(List1(0).Items(), List1(1).Items(), m_structure));
}

} // namespace corvana
