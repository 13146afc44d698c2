// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoardProgram.h"

namespace {

struct Placement {
    const char* name;
    QRect place;
    // Typed into the placement edits; otherwise the board covers the monitor as it comes.
    bool typed;
};

void PrintTo(const Placement& value, std::ostream* os) {
    *os << value.name;
}

class SeeThroughBoard : public BoardProgram {
protected:
    // With the poll edit as it comes, the second tick follows the first after 16 s: rows
    // that show within this time are the first tick's.
    static constexpr int FirstTickMs = 15000;

    // Waits for row `index` in the row colour and returns the screen as it is then.
    QImage screenOnceRowShows(const BoardGeometry& board, int index, int timeoutMs = WaitMs) {
        QImage shot;
        waitUntil(
            [&] {
                shot = screenshot();
                return colourAt(shot, board.inRow(index)) == Row;
            },
            timeoutMs);
        return shot;
    }
};

class SeeThroughBoardPlaced : public SeeThroughBoard,
                              public ::testing::WithParamInterface<Placement> {};

const Placement Placements[] = {
    {"coveringTheScreen", QRect(0, 0, 1280, 720), false},
    {"smallerAtAnOffset", QRect(40, 60, 320, 480), true},
};

constexpr int Starts = 4;

TEST_P(SeeThroughBoardPlaced, showsTheDesktopAroundItsRowsFromTheFirstTickAtEveryStart) {
    const Placement& placement = GetParam();
    const QString file = tempPath(QStringLiteral("results.vkd"));
    writeResults(file,
                 QStringList{GroupLine(QStringLiteral("М21")), GroupLine(QStringLiteral("Ж21"))} +
                     SomeResults(5));
    ASSERT_NO_FATAL_FAILURE(startWith({file}));
    ASSERT_NO_FATAL_FAILURE(awaitSettings(SettingsState::Full));
    if (placement.typed) {
        ASSERT_NO_FATAL_FAILURE(setEdit(Designed::leftEdit, QString::number(placement.place.x())));
        ASSERT_NO_FATAL_FAILURE(setEdit(Designed::topEdit, QString::number(placement.place.y())));
        ASSERT_NO_FATAL_FAILURE(
            setEdit(Designed::widthEdit, QString::number(placement.place.width())));
        ASSERT_NO_FATAL_FAILURE(
            setEdit(Designed::heightEdit, QString::number(placement.place.height())));
    }
    const BoardGeometry board{placement.place};

    for (int start = 1; start <= Starts; ++start) {
        SCOPED_TRACE(::testing::Message() << "start " << start << " of " << Starts);
        if (start > 1) {
            // The wrench brings the settings back while the board runs on.
            clickStripButton();
            ASSERT_NO_FATAL_FAILURE(awaitSettings(SettingsState::Full));
        }
        ASSERT_NO_FATAL_FAILURE(startBoard());

        const QImage shot = screenOnceRowShows(board, 0, FirstTickMs);
        EXPECT_TRUE(windowCovering(board.place))
            << "no window of the program covers the board's place";
        expectPixels(shot, seeThroughPicture(board, 5), QStringLiteral("start-%1").arg(start));
    }
}

INSTANTIATE_TEST_SUITE_P(Placements, SeeThroughBoardPlaced, ::testing::ValuesIn(Placements),
                         [](const ::testing::TestParamInfo<Placement>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SeeThroughBoard, takesItsShapeFromTheRowsThatComeAndGo) {
    const QString file = tempPath(QStringLiteral("results.vkd"));
    writeResults(file, SomeResults(5));
    ASSERT_NO_FATAL_FAILURE(startWith({file}));
    ASSERT_NO_FATAL_FAILURE(awaitSettings(SettingsState::Full));
    // The file is read again every two seconds.
    ASSERT_NO_FATAL_FAILURE(setEdit(Designed::pollSecondsEdit, QStringLiteral("1")));
    ASSERT_NO_FATAL_FAILURE(startBoard());
    const BoardGeometry board{QRect(QPoint(0, 0), Screen)};
    const QImage five = screenOnceRowShows(board, 0);
    {
        SCOPED_TRACE("five results");
        expectPixels(five, seeThroughPicture(board, 5), QStringLiteral("five"));
    }

    appendResults(file, SomeResults(3, 106));
    const QImage eight = screenOnceRowShows(board, 7);
    {
        SCOPED_TRACE("three more appended");
        expectPixels(eight, seeThroughPicture(board, 8), QStringLiteral("eight"));
    }

    writeResults(file, SomeResults(2));
    QImage two;
    waitUntil([&] {
        two = screenshot();
        return colourAt(two, board.inRow(2)) == Desktop;
    });
    {
        SCOPED_TRACE("rewritten with two results");
        expectPixels(two, seeThroughPicture(board, 2), QStringLiteral("two"));
    }
}

} // namespace
