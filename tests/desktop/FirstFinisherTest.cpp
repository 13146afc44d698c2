// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoardProgram.h"

namespace {

// Pixels of the row's text: the text is white, its smoothed edges are not counted.
int TextPixels(const QImage& shot, const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.red() >= 200 && c.green() >= 200 && c.blue() >= 200)
                ++count;
        }
    return count;
}

// More than a stray dot: a few letters at the least.
constexpr int SomeText = 40;

using BoardBeforeFirstFinisher = BoardProgram;

TEST_F(BoardBeforeFirstFinisher, showsTheNamesOfTheResultsThatArriveLater) {
    const QString file = tempPath(QStringLiteral("results.vkd"));
    writeResults(file, {GroupLine(QStringLiteral("М21")), GroupLine(QStringLiteral("Ж21"))});
    ASSERT_NO_FATAL_FAILURE(startWith({file}));
    ASSERT_NO_FATAL_FAILURE(awaitSettings(SettingsState::Full));
    ASSERT_NO_FATAL_FAILURE(setEdit(Designed::pollSecondsEdit, QStringLiteral("1")));
    // One column as wide as the screen: its place column takes far less than a fifth of it.
    ASSERT_NO_FATAL_FAILURE(setEdit(Designed::columnsEdit, QStringLiteral("1")));
    ASSERT_NO_FATAL_FAILURE(startBoard());
    const BoardGeometry board{QRect(QPoint(0, 0), Screen), 15, 1};
    ASSERT_TRUE(waitUntil([&] { return colourAt(screenshot(), board.inHeader()) == Header; }))
        << "the board does not show";

    appendResults(
        file, {ResultLine(101, QStringLiteral("М21"), QStringLiteral("00:03:33"),
                          QStringLiteral("Константинопольский Александр"),
                          QStringLiteral("Лыжный клуб «Бор», Сосновка"), QStringLiteral("3:33")),
               ResultLine(201, QStringLiteral("Ж21"), QStringLiteral("00:04:08"),
                          QStringLiteral("Преображенская Екатерина"), QStringLiteral("Метелица"),
                          QStringLiteral("4:08")),
               ResultLine(102, QStringLiteral("М21"), QStringLiteral("00:03:39"),
                          QStringLiteral("Христорождественский Вениамин"), QStringLiteral("Вьюга"),
                          QStringLiteral("3:39"))});
    ASSERT_TRUE(waitUntil([&] { return colourAt(screenshot(), board.inRow(2)) == Row; }))
        << "the appended results do not show";

    // Past the place column: where the name and the rest of the line stand.
    auto beyondPlace = [&](int index) {
        const QRect inner = board.inner(index);
        return inner.adjusted(board.columnWidth() / 5, 0, 0, 0);
    };
    QImage shot;
    waitUntil([&] {
        shot = screenshot();
        for (int i = 0; i < 3; ++i)
            if (TextPixels(shot, beyondPlace(i)) < SomeText)
                return false;
        return true;
    });
    bool shown = true;
    for (int i = 0; i < 3; ++i) {
        const int pixels = TextPixels(shot, beyondPlace(i));
        EXPECT_GE(pixels, SomeText) << "row " << i + 1 << " shows nothing beyond its place column";
        shown = shown && pixels >= SomeText;
    }
    if (!shown)
        keepForReport(shot, QStringLiteral("rows"));
}

} // namespace
