/*
 * Checks where the main window is placed, first as plain arithmetic and then with a shown window.
 * The arithmetic test gives CentredTopLeft a window size and a free screen area and compares the
 * result with points worked by hand. The window test finds the run's screen in its list by the
 * free area, shows the form and compares the frame's corner with the point listed there. A new
 * screen configuration therefore needs its own entry in that list before the window test can pass
 * on it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "MainFormImpl.h"
#include "WindowPlacement.h"
#include "support/QtPrinting.h"

namespace {

struct Placement {
    const char* name;
    QSize window;
    QRect available;
    QPoint topLeft;  // worked by hand
};

TEST(CentredTopLeft, CentresInTheFreeAreaAndKeepsTheTopLeftOnIt) {
    const QSize main(742, 473);
    // Half the spare room goes on each side, rounded down: 1025 - 742 = 283 gives 141, and 800 -
    // 473 = 327 gives 163. An axis without enough room starts at the area's own edge, not at a
    // negative margin.
    const Placement cases[] = {
        {"fits: centred", main, {0, 0, 1920, 1080}, {589, 303}},
        {"odd margins round towards the top left", main, {0, 0, 1025, 800}, {141, 163}},
        {"below a panel at the top", main, {0, 27, 1920, 1053}, {589, 317}},
        {"beside a dock at the left", main, {64, 0, 1216, 1024}, {301, 275}},
        {"exactly the free area", main, {0, 27, 742, 473}, {0, 27}},
        {"640 x 480: flush with the left, centred in height", main, {0, 0, 640, 480}, {0, 3}},
        {"1280 x 800 at scale 2 (640 x 400)", main, {0, 0, 640, 400}, {0, 0}},
        {"too wide only: centred in height", main, {0, 0, 700, 768}, {0, 147}},
        {"too high only: centred in width", main, {0, 0, 1024, 400}, {141, 0}},
        {"too small, below a panel", main, {0, 30, 640, 450}, {0, 30}},
        {"a second screen to the right", main, {1920, 0, 1280, 1024}, {2189, 275}},
        {"a small screen left of the primary", main, {-640, 0, 640, 400}, {-640, 0}},
        {"a screen above the primary", {300, 200}, {0, -600, 800, 600}, {250, -400}},
    };
    for (const Placement& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CentredTopLeft(c.window, c.available), c.topLeft);
    }
}

// The real window on the screen that this run's platform has: the default offscreen screen, or one given with
// "-platform offscreen:configfile=..." (tests/screens/).
struct ScreenCase {
    const char* name;
    QRect available;  // as the window sees it, in device-independent pixels
    QPoint topLeft;   // of the window's frame, worked by hand
};

TEST(MainWindowOnItsScreen, OpensCentredWithItsTopLeftOnTheScreen) {
    const ScreenCase screens[] = {
        {"Qt's default offscreen screen, 800 x 800", {0, 0, 800, 800}, {29, 163}},
        {"640 x 480", {0, 0, 640, 480}, {0, 3}},
        {"1280 x 800 at scale 2", {0, 0, 640, 400}, {0, 0}},
    };
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect available = screen->availableGeometry();
    const auto known = std::find_if(std::begin(screens), std::end(screens),
                                    [&](const ScreenCase& s) { return s.available == available; });
    // An unlisted free area has to stop the test here, because known is dereferenced below.
    ASSERT_NE(known, std::end(screens))
        << "a screen without an expected placement: " << testing::PrintToString(available);
    SCOPED_TRACE(known->name);

    TMainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.size(), QSize(742, 473)) << "placed, not shrunk";
    EXPECT_EQ(form.frameGeometry().topLeft(), known->topLeft);
    EXPECT_TRUE(available.contains(form.frameGeometry().topLeft()));
    const QRect startButton(form.btnStartStop->mapToGlobal(QPoint(0, 0)), form.btnStartStop->size());
    // On the 640 x 400 area the 742 x 473 window overhangs at the right and bottom, so the button
    // needs its own check.
    EXPECT_TRUE(available.contains(startButton)) << "the Start button is on the screen";
}

}  // namespace
