// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoardProgram.h"

namespace {

// Places of the field grid and its editors in the full settings window's client area.
constexpr QPoint GridTopLeft = Designed::Panel + QPoint(5, 193);
constexpr QPoint EditorsTopLeft = Designed::Panel + QPoint(400, 194);
constexpr QRect WidthEditor{EditorsTopLeft + QPoint(72, 30), QSize(41, 23)};
constexpr QRect ApplyButton{EditorsTopLeft + QPoint(87, 71), QSize(36, 30)};
constexpr QRect FontButton{Designed::Panel + QPoint(3, 358 + 3), QSize(73, 35)};

class GridAndLooks : public BoardProgram {
protected:
    // Three display fields whose longest texts are 11, 4 and 5 characters: the grid's width
    // column then reads 11, 4 and 5, one number per row.
    void startWithThreeFields() {
        const QString file = tempPath(QStringLiteral("results.vkd"));
        writeResults(file, {GroupLine(QStringLiteral("М21")),
                            QStringLiteral("1\tМ21\t01\t1\tИванов Иван\tКлуб\t45:10")});
        ASSERT_NO_FATAL_FAILURE(startWith({file}));
        ASSERT_NO_FATAL_FAILURE(awaitSettings(SettingsState::Full));
    }

    // The grid's first data row lies just under the header row in every face; the click lands
    // in its show column, left of the editors' panel.
    void clickFirstGridRow() { click(settings, GridTopLeft + QPoint(50 + 35, 34)); }

    // A horizontal run of `length` pure black pixels: the frame of the colour swatch on the
    // font dialog's colour button, which nothing else of the dialog draws.
    static std::optional<QPoint> blackRun(const QImage& shot, const QRect& area, int length) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            int run = 0;
            for (int x = area.left(); x <= area.right() + 1; ++x) {
                const bool black = x <= area.right() && colourAt(shot, {x, y}) == QColor(Qt::black);
                if (black) {
                    ++run;
                    continue;
                }
                if (run == length)
                    return QPoint(x - length / 2, y);
                run = 0;
            }
        }
        return std::nullopt;
    }
};

// Moving the grid's current row with the arrow keys loads the editors as a click does, so
// applying the editors writes the row's own values back instead of another row's.
TEST_F(GridAndLooks, arrowKeysInTheGridLoadTheRowIntoTheEditors) {
    ASSERT_NO_FATAL_FAILURE(startWithThreeFields());
    clickFirstGridRow();
    pressKeys(QStringLiteral("Down Down"));
    EXPECT_EQ(readEdit(WidthEditor), QStringLiteral("5")) << "the editors hold another row";

    click(settings, ApplyButton.center());
    clickFirstGridRow();
    pressKeys(QStringLiteral("Down"));
    EXPECT_EQ(readEdit(WidthEditor), QStringLiteral("4"));
    clickFirstGridRow();
    pressKeys(QStringLiteral("Down Down"));
    EXPECT_EQ(readEdit(WidthEditor), QStringLiteral("5")) << "applying overwrote row 3";
}

// The font dialog opens on the face the board draws with and offers the text colour; the
// chosen colour is the colour of the board's text at the next start.
TEST_F(GridAndLooks, fontDialogOffersTheColourOfTheBoardText) {
    ASSERT_NO_FATAL_FAILURE(startWithThreeFields());
    click(settings, FontButton.center());
    std::optional<WindowId> dialog;
    ASSERT_TRUE(waitUntil([&] {
        const QList<WindowId> named = windowsNamed(QStringLiteral("Шрифт табло"));
        if (!named.isEmpty())
            dialog = named.constFirst();
        return dialog.has_value();
    })) << "no font dialog";
    // The face list's edit has the focus when the dialog opens.
    EXPECT_EQ(readFocusedEdit(), QStringLiteral("DejaVu Sans Condensed"));

    const QRect dialogClient = clientRect(*dialog).value_or(QRect());
    std::optional<QPoint> swatch;
    waitUntil([&] {
        swatch = blackRun(screenshot(), dialogClient, 48);
        return swatch.has_value();
    });
    ASSERT_TRUE(swatch) << "no colour button in the font dialog";
    clickAt(*swatch + QPoint(0, 9));
    ASSERT_TRUE(waitUntil([&] {
        return !windowsNamed(QStringLiteral("Цвет текста табло")).isEmpty();
    })) << "the colour button opens no colour dialog";
    pressKeys(QStringLiteral("alt+h ctrl+a"));
    typeText(QStringLiteral("#ffff00"));
    pressKeys(QStringLiteral("Return"));
    ASSERT_TRUE(
        waitUntil([&] { return windowsNamed(QStringLiteral("Цвет текста табло")).isEmpty(); }));
    pressKeys(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil([&] { return windowsNamed(QStringLiteral("Шрифт табло")).isEmpty(); }));

    ASSERT_NO_FATAL_FAILURE(startBoard());
    const BoardGeometry board{QRect(QPoint(0, 0), Screen)};
    bool yellowText = false;
    waitUntil([&] {
        const QImage shot = screenshot();
        const QRect header = board.header();
        for (int y = header.top(); y <= header.bottom() && !yellowText; ++y)
            for (int x = header.left(); x < header.left() + 200 && !yellowText; ++x)
                yellowText = colourAt(shot, {x, y}) == QColor(255, 255, 0);
        return yellowText;
    });
    EXPECT_TRUE(yellowText) << "the header's text is not in the chosen colour";
}

} // namespace
