// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoardProgram.h"

#include <QFile>

namespace {

// The board on a second monitor whose cable is pulled: whatever the window manager does with
// the board, and once the next start puts it on the monitor that is left, the operator still
// sees and reaches the settings window.
class UnpluggedMonitor : public BoardProgram {
protected:
    UnpluggedMonitor() { useTwoMonitors(); }
};

TEST_F(UnpluggedMonitor, leavesTheSettingsWindowAboveTheBoard) {
    const QString file = tempPath(QStringLiteral("results.vkd"));
    writeResults(file, SomeResults(5));
    const QString setup = tempPath(QStringLiteral("second.ini"));
    QFile setupFile(setup);
    ASSERT_TRUE(setupFile.open(QIODevice::WriteOnly) &&
                setupFile.write("[Setup]\nFormat=1\n[Monitor]\nNumber=2\n") > 0);
    setupFile.close();
    ASSERT_NO_FATAL_FAILURE(startWith({QStringLiteral("--setup"), setup, file}));
    ASSERT_NO_FATAL_FAILURE(startBoard());
    const QRect second(QPoint(Screen.width(), 0), Screen);
    std::optional<WindowId> board;
    ASSERT_TRUE(waitUntil([&] {
        board = windowCovering(second);
        return board.has_value();
    })) << "the board is not on the second monitor";
    // Learnt while the board is on the other monitor and cannot cover the settings window.
    const QPoint facePoint = settingsClient().topLeft() + QPoint(3, 3);
    const QColor face = colourAt(screenshot(), facePoint);

    ASSERT_NO_FATAL_FAILURE(unplugSecondMonitor());
    // Stacked above, not only seen: right after the unplug the board may not reach the point.
    EXPECT_TRUE(holdsThroughout([&] { return stackedAbove(settings, *board); }, 2000))
        << "the settings window is not above the board once the board's monitor is gone";
    EXPECT_TRUE(holdsThroughout([&] { return colourAt(screenshot(), facePoint) == face; }, 2000))
        << "the settings window is covered once the monitor is gone";
    EXPECT_EQ(activeWindow(), settings) << windowTitle(activeWindow()).toStdString();

    // Wrench and check mark: the board's monitor is gone, so the board now covers the monitor
    // that is left, settings window and all; that window must stay above it.
    clickStripButton();
    ASSERT_NO_FATAL_FAILURE(startBoard());
    const QRect first(QPoint(0, 0), Screen);
    ASSERT_TRUE(waitUntil([&] {
        board = windowCovering(first);
        return board.has_value();
    })) << "the board does not come onto the monitor that is left";
    EXPECT_TRUE(holdsThroughout([&] { return stackedAbove(settings, *board); }, 2000))
        << "the board is stacked above the settings window";
    const QPoint startedFacePoint = settingsClient().topLeft() + QPoint(3, 3);
    EXPECT_TRUE(
        holdsThroughout([&] { return colourAt(screenshot(), startedFacePoint) == face; }, 2000))
        << "the board covers the settings window";
    EXPECT_EQ(activeWindow(), settings) << windowTitle(activeWindow()).toStdString();
}

} // namespace
