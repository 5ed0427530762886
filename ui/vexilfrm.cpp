#include "ui/vexilfrm.h"

#include "app/settings.h"
#include "extract/anchorscan.h"
#include "extract/loader.h"
#include "output/linklist.h"
#include "output/shortcut.h"
#include "platform/profile.h"
#include "ui/linkcheckui.h"
#include "ui/topmost.h"
#include "ui/vexilpopup.h"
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
    createControls();
    m_linkCheck =
        new LinkCheckUi(*this, List1(0), List1(1), std::make_unique<WindowProgress>(*this));
    createActions();
    createMenus();
    const QRect frame = TwipsRect(this, 1170, 2775, 4545, 5505);
    move(frame.topLeft());
    resize(frame.size());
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
        auto* list = new ListBox(i, m_client);
        list->setObjectName(QStringLiteral("List1(%1)").arg(i));
        connect(list, &ListBox::DblClick, this, &VEXILfrm::List1_DblClick);
        connect(list, &ListBox::MouseDown, this, &VEXILfrm::List1_MouseDown);
        m_lists[static_cast<std::size_t>(i)] = list;
    }
    List1(1).setGeometry(TwipsRect(this, 120, 1080, 3015, 2010));
    List1(1).installEventFilter(this);
    List1(1).listModel().setDecodeReferences(true);
    List1(1).listModel().setToolTipSource(&List1(0).listModel());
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
            {"mnu_connect", "mnu_downSelLinks", "mnuSaveSelectedLinks", "mnuCheckLinks"});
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
            Popup().mnuRemoveLink_Click();
            return true;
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
    const int top = TwipsToPixels(600, dy);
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

void VEXILfrm::LoadAndScan(QByteArray bytes)
{
    // Emptied first, so that the old document's bytes are let go before the new ones load.
    m_linkCheck->clear();
    List1(0).Clear();
    List1(1).Clear();
    LoadDocument(std::move(bytes), m_text);
    WindowProgress progress(*this);
    LinkTable table = ScanAnchors(m_text, progress);
    List1(0).SetItems(std::move(table.urls));
    List1(1).SetItems(std::move(table.titles));
}

void VEXILfrm::Form_Load()
{
    show();
    repaint();
    const QString name = ReadIni(SettingsPath, SettingsKey, SettingsKey);
    // A document that cannot be read is skipped silently; the next start tries it again.
    if (DocumentFile document = ReadDocumentFile(name); document.bytes) {
        CMD1().FileName = name;
        setCaption(name);
        LoadAndScan(std::move(*document.bytes));
    }
    SetTopMost(*this, action("mnuAlwaysontop")->isChecked());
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
    // The backup reaches the disk (and is synced) while the document is listed; the command
    // ends only when both are done. A backup that cannot be written does not stop the opening.
    auto backup =
        std::async(std::launch::async, [path = name + QStringLiteral(".backup"),
                                        bytes = *document.bytes] { WriteWholeFile(path, bytes); });
    // Stored as the key's value itself: a name holding "=" or ";" must read back whole.
    WriteProfileString(SettingsKey, SettingsKey, name, SettingsPath);
    setCaption(name);
    LoadAndScan(std::move(*document.bytes));
    backup.wait();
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
    const QString url = List1(0).Text();
    const QString name = WritableDir(AppDir) + u'/' + kShortcutFileName;
    const Outcome written = WriteShortcutFile(name, url, m_text.encoding());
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
}

void VEXILfrm::List1_MouseDown(int /*Index*/, Qt::MouseButton Button)
{
    ShowPopupMenu(Button, Popup());
}

void VEXILfrm::mnuSaveSelectedLinks_Click()
{
    if (List1(1).ListCount() < 1) {
        m_services.messages.MsgBox(QStringLiteral("Nothing to Save."));
        return;
    }
    CommonDialog& dialog = CMD1();
    dialog.DefaultExt = QStringLiteral(".txt");
    dialog.Flags = 1030;
    dialog.FileName = QString();
    dialog.Filter = kSaveFilter;
    dialog.FilterIndex = 1;
    if (!dialog.ShowSave())
        return;
    const QString path = dialog.FileName;
    WindowProgress progress(*this);
    const Outcome saved = SaveLinkList(path, List1(0).Items(), List1(1).Items(), progress);
    if (!saved.ok) {
        m_services.messages.MsgBox(QStringLiteral("Unable to save the links to \"%1\".\n%2")
                                       .arg(QDir::toNativeSeparators(path), saved.error));
    }
}

} // namespace corvana
