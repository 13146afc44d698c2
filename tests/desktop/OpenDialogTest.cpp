// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoardProgram.h"

#include <QDir>

namespace {

class OpenDialog : public BoardProgram {
protected:
    // Starts the program without a file and opens the dialog with the folder button.
    void openTheDialog() {
        ASSERT_NO_FATAL_FAILURE(startWith({}));
        ASSERT_NO_FATAL_FAILURE(awaitSettings(SettingsState::Start));
        const QList<WindowId> before = programWindows();
        clickStripButton();
        waitUntil([&] {
            for (const WindowId window : programWindows())
                if (!before.contains(window))
                    dialog = window;
            return dialog.has_value();
        });
        ASSERT_TRUE(dialog) << "the folder button opens no window";
    }

    std::optional<WindowId> dialog;
};

TEST_F(OpenDialog, addsTheDefaultExtensionToATypedName) {
    const QString folder = tempPath(QStringLiteral("xyz"));
    ASSERT_TRUE(QDir().mkpath(folder));
    writeResults(folder + QStringLiteral("/results.vkd"), SomeResults(3));
    ASSERT_NO_FATAL_FAILURE(openTheDialog());
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == dialog; }))
        << "the dialog does not take the keyboard";

    typeText(folder + QStringLiteral("/results"));
    pressKeys(QStringLiteral("Return"));

    ASSERT_NO_FATAL_FAILURE(awaitSettings(SettingsState::Full))
        << "the active window is " << windowTitle(activeWindow()).toStdString();
}

TEST_F(OpenDialog, isCaptionedInRussian) {
    ASSERT_NO_FATAL_FAILURE(openTheDialog());
    EXPECT_TRUE(windowsNamed(QStringLiteral("Открыть")).contains(*dialog))
        << "the dialog is " << windowTitle(dialog).toStdString();
}

} // namespace
