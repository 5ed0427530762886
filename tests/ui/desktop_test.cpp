/*
 * Drives the real widgets to check how they meet the desktop: text is decoded for display while
 * its bytes go to files untouched, the window is repainted before long work, and windows stay
 * inside the screen. The document and painting tests run menu commands on the shared fixture's
 * window, with each dialog answer set beforehand. The placement rule is tried alone on plain
 * rectangles, and then a main window is built by hand with its own fakes and sandboxed settings.
 */
#include "fakes.h"
#include "widgets/qtservices.h"
#include "widgets/screenfit.h"
#include "widgets/twips.h"

#include <QApplication>
#include <QMenuBar>
#include <QPaintEvent>
#include <QTest>
#include <QTextBrowser>

using namespace corvana;
using namespace corvana::test;

namespace {

// Titles and URLs show in the document's encoding; the saved list and the shortcut file
// keep the document's bytes, the five bytes that windows-1252 leaves unused included.
struct EncodedCase
{
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    // Stands before the entry; a charset declared here decides the decoding, and with none the
    // text is read as windows-1252.
    QByteArray head;
    // Raw bytes, both put into the document and expected back in the written files.
    QByteArray url;
    QByteArray title;
    QString shownTitle;
    QString shownUrl;
};

class EncodedDocument : public WindowTest, public ::testing::WithParamInterface<EncodedCase>
{
};

TEST_P(EncodedDocument, ShowsItsTextAndWritesItsBytes)
{
    const EncodedCase& c = GetParam();
    start();
    const QString doc = box.path(QStringLiteral("doc.htm"));
    WriteBytes(doc, c.head + "<DT><A HREF=\"" + c.url + "\">" + c.title + "</A>\r\n");
    dialog.choose(doc);
    Trigger(window(), "mnu_open");
    ListBox& list = window().List1(1);
    ASSERT_EQ(list.ListCount(), 1);
    const QModelIndex row = list.model()->index(0, 0);
    EXPECT_EQ(list.model()->data(row, Qt::DisplayRole).toString(), c.shownTitle);
    EXPECT_EQ(list.model()->data(row, Qt::ToolTipRole).toString(), c.shownUrl);

    list.SetListIndex(0);
    window().List1_DblClick(1);
    ASSERT_EQ(ole.contents.size(), 1u);
    EXPECT_EQ(ole.contents.front(), "[InternetShortcut]\r\nURL=" + c.url + "\r\n");

    const QString out = box.path(QStringLiteral("out.txt"));
    dialog.choose(out);
    Trigger(window(), "mnuSaveSelectedLinks");
    // The title goes out undecoded: the Shift_JIS case shows "&" in the list but still writes
    // "&amp;".
    EXPECT_EQ(ReadBytes(out), "<A HREF=\"" + c.url + "\" > " + c.title + "</A><BR>\r\n\r\n");
    EXPECT_EQ(ReadBytes(doc + QStringLiteral(".backup")), ReadBytes(doc));
}

// In the first case the unused byte 0x81 is shown as U+0081, while 0x80 becomes the euro sign. Its
// title literal is split after \x93 because the letters "Caf" are hex digits and would be read as
// part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, EncodedDocument,
    ::testing::Values(
        EncodedCase{"windows_1252", "", "https://x.example/\x81\x8D\x8F\x90\x9D\x80",
                    "\x93"
                    "Caf\xE9\x94 \x85",
                    QString::fromUtf8("“Café” …"),
                    QStringLiteral("https://x.example/\u0081\u008D\u008F\u0090\u009D\u20AC")},
        EncodedCase{
            "declared_windows_1251",
            "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1251\">",
            "https://x.example/\xEF", "\xCF\xF0\xE8\xE2\xE5\xF2", QString::fromUtf8("Привет"),
            QString::fromUtf8("https://x.example/п")},
        EncodedCase{"declared_shift_jis", "<meta charset=\"Shift_JIS\">", "https://x.example/",
                    "\x93\xFA\x96\x7B &amp;", QString::fromUtf8("日本 &"),
                    QStringLiteral("https://x.example/")}),
    [](const auto& info) { return std::string(info.param.name); });

// Records the paints of a window's widgets.
class PaintLog : public QObject
{
public:
    struct Paint
    {
        QWidget* widget;
        QRegion region;
    };
    std::vector<Paint> paints;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Paint events go to widgets, so the cast of the watched object holds. Returning false
        // lets the widget go on to paint itself.
        if (event->type() == QEvent::Paint)
            paints.push_back(
                {static_cast<QWidget*>(watched), static_cast<QPaintEvent*>(event)->region()});
        return false;
    }
};

class NoStalePicture : public WindowTest, public ::testing::WithParamInterface<bool>
{
};

// After a dialog closes, the whole window is painted before the long work starts; the
// work itself paints only the progress display.
TEST_P(NoStalePicture, TheWindowIsPaintedWholeAfterTheDialog)
{
    const bool save = GetParam();
    VEXILfrm& w = start();
    const QString doc = box.path(QStringLiteral("doc.htm"));
    QByteArray text;
    for (int i = 0; i < 50; ++i)
        text += "<a href=\"https://x.example/" + QByteArray::number(i) + "\">t</a>\n";
    WriteBytes(doc, text);
    if (save) {
        dialog.choose(doc);
        Trigger(w, "mnu_open");
    }
    // Handles paints still pending, which would otherwise be logged as if the command had caused
    // them.
    QApplication::processEvents();
    QWidget* client = w.findChild<QWidget*>(QStringLiteral("ClientArea"));
    ASSERT_NE(client, nullptr);
    PaintLog log;
    QWidget* titles = w.List1(1).viewport();
    QWidget* list = &w.List1(1);
    for (QWidget* watched : {client, list, titles, static_cast<QWidget*>(w.menuBar())})
        watched->installEventFilter(&log);
    dialog.choose(save ? box.path(QStringLiteral("out.txt")) : doc);
    if (save)
        Trigger(w, "mnuSaveSelectedLinks");
    else
        Trigger(w, "mnu_open");
    // Before the first paint of the progress display alone (the band above the list), the
    // menu bar and the list have been painted too.
    bool menuPainted = false;
    bool listPainted = false;
    bool progressPainted = false;
    for (const PaintLog::Paint& p : log.paints) {
        // A client paint counts as progress when it ends above the list's top edge, which is
        // mapped to client coordinates because the region is in those. A paint of the whole client
        // area reaches further down and does not stop the loop.
        if (p.widget == client &&
            p.region.boundingRect().bottom() < titles->mapTo(client, QPoint()).y()) {
            progressPainted = true;
            break;
        }
        menuPainted = menuPainted || p.widget == w.menuBar();
        listPainted = listPainted || p.widget == list || p.widget == titles;
    }
    // Without a progress paint the loop would run to the end, and the other two flags would say
    // nothing about the order.
    EXPECT_TRUE(progressPainted);
    EXPECT_TRUE(menuPainted);
    EXPECT_TRUE(listPainted);
}

INSTANTIATE_TEST_SUITE_P(OpenAndSave, NoStalePicture, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Save" : "Open"; });

TEST(HelpWindow, FitsTheScreenAndEscClosesIt)
{
    QWidget parent;
    QtHelpViewer viewer;
    viewer.setParentWindow(&parent);
    viewer.ShowTopic(5);
    auto* browser = parent.findChild<QTextBrowser*>(QStringLiteral("HelpWindow"));
    ASSERT_NE(browser, nullptr);
    const QRect available = browser->screen()->availableGeometry();
    // Leaves 40 columns and 60 rows beyond the 560 x 480 design for the frame; on a smaller screen
    // just the limits below are checked.
    if (available.width() >= 600 && available.height() >= 540) {
        EXPECT_EQ(browser->size(), QSize(560, 480)); // as designed where it fits
    }
    EXPECT_LE(browser->width(), available.width());
    EXPECT_LE(browser->height(), available.height());
    QApplication::setActiveWindow(browser);
    ASSERT_TRUE(QTest::qWaitForWindowActive(browser));
    QTest::keyClick(browser, Qt::Key_Escape);
    EXPECT_FALSE(browser->isVisible());
    // Esc hides the window and keeps it: the same pointer is used again, so a viewer that deleted
    // or replaced its window would fail here.
    viewer.ShowTopic(5);
    EXPECT_TRUE(browser->isVisible());
}

} // namespace

namespace {

struct FitCase
{
    const char* name;
    Placement designed;
    QRect available;
    Placement placed;
};

class Fitting : public ::testing::TestWithParam<FitCase>
{
};

TEST_P(Fitting, KeepsTheDesignWhereItFitsAndTheFrameInsideWhereItDoesNot)
{
    const QMargins frame(2, 20, 2, 2);
    const FitCase& c = GetParam();
    // The position is the frame's corner, the size excludes the frame, which adds 4 columns and 22
    // rows. The 367-high design thus needs 389: on 400 rows it moves up to y = 11, and on 300 rows
    // it starts at 0 and shrinks to 278. A window too wide for 640 columns shrinks likewise to
    // 636.
    const Placement placed = FitInside(c.designed, frame, c.available);
    EXPECT_EQ(placed.pos, c.placed.pos);
    EXPECT_EQ(placed.size, c.placed.size);
    EXPECT_TRUE(c.available.contains(QRect(placed.pos, placed.size.grownBy(frame))));
}

// The main window's design at 96 dpi is 78, 185, 303 x 367: on a 1280 x 800 screen at
// twice the scale the screen is 640 x 400 of those pixels.
INSTANTIATE_TEST_SUITE_P(
    Cases, Fitting,
    ::testing::Values(
        FitCase{"fits", {{78, 185}, {303, 367}}, {0, 0, 1280, 1024}, {{78, 185}, {303, 367}}},
        FitCase{
            "too_low_moves_up", {{78, 185}, {303, 367}}, {0, 0, 640, 400}, {{78, 11}, {303, 367}}},
        FitCase{
            "too_tall_shrinks", {{78, 185}, {303, 367}}, {0, 0, 640, 300}, {{78, 0}, {303, 278}}},
        FitCase{
            "too_wide_and_tall", {{78, 185}, {900, 700}}, {0, 0, 640, 400}, {{0, 0}, {636, 378}}},
        FitCase{"off_the_left_of_a_second_screen",
                {{78, 185}, {303, 367}},
                {1280, 0, 1280, 1024},
                {{1280, 185}, {303, 367}}},
        FitCase{"below_a_top_panel",
                {{78, 10}, {303, 367}},
                {0, 30, 1280, 994},
                {{78, 30}, {303, 367}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowPlace, MainWindowKeepsItsDesignedPlaceOnAScreenItFits)
{
    test::Sandbox box;
    FakeDialog dialog;
    FakeMessages messages;
    FakeOle ole;
    FakeHelp help;
    // Points the settings into the sandbox before the settings object and the window that use them
    // are made.
    InitSettingsPath(box.path());
    IniSettings settings;
    VEXILfrm w(Services{dialog, messages, ole, help, settings});
    // At 96 dpi a pixel is 15 twips, so 1170, 2775, 4545 and 5505 give 78, 185, 303 and 367.
    const QRect design = TwipsRect(&w, 1170, 2775, 4545, 5505);
    EXPECT_EQ(w.pos(), design.topLeft());
    EXPECT_EQ(w.size(), design.size());
}

} // namespace
