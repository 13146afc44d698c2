// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoardProgram.h"

namespace {

// The board at a live event: other windows come and go over it (a video player, a browser),
// and the window manager offers to move and resize every window.
class BoardInFront : public BoardProgram {
protected:
    BoardGeometry board{QRect(QPoint(0, 0), Screen)};
    // A point of the board's first row clear of its text.
    QPoint rowPoint() const { return board.inRow(0); }

    // A board of the whole screen, or one placed by typing its corner and size.
    void startRunningBoard(std::optional<QRect> place = std::nullopt) {
        const QString file = tempPath(QStringLiteral("results.vkd"));
        writeResults(file, SomeResults(5));
        ASSERT_NO_FATAL_FAILURE(startWith({file}));
        if (place) {
            board.place = *place;
            ASSERT_NO_FATAL_FAILURE(awaitSettings(SettingsState::Full));
            ASSERT_NO_FATAL_FAILURE(setEdit(Designed::leftEdit, QString::number(place->x())));
            ASSERT_NO_FATAL_FAILURE(setEdit(Designed::topEdit, QString::number(place->y())));
            ASSERT_NO_FATAL_FAILURE(setEdit(Designed::widthEdit, QString::number(place->width())));
            ASSERT_NO_FATAL_FAILURE(
                setEdit(Designed::heightEdit, QString::number(place->height())));
        }
        ASSERT_NO_FATAL_FAILURE(startBoard());
        ASSERT_TRUE(waitUntil([&] { return colourAt(screenshot(), rowPoint()) == Row; }))
            << "the board shows no rows";
        boardWindow = windowCovering(board.place);
        ASSERT_TRUE(boardWindow) << "no window of the program covers the board's place";
    }

    std::optional<WindowId> boardWindow;
};

TEST_F(BoardInFront, comesBackOverAWindowRaisedOverItAtTheNextStart) {
    ASSERT_NO_FATAL_FAILURE(startRunningBoard());
    // Learnt while the settings window is known to stand over the board.
    const QPoint facePoint = settingsClient().topLeft() + QPoint(3, 3);
    const QColor face = colourAt(screenshot(), facePoint);
    const QColor cover(0, 160, 0);
    startOtherWindow(QStringLiteral("cover"), board.place, cover);
    std::optional<WindowId> other;
    ASSERT_TRUE(waitUntil([&] {
        const QList<WindowId> named = windowsNamed(QStringLiteral("cover"));
        other = named.isEmpty() ? std::nullopt : std::optional(named.constFirst());
        return other.has_value();
    })) << "the other window does not show";
    raiseWindow(*other);
    ASSERT_TRUE(waitUntil([&] { return colourAt(screenshot(), rowPoint()) != Row; }))
        << "the other window never comes over the board";

    // Wrench, then check mark: the settings window is full again, then compact over the board.
    clickStripButton();
    ASSERT_NO_FATAL_FAILURE(startBoard());
    EXPECT_TRUE(waitUntil([&] { return colourAt(screenshot(), rowPoint()) == Row; }))
        << "the board stays behind the other window";
    EXPECT_TRUE(holdsThroughout([&] { return activeWindow() == settings; }, 1500))
        << "the active window is " << windowTitle(activeWindow()).toStdString();
    EXPECT_EQ(colourAt(screenshot(), facePoint), face) << "the settings window is covered";
    EXPECT_EQ(windowCovering(board.place), boardWindow) << "another board window came";
}

TEST_F(BoardInFront, keepsItsPlaceAndSizeWhenTheWindowManagerIsAskedToChangeThem) {
    // Smaller than the screen: openbox takes a borderless window of the whole screen for a
    // full-screen one, which it neither moves nor resizes anyway.
    ASSERT_NO_FATAL_FAILURE(startRunningBoard(QRect(40, 200, 900, 480)));
    const QPoint grip = rowPoint() + QPoint(2, 2);
    altDrag(grip, grip + QPoint(200, 150), 3);
    altDrag(grip, grip + QPoint(-300, 120), 1);
    EXPECT_TRUE(waitUntil([&] { return clientRect(*boardWindow) == board.place; }))
        << ::testing::PrintToString(clientRect(*boardWindow).value_or(QRect()));
    EXPECT_TRUE(holdsThroughout([&] { return clientRect(*boardWindow) == board.place; }, 1500))
        << ::testing::PrintToString(clientRect(*boardWindow).value_or(QRect()));
    EXPECT_TRUE(waitUntil([&] { return colourAt(screenshot(), rowPoint()) == Row; }))
        << "the board's rows are not where they were";
}

} // namespace
