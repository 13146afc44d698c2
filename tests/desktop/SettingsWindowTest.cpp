// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoardProgram.h"

namespace {

// Long enough for the window manager to have moved the focus if it were going to.
constexpr int FocusSettlesMs = 2000;

class SettingsWindow : public BoardProgram {
protected:
    void startWithResults() {
        const QString file = tempPath(QStringLiteral("results.vkd"));
        writeResults(file, SomeResults(5));
        ASSERT_NO_FATAL_FAILURE(startWith({file}));
        ASSERT_NO_FATAL_FAILURE(awaitSettings(SettingsState::Full));
    }

    // Points of the client area that show the window's own face in every state: the top
    // strip's left end and middle, and the bottom left corner beside the group box.
    QList<QPoint> facePoints() const {
        const QRect client = settingsClient();
        return {QPoint(3, 3), QPoint(client.width() / 2, 3), QPoint(3, client.height() - 3)};
    }

    void expectSettingsInFront(const QColor& face, std::optional<WindowId> board,
                               const QString& label) {
        EXPECT_TRUE(holdsThroughout([&] { return activeWindow() == settings; }, FocusSettlesMs))
            << "the active window is " << windowTitle(activeWindow()).toStdString()
            << ", the board is " << windowTitle(board).toStdString();
        EXPECT_TRUE(windowsNamed(CurrentFinishCaption).contains(settings))
            << "the settings window is " << windowTitle(settings).toStdString();
        const QImage shot = screenshot();
        const QRect client = settingsClient();
        bool uncovered = true;
        for (const QPoint& p : facePoints()) {
            const QColor shown = colourAt(shot, client.topLeft() + p);
            EXPECT_EQ(shown, face) << "the settings window's client point "
                                   << ::testing::PrintToString(p) << " is covered";
            uncovered = uncovered && shown == face;
        }
        if (!uncovered)
            keepForReport(shot, label);
    }
};

TEST_F(SettingsWindow, staysInFrontAndActiveOverABoardCoveringTheScreen) {
    ASSERT_NO_FATAL_FAILURE(startWithResults());
    // The face is learnt before any board exists, so the board cannot have painted it.
    const QColor face = colourAt(screenshot(), settingsClient().topLeft() + QPoint(3, 3));
    ASSERT_NE(face, Desktop);

    ASSERT_NO_FATAL_FAILURE(startBoard());
    const BoardGeometry board{QRect(QPoint(0, 0), Screen)};
    ASSERT_TRUE(waitUntil([&] { return colourAt(screenshot(), board.inRow(0)) == Row; }))
        << "the board shows no rows";
    const std::optional<WindowId> boardWindow = windowCovering(board.place);
    ASSERT_TRUE(boardWindow) << "no window of the program covers the screen";
    {
        SCOPED_TRACE("after the start");
        expectSettingsInFront(face, boardWindow, QStringLiteral("after-start"));
    }

    clickAt(board.inner(1).center());
    {
        SCOPED_TRACE("after a click on a row of the board");
        expectSettingsInFront(face, boardWindow, QStringLiteral("after-click"));
    }

    for (int turn = 1; turn <= 2; ++turn) {
        SCOPED_TRACE(::testing::Message() << "after Alt+Tab number " << turn);
        pressKeys(QStringLiteral("alt+Tab"));
        expectSettingsInFront(face, boardWindow, QStringLiteral("after-alt-tab-%1").arg(turn));
    }
}

enum class Pick { WithKeys, WithPointer };

struct MonitorPick {
    const char* name;
    Pick pick;
};

void PrintTo(const MonitorPick& value, std::ostream* os) {
    *os << value.name;
}

class MonitorChoice : public SettingsWindow, public ::testing::WithParamInterface<MonitorPick> {};

TEST_P(MonitorChoice, ofTheMonitorAlreadyChosenResetsATypedOffset) {
    ASSERT_NO_FATAL_FAILURE(startWithResults());
    typeIntoEdit(Designed::leftEdit, QStringLiteral("100"));
    ASSERT_EQ(readEdit(Designed::leftEdit), QStringLiteral("100"));

    const QList<WindowId> before = programWindows();
    click(settings, QPoint(Designed::monitorBox.right() - 8, Designed::monitorBox.center().y()));
    std::optional<WindowId> list;
    waitUntil([&] {
        for (const WindowId window : programWindows())
            if (!before.contains(window))
                list = window;
        return list.has_value();
    });
    ASSERT_TRUE(list) << "the monitor list does not open";

    if (GetParam().pick == Pick::WithKeys) {
        pressKeys(QStringLiteral("Return"));
    } else {
        // The only entry fills the top of the list.
        const QRect place = clientRect(*list).value_or(QRect());
        clickAt(place.topLeft() + QPoint(place.width() / 2, std::min(place.height() / 2, 10)));
    }
    ASSERT_TRUE(waitUntil([&] { return !programWindows().contains(*list); }))
        << "the monitor list stays open";

    EXPECT_EQ(readEdit(Designed::leftEdit), QStringLiteral("0"));
}

INSTANTIATE_TEST_SUITE_P(Picks, MonitorChoice,
                         ::testing::Values(MonitorPick{"withKeys", Pick::WithKeys},
                                           MonitorPick{"withThePointer", Pick::WithPointer}),
                         [](const ::testing::TestParamInfo<MonitorPick>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
