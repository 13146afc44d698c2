// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoardProgram.h"

namespace {

using KeyboardOnly = BoardProgram;

// An operator without a mouse: the window comes up with the focus on its only button, Space
// opens the dialog, the file's name and Enter open the file, and Enter on the check mark, which
// has the focus by then, starts the board.
TEST_F(KeyboardOnly, opensAFileAndStartsTheBoardWithKeysAlone) {
    const QString file = tempPath(QStringLiteral("results.vkd"));
    writeResults(file, SomeResults(3));
    ASSERT_NO_FATAL_FAILURE(startWith({}));
    ASSERT_NO_FATAL_FAILURE(awaitSettings(SettingsState::Start));
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == settings; }))
        << "the settings window does not take the keyboard";

    const QList<WindowId> before = programWindows();
    pressKeys(QStringLiteral("space"));
    std::optional<WindowId> dialog;
    ASSERT_TRUE(waitUntil([&] {
        for (const WindowId window : programWindows())
            if (!before.contains(window) && activeWindow() == window)
                dialog = window;
        return dialog.has_value();
    })) << "Space on the first button opens no dialog that takes the keyboard";
    typeText(file);
    pressKeys(QStringLiteral("Return"));
    ASSERT_NO_FATAL_FAILURE(awaitSettings(SettingsState::Full));

    pressKeys(QStringLiteral("Return"));
    ASSERT_NO_FATAL_FAILURE(awaitSettings(SettingsState::Compact));
    const BoardGeometry board{QRect(QPoint(0, 0), Screen), 15, 3};
    EXPECT_TRUE(waitUntil([&] { return colourAt(screenshot(), board.inHeader()) == Header; }))
        << "the board does not show";
}

} // namespace
