// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/BoardProgram.h"

#include <QFileInfo>

namespace {

// The check list of groups in the settings window's client area, and the height of its rows.
constexpr QRect GroupList{Designed::GroupBox + QPoint(143, 16), QSize(101, 121)};
constexpr int GroupRowHeight = 15;
// Where a row's name stands: right of the tick box, left of the scroll bar.
constexpr int NameLeft = 20;
constexpr int NameRight = GroupList.width() - 20;

bool isInk(const QColor& colour) {
    return colour.red() < 110 && colour.green() < 110 && colour.blue() < 110;
}

// The program as the package put it on the machine, started with an example event the way the
// desktop entry starts it: the file's path as its one argument.
class InstalledProgram : public BoardProgram {};

TEST_F(InstalledProgram, opensTheExampleEventAndListsItsGroups) {
    const QString example = QStringLiteral(BOARD_EXAMPLE_EVENT);
    ASSERT_TRUE(QFileInfo(QStringLiteral(ZARVIK_BOARD_PROGRAM)).isExecutable())
        << "the package is not installed: " << ZARVIK_BOARD_PROGRAM;
    ASSERT_NO_FATAL_FAILURE(startWith({example}));
    // The window opens out only once the file has been read.
    ASSERT_NO_FATAL_FAILURE(awaitSettings(SettingsState::Full));

    const QRect client = settingsClient();
    const QRect list = GroupList.translated(client.topLeft());
    QImage shot;
    int rowsWithNames = 0;
    const int rowsShown = list.height() / GroupRowHeight;
    waitUntil([&] {
        shot = screenshot();
        rowsWithNames = 0;
        for (int row = 0; row < rowsShown; ++row) {
            const int top = list.top() + 2 + row * GroupRowHeight;
            bool ink = false;
            for (int y = top + 2; y < top + GroupRowHeight - 2 && !ink; ++y)
                for (int x = list.left() + NameLeft; x < list.left() + NameRight && !ink; ++x)
                    ink = isInk(colourAt(shot, QPoint(x, y)));
            rowsWithNames += ink ? 1 : 0;
        }
        return rowsWithNames == rowsShown;
    });
    // The example names nine groups, more than the list has rows: every row shows a name.
    EXPECT_EQ(rowsWithNames, rowsShown) << "the group list shows fewer names than the file has";
    if (rowsWithNames != rowsShown)
        keepForReport(shot, QStringLiteral("group-list"));
}

} // namespace
