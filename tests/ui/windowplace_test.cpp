// The window's place and size, remembered from one run to the next.
#include "fakes.h"
#include "widgets/windowmemory.h"

#include <QCoreApplication>

using namespace corvana;
using namespace corvana::test;

namespace {

using WindowPlacement = WindowTest;

// Placements on two screens side by side.
TEST(WindowMemory, RestoredOnlyWhereAScreenShowsTheTitleBar)
{
    // The second screen begins where the first ends, at x = 1920, and is lower, 1024 rows against
    // 1080.
    const QList<QRect> screens = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    // Left, top, right and bottom: the 28 at the top is the title bar, the part that has to be on
    // a screen.
    const QMargins frame(4, 28, 4, 4);
    struct Case
    {
        const char* name;
        QPoint pos;
        std::optional<QRect> screen;
    };
    // Each window is 400 by 300. At x = 1700 the first screen gets 220 columns and the second 180,
    // borders aside. At -300 there are 100 columns left to grab, at -380 just 20, which is too
    // few. At y = -200 the lower 100 rows would show, but not the title bar.
    const Case cases[] = {
        {"on the first", {100, 100}, screens[0]},
        {"on the second", {2500, 300}, screens[1]},
        {"across both, mostly the first", {1700, 50}, screens[0]},
        {"title bar above the top", {100, -200}, std::nullopt},
        {"beyond the right edge", {3300, 100}, std::nullopt},
        {"a hand's width on the left", {-300, 100}, screens[0]},
        {"a sliver on the left", {-380, 100}, std::nullopt},
        {"below the second's bottom", {2000, 1050}, std::nullopt},
        {"below the first's bottom, beside the second", {500, 1100}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenShowing({c.pos, QSize(400, 300)}, frame, screens), c.screen) << c.name;
}

TEST(WindowMemory, ReadsBackWhatItWroteAndNothingFromADamagedFile)
{
    Sandbox box;
    const QString file = box.path(QStringLiteral("config/corvana/window.ini"));
    EXPECT_EQ(ReadWindowMemory(file), std::nullopt); // the first start
    // The negative x is on purpose: a window partly off the left edge is a valid placement and
    // must come back unchanged.
    const WindowMemory memory{{{-20, 40}, {640, 480}}, true};
    ASSERT_TRUE(WriteWindowMemory(file, memory));
    EXPECT_EQ(ReadWindowMemory(file), memory);

    const QByteArray good = "[Window]\nX=10\nY=20\nWidth=300\nHeight=200\nMaximized=false\n";
    struct Case
    {
        const char* name;
        QByteArray bytes;
        bool readable;
    };
    // Most cases spoil one value of the good file, so a refusal is due to that value. 99999999999
    // does not fit in 32 bits. The garbage needs an explicit length because it starts with a zero
    // byte. The last case begins with valid lines, so it is refused for its 70 KB of padding.
    const Case cases[] = {
        {"good", good, true},
        {"a missing height", "[Window]\nX=10\nY=20\nWidth=300\n", false},
        {"not a number", QByteArray(good).replace("Width=300", "Width=wide"), false},
        {"no width", QByteArray(good).replace("Width=300", "Width=0"), false},
        {"a negative height", QByteArray(good).replace("Height=200", "Height=-5"), false},
        {"far beyond any screen", QByteArray(good).replace("X=10", "X=99999999999"), false},
        {"binary garbage", QByteArray("\x00\xff[\x01=\n\n\x7f", 9), false},
        {"too big to be ours", good + QByteArray(70 * 1024, '#'), false},
    };
    for (const Case& c : cases) {
        WriteBytes(file, c.bytes);
        EXPECT_EQ(ReadWindowMemory(file).has_value(), c.readable) << c.name;
    }
}

TEST_F(WindowPlacement, TheWindowComesBackWhereTheUserLeftIt)
{
    const QString file = box.path(QStringLiteral("config/corvana/window.ini"));
    // Each call stands for one run of the program: a new window with a new keeper on the same
    // file.
    auto make = [&] {
        auto w = std::make_unique<VEXILfrm>(Services{dialog, messages, ole, help, settings});
        new WindowMemoryKeeper(*w, file);
        return w;
    };
    auto first = make();
    // Read before anything is moved, as the fourth window has to fall back to these values.
    const QSize designed = first->size();
    const QPoint designedPos = first->pos();
    first->Show();
    first->move(60, 50);
    first->resize(420, 330);
    QCoreApplication::processEvents();
    // Closing is what writes the file; the next window depends on it.
    first->close();
    ASSERT_TRUE(QFileInfo::exists(file));

    auto second = make();
    // The placement is already applied before Show(), so the window does not first appear
    // elsewhere.
    EXPECT_EQ(second->pos(), QPoint(60, 50));
    EXPECT_EQ(second->size(), QSize(420, 330));
    second->Show();
    // Closed while maximized: the file has to keep the normal placement next to the maximized
    // state, not the screen-filling size.
    second->showMaximized();
    QCoreApplication::processEvents();
    second->close();

    auto third = make(); // maximized again, over the placement it had before
    EXPECT_TRUE(third->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(ReadWindowMemory(file)->normal, (Placement{{60, 50}, {420, 330}}));
    // Destroyed first, so that nothing it does at its end can come after the placement written
    // next.
    third.reset();

    // Left on a screen that is gone: the designed place.
    ASSERT_TRUE(WriteWindowMemory(file, {{{5000, 4000}, {420, 330}}, false}));
    auto fourth = make();
    EXPECT_EQ(fourth->pos(), designedPos);
    EXPECT_EQ(fourth->size(), designed);
}

} // namespace
