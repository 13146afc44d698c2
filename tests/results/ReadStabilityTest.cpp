// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/ReadStability.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "support/QtPrinting.h"
#include "support/WriterVersions.h"

using namespace Qt::StringLiterals;

namespace {

// One poll: what the read found, and what the rules must make of it.
struct Poll {
    // The read: failed with `failure`, or gave the file with this size, time and inode.
    ReadFailure failure = ReadFailure::None;
    qint64 size = 0;
    qint64 modified = 0;
    quint64 inode = 1;
    bool unended = false;
    // What the rules make of it: the hold, and how many of the read's 3 lines stay.
    ReadHold hold = ReadHold::None;
    int linesKept = 3;
};

Poll failed(ReadFailure failure, ReadHold hold = ReadHold::None) {
    return Poll{failure, 0, 0, 1, false, hold, 0};
}

Poll file(qint64 size, qint64 modified, bool unended, ReadHold hold = ReadHold::None,
          quint64 inode = 1) {
    const int kept = hold == ReadHold::Shrunk ? 0 : hold == ReadHold::UnendedLastLine ? 2 : 3;
    return Poll{ReadFailure::None, size, modified, inode, unended, hold, kept};
}

constexpr bool Ended = false;
constexpr bool Unended = true;

struct PollsCase {
    const char* name;
    std::vector<Poll> polls;
};

void PrintTo(const PollsCase& c, std::ostream* os) {
    *os << c.name;
}

class PollsOfOneFile : public ::testing::TestWithParam<PollsCase> {};

// Polls at the board's own pace: each a full default poll period after the one before.
ReadStability::Clock PollPeriodsApart() {
    return [now = qint64{0}]() mutable { return now += 15000; };
}

TEST_P(PollsOfOneFile, HoldBackWhatAWriterMayNotHaveFinished) {
    ReadStability memory(PollPeriodsApart());
    const QStringList lines = {u"0\tМ21"_s, u"101\tМ21"_s, u"102\tМ21"_s};
    int n = 0;
    for (const Poll& poll : GetParam().polls) {
        SCOPED_TRACE(testing::Message() << "poll " << ++n);
        ResultsFileRead read;
        read.ok = poll.failure == ReadFailure::None;
        read.failure = poll.failure;
        // A failed read leaves nothing in the buffer.
        QByteArray bytes;
        if (read.ok) {
            bytes = lines.join(u'\n').toUtf8();
            if (!poll.unended)
                bytes += '\n';
            read.stamp = FileStamp{7, poll.inode, poll.size, poll.modified};
            read.lastLineUnended = poll.unended;
        }
        EXPECT_EQ(memory.judge(read, bytes), poll.hold);
        if (poll.hold != ReadHold::Shrunk) {
            EXPECT_EQ(DecodeResultsText(bytes), lines.first(read.ok ? poll.linesKept : 0));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    ReadStability, PollsOfOneFile,
    ::testing::Values(
        PollsCase{"StableFileKeepsItsLastLineWithoutABreak",
                  {file(30, 1, Unended, ReadHold::UnendedLastLine), file(30, 1, Unended)}},
        PollsCase{"EndedLastLineIsTakenAtOnce", {file(30, 1, Ended), file(40, 2, Ended)}},
        PollsCase{"HalfLineWaitsUntilAPollFindsTheFileUnchanged",
                  {file(30, 1, Ended), file(35, 2, Unended, ReadHold::UnendedLastLine),
                   file(38, 3, Unended, ReadHold::UnendedLastLine), file(38, 3, Unended)}},
        PollsCase{"NewTimeAtTheSameSizeIsAChange",
                  {file(30, 1, Unended, ReadHold::UnendedLastLine),
                   file(30, 2, Unended, ReadHold::UnendedLastLine), file(30, 2, Unended)}},
        PollsCase{"AnotherFileAtTheSameSizeAndTimeIsAChange",
                  {file(30, 1, Ended), file(30, 1, Unended, ReadHold::UnendedLastLine, 2)}},
        PollsCase{"ShrunkFileIsTakenWhenTheNextPollFindsTheSameSize",
                  {file(30, 1, Ended), file(12, 2, Ended, ReadHold::Shrunk), file(12, 3, Ended)}},
        PollsCase{"RewriteCaughtAtTwoLengthsIsHeldBothTimes",
                  {file(30, 1, Ended), file(0, 2, Ended, ReadHold::Shrunk),
                   file(20, 3, Ended, ReadHold::Shrunk), file(34, 4, Ended)}},
        PollsCase{"FileGrownBackPastTheShownSizeIsNotAShrink",
                  {file(30, 1, Ended), file(0, 2, Ended, ReadHold::Shrunk), file(31, 3, Ended)}},
        PollsCase{"ConfirmedShrinkBecomesTheNewMeasure",
                  {file(30, 1, Ended), file(12, 2, Ended, ReadHold::Shrunk), file(12, 2, Ended),
                   file(20, 3, Ended), file(10, 4, Ended, ReadHold::Shrunk)}},
        PollsCase{"ShrunkAndUnendedTakesTheFinishedLinesOnceConfirmed",
                  {file(30, 1, Ended), file(12, 2, Unended, ReadHold::Shrunk),
                   file(12, 3, Unended, ReadHold::UnendedLastLine), file(12, 3, Unended)}},
        PollsCase{"FailedPollLeavesNothingToCompareWith",
                  {file(30, 1, Unended, ReadHold::UnendedLastLine),
                   failed(ReadFailure::Busy, ReadHold::Locked),
                   file(30, 1, Unended, ReadHold::UnendedLastLine), file(30, 1, Unended)}},
        PollsCase{"ShrinkIsNotConfirmedAcrossAFailedPoll",
                  {file(30, 1, Ended), file(12, 2, Ended, ReadHold::Shrunk),
                   failed(ReadFailure::Missing), file(12, 2, Ended, ReadHold::Shrunk),
                   file(12, 2, Ended)}},
        PollsCase{"ChangeDuringTheReadIsHeldBack",
                  {file(30, 1, Ended), failed(ReadFailure::Changing, ReadHold::ChangedDuringRead),
                   file(30, 1, Unended, ReadHold::UnendedLastLine)}}),
    [](const ::testing::TestParamInfo<PollsCase>& info) { return std::string(info.param.name); });

// The unended last line is cut from the bytes after their last line break, whichever of CR LF,
// LF or CR it is; a byte-order mark stays, and a file of one unended line keeps no line.
struct CutCase {
    const char* name;
    QByteArray bytes;
    QByteArray kept;
};

void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.name;
}

class UnendedLastLineCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(UnendedLastLineCut, KeepsTheBytesUpToTheLastBreak) {
    ReadStability memory;
    ResultsFileRead read;
    read.ok = true;
    read.stamp = FileStamp{7, 1, GetParam().bytes.size(), 1};
    read.lastLineUnended = true;
    QByteArray bytes = GetParam().bytes;
    EXPECT_EQ(memory.judge(read, bytes), ReadHold::UnendedLastLine);
    EXPECT_EQ(bytes, GetParam().kept);
    EXPECT_FALSE(read.lastLineUnended);
}

// The same file read as the shown bytes followed by the rest, split anywhere (the shown bytes
// may end inside the last line, or inside the mark): the same bytes are kept.
TEST_P(UnendedLastLineCut, KeepsTheSameBytesOfAReadAfterTheShownOnes) {
    const QByteArray& whole = GetParam().bytes;
    for (qsizetype split = 1; split < whole.size(); ++split) {
        SCOPED_TRACE(testing::Message() << "shown bytes: " << split);
        ReadStability memory;
        ResultsFileRead read;
        read.ok = true;
        read.stamp = FileStamp{7, 1, whole.size(), 1};
        read.lastLineUnended = true;
        read.afterShown = true;
        const QByteArray shown = whole.first(split);
        QByteArray bytes = whole.sliced(split);
        EXPECT_EQ(memory.judge(read, bytes, shown), ReadHold::UnendedLastLine);
        EXPECT_EQ(read.afterShown ? shown + bytes : bytes, GetParam().kept);
        EXPECT_FALSE(read.lastLineUnended);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ReadStability, UnendedLastLineCut,
    ::testing::Values(CutCase{"AfterLf", "101\tМ21\n102\tМ2", "101\tМ21\n"},
                      CutCase{"AfterCrLf", "101\tМ21\r\n102\tМ2", "101\tМ21\r\n"},
                      CutCase{"AfterCr", "101\tМ21\r102\tМ2", "101\tМ21\r"},
                      CutCase{"AfterACrThatFollowsTheLastLf", "101\n102\r103", "101\n102\r"},
                      CutCase{"AfterAnLfThatFollowsTheLastCr", "101\r102\n103", "101\r102\n"},
                      CutCase{"OneLineKeepsNothing", "101\tМ2", ""},
                      CutCase{"OneLineAfterAByteOrderMarkKeepsTheMark",
                              "\xEF\xBB\xBF"
                              "101",
                              "\xEF\xBB\xBF"},
                      CutCase{"ByteOrderMarkBeforeLines",
                              "\xEF\xBB\xBF"
                              "101\n102",
                              "\xEF\xBB\xBF"
                              "101\n"}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// A writer held up by a busy machine leaves the file standing still for a poll or two in the
// middle of its work: what it left is taken only once the file has stood still for the settle
// time, however many polls found it so.
struct SettleCase {
    const char* name;
    // When each poll reads (ms), all of one unchanged file whose last line has no break or
    // that is smaller than the board's data, and whether that poll takes it.
    std::vector<std::pair<qint64, bool>> polls;
    bool shrunk = false;
};

void PrintTo(const SettleCase& c, std::ostream* os) {
    *os << c.name;
}

class SettleTime : public ::testing::TestWithParam<SettleCase> {};

TEST_P(SettleTime, PassesBeforeAStillFileIsTaken) {
    qint64 now = 0;
    ReadStability memory([&now] { return now; });
    const QByteArray whole = "101\tМ21\n102\tМ21\n103\tМ21\n";
    if (GetParam().shrunk) {
        // The board first takes a longer file.
        ResultsFileRead read;
        read.ok = true;
        read.stamp = FileStamp{7, 1, whole.size() + 100, 1};
        QByteArray bytes = whole;
        ASSERT_EQ(memory.judge(read, bytes), ReadHold::None);
    }
    int n = 0;
    for (const auto& [at, taken] : GetParam().polls) {
        SCOPED_TRACE(testing::Message() << "poll " << ++n << " at " << at << " ms");
        now = at;
        ResultsFileRead read;
        read.ok = true;
        QByteArray bytes = GetParam().shrunk ? whole : whole.chopped(1);
        read.stamp = FileStamp{7, 1, bytes.size(), 2};
        read.lastLineUnended = !GetParam().shrunk;
        const ReadHold hold = memory.judge(read, bytes);
        EXPECT_EQ(hold == ReadHold::None, taken);
        EXPECT_EQ(hold, taken               ? ReadHold::None
                        : GetParam().shrunk ? ReadHold::Shrunk
                                            : ReadHold::UnendedLastLine);
    }
}

const qint64 Settle = ReadStability::SettleMs;

INSTANTIATE_TEST_SUITE_P(
    ReadStability, SettleTime,
    ::testing::Values(SettleCase{"UnendedLineStillForAPollAtTheBoardsPaceIsTaken",
                                 {{0, false}, {15000, true}}},
                      SettleCase{"UnendedLineStillForManyQuickPollsWaitsForTheSettleTime",
                                 {{0, false}, {100, false}, {Settle - 1, false}, {Settle, true}}},
                      SettleCase{"UnendedLineFoundOnceAfterTheSettleTimeStillNeedsASecondPoll",
                                 {{Settle * 5, false}, {Settle * 6, true}}},
                      SettleCase{"ShrunkFileStillForQuickPollsWaitsForTheSettleTime",
                                 {{0, false}, {100, false}, {Settle - 1, false}, {Settle, true}},
                                 true},
                      SettleCase{"ShrunkFileStillForAPollAtTheBoardsPaceIsTaken",
                                 {{0, false}, {15000, true}},
                                 true}),
    [](const ::testing::TestParamInfo<SettleCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// A file found smaller than the board's data, one poll after another, at the board's pace: what
// each read holds, and whether that poll takes it. The board first takes the good file.
struct ShrunkCase {
    const char* name;
    std::vector<std::pair<std::optional<QByteArray>, bool>> polls; // none: the read failed
    qint64 msApart = 15000;
    QByteArray shown = {}; // what the board shows first; the three lines below when empty
};

void PrintTo(const ShrunkCase& c, std::ostream* os) {
    *os << c.name;
}

const QByteArray Shown = "0\tМ21\n101\tМ21\t00:45:10\t1\tИванов\n102\tМ21\t00:46:00\t1\tПетров\n";
// A longer evening of the same event, and where each of its lines ends.
const QByteArray Evening = Shown +
                           "103\tМ21\t00:47:00\t1\tСидоров\n104\tМ21\t00:48:00\t1\tОрлов\n" +
                           "105\tМ21\t00:49:00\t1\tЗайцев\n106\tМ21\t00:50:00\t1\tВолков\n";
QByteArray EveningLines(int n) {
    qsizetype end = 0;
    for (int i = 0; i < n; ++i)
        end = Evening.indexOf('\n', end) + 1;
    return Evening.first(end);
}

class ShrunkAndGrowing : public ::testing::TestWithParam<ShrunkCase> {};

TEST_P(ShrunkAndGrowing, IsTakenOnlyOnceItHasGrownFromItsStartAtEnoughPolls) {
    ReadStability memory(
        [now = qint64{0}, step = GetParam().msApart]() mutable { return now += step; });
    const QByteArray& good = GetParam().shown.isEmpty() ? Shown : GetParam().shown;
    ResultsFileRead first;
    first.ok = true;
    first.stamp = FileStamp{7, 1, good.size(), 1};
    QByteArray bytes = good;
    ASSERT_EQ(memory.judge(first, bytes), ReadHold::None);
    qint64 modified = 1;
    int n = 0;
    for (const auto& [text, taken] : GetParam().polls) {
        SCOPED_TRACE(testing::Message() << "poll " << ++n);
        ResultsFileRead read;
        read.ok = text.has_value();
        read.failure = read.ok ? ReadFailure::None : ReadFailure::Missing;
        bytes = text.value_or(QByteArray());
        read.stamp = FileStamp{7, 1, bytes.size(), ++modified};
        read.lastLineUnended = EndsMidLine(bytes);
        // As the confirming read tells it.
        read.startOfShown = read.ok && bytes.size() < good.size() && good.startsWith(bytes);
        const ReadHold hold = memory.judge(read, bytes);
        if (read.ok) {
            // Taken, an unended last line is cut as ever.
            EXPECT_EQ(hold == ReadHold::Shrunk, !taken) << int(hold);
        }
    }
}

using writer_versions::Anew;
using writer_versions::AnewOne;
using writer_versions::AnewTwo;
const QByteArray AnewThree = AnewTwo + "203\tЖ21\t3\n";

INSTANTIATE_TEST_SUITE_P(
    ReadStability, ShrunkAndGrowing,
    ::testing::Values(
        ShrunkCase{"GrowingFromItsStartIsTakenAtTheThirdPoll",
                   {{Anew, false}, {AnewOne, false}, {AnewTwo, true}}},
        ShrunkCase{"GrowingInTheMiddleOfALineCountsAsGrowing",
                   {{Anew, false}, {AnewOne + "20", false}, {AnewTwo + "203\tЖ", true}}},
        // Another start at the second poll: a rewrite caught twice, counted afresh.
        ShrunkCase{"ReadThatDoesNotBeginWithTheOneBeforeStartsTheCountAgain",
                   {{Anew, false},
                    {"0\tМ21\n101\tМ21\n", false},
                    {AnewOne, false},
                    {AnewTwo, false},
                    {AnewThree, true}}},
        // Quick polls, one finding the file as the one before (too soon to count as still).
        ShrunkCase{"PollThatFindsItUnchangedNeitherCountsNorBreaksTheRun",
                   {{Anew, false}, {AnewOne, false}, {AnewOne, false}, {AnewTwo, true}},
                   100},
        ShrunkCase{"FailedPollStartsTheCountAgain",
                   {{Anew, false},
                    {AnewOne, false},
                    {std::nullopt, false},
                    {AnewTwo, false},
                    {AnewThree, false},
                    {AnewThree + "204\tЖ21\n", true}}},
        // The board's own file cut and written again from the top by a writer the machine
        // holds up: growing at every quick poll, but for less than the settle time.
        ShrunkCase{"TheShownFileWrittenAgainIsNotTakenWhileItGrowsWithinTheSettleTime",
                   {{Shown.first(20), false},
                    {Shown.first(40), false},
                    {Shown.first(60), false},
                    {Shown.first(70), false}},
                   100},
        // The timing program restarted its export of the same event: the new file begins as
        // the board's did, and grows by whole lines at the board's quickest pace.
        ShrunkCase{"TheSameEventExportedAgainIsTakenAtTheThirdPoll",
                   {{EveningLines(1), false}, {EveningLines(3), false}, {EveningLines(4), true}},
                   1000,
                   Evening},
        ShrunkCase{"TheSameEventExportedAgainAtQuickPollsIsTakenOnceTheSettleTimeHasPassed",
                   {{EveningLines(1), false},
                    {EveningLines(2), false},
                    {EveningLines(2), false},
                    {EveningLines(3), false},
                    {EveningLines(4), true}},
                   500,
                   Evening},
        // Cut short again in the middle of it: a new run, which waits its own settle time.
        ShrunkCase{"TheSameEventCutAgainWaitsForItsOwnSettleTime",
                   {{EveningLines(1), false},
                    {EveningLines(2), false},
                    {EveningLines(1), false},
                    {EveningLines(2), false},
                    {EveningLines(3), false},
                    {EveningLines(4), false},
                    {EveningLines(5), true}},
                   500,
                   Evening},
        // Nothing whole to show yet: the board keeps its data.
        ShrunkCase{"GrowingWithoutALineBreakIsHeld",
                   {{"0", false}, {"0\tЖ", false}, {"0\tЖ2", false}, {"0\tЖ21", false}}}),
    [](const ::testing::TestParamInfo<ShrunkCase>& info) { return std::string(info.param.name); });

} // namespace
