// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/ReadStability.h"
#include "results/ResultsFile.h"
#include "results/ResultsLoader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

#include "support/QtPrinting.h"
#include "support/WriterVersions.h"

// A read of a changed file looks at it again a moment later, and a test is the writer during
// that moment: each wait of the read lets the next step of the case happen to the real file.

namespace confirmed_read {

using writer_versions::Anew;
using writer_versions::AnewOne;
using writer_versions::Corrected;
using writer_versions::Good;
using writer_versions::Sorted;

const QByteArray Line103 = "103\tМ21\t00:50:00\t1\tСидоров\n";
const QByteArray Line104 = "104\tМ21\t00:51:00\t1\tКозлов\n";

// What the file holds at each wait of the read; none: it is gone.
using Step = std::optional<QByteArray>;

struct ConfirmCase {
    const char* name;
    std::optional<QByteArray> shown;
    QByteArray file;          // when the read begins
    std::vector<Step> writer; // at the first wait, the second, ...
    ReadFailure failure = ReadFailure::None;
    QByteArray taken;
    int looks = 1;
    // Taken as the shown bytes followed by the read's: those were compared, not copied.
    bool afterShown = false;
};

void PrintTo(const ConfirmCase& c, std::ostream* os) {
    *os << c.name;
}

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class ConfirmedRead : public ::testing::TestWithParam<ConfirmCase> {};

TEST_P(ConfirmedRead, TakesOnlyWhatTwoLooksAgreeOn) {
    const ConfirmCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("results.vkd"));
    write(path, c.file);

    ReadConfirmation confirmation;
    confirmation.shown = c.shown;
    size_t waits = 0;
    confirmation.pause = [&](int look) {
        EXPECT_EQ(look, int(waits) + 2);
        if (waits < c.writer.size()) {
            if (const Step& step = c.writer[waits])
                write(path, *step);
            else
                EXPECT_TRUE(QFile::remove(path));
        }
        ++waits;
    };
    confirmation.shownVersion = 7;
    QByteArray bytes;
    const ResultsFileRead read = ReadConfirmedResultsBytes(path, bytes, confirmation);
    EXPECT_EQ(read.failure, c.failure);
    EXPECT_EQ(read.ok, c.failure == ReadFailure::None);
    EXPECT_EQ(read.afterShown, c.afterShown);
    const QByteArray taken = read.afterShown ? *c.shown + bytes : bytes;
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(read.looks, c.looks);
    EXPECT_EQ(int(waits), c.looks - 1);
    if (read.ok) {
        EXPECT_EQ(read.stamp.size, taken.size());
        EXPECT_EQ(read.lastLineUnended, EndsMidLine(taken));
    }
    if (read.afterShown) {
        EXPECT_EQ(read.shownVersion, 7u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ReadStability, ConfirmedRead,
    ::testing::Values(
        ConfirmCase{"ShownBytesAreReadOnce", Good, Good, {}, {}, Good, 1, true},
        ConfirmCase{"ChangedFileThatStaysIsTakenAtTheSecondLook",
                    Good,
                    Good + Line103,
                    {},
                    {},
                    Good + Line103,
                    2,
                    true},
        ConfirmCase{"FirstLoadLooksTwiceToo", QByteArray(), Good, {}, {}, Good, 2},
        // The last line is the shown bytes' own when nothing follows them.
        ConfirmCase{"ShownBytesEndingMidLineAreTheFile",
                    Good + Line103.first(7),
                    Good + Line103.first(7),
                    {},
                    {},
                    Good + Line103.first(7),
                    1,
                    true},
        // A byte-order mark is a character, not a mark, after the shown bytes.
        ConfirmCase{"MarkAfterTheShownBytesIsAnUnendedLine",
                    Good,
                    Good + "\xEF\xBB\xBF",
                    {},
                    {},
                    Good + "\xEF\xBB\xBF",
                    2,
                    true},
        // Its new start over its old rest: the second look finds it finished, the third agrees.
        ConfirmCase{"RewriteInPlaceFinishedDuringTheWait",
                    Good,
                    Corrected.first(20) + Good.sliced(20),
                    {Corrected},
                    {},
                    Corrected,
                    3},
        // The first look is the shown file and more: its start is finished, its last line is
        // left for the caller to cut.
        ConfirmCase{"AppendsGoingOnTakeTheFirstLook",
                    Good,
                    Good + Line103 + Line104.first(7),
                    {Good + Line103 + Line104},
                    {},
                    Good + Line103 + Line104.first(7),
                    2,
                    true},
        ConfirmCase{"FirstLoadOfAGrowingFileTakesTheFirstLook",
                    QByteArray(),
                    Good.first(40),
                    {Good},
                    {},
                    Good.first(40),
                    2},
        // Past the old length but not the shown file followed by more: 102 is still to come.
        ConfirmCase{"RewriteFromTheTopGrowingPastTheShownWaitsForTwoLooksToAgree",
                    Good,
                    Sorted.first(Good.size() + 5),
                    {Sorted},
                    {},
                    Sorted,
                    3},
        ConfirmCase{
            "SmallerFileGrowingFromItsStartTakesTheFirstLook", Good, Anew, {AnewOne}, {}, Anew, 2},
        // A cut file caught mid-rewrite, then written past the shown size: looked at again.
        ConfirmCase{"SmallerFileThatGrowsPastTheShownWaitsForTwoLooksToAgree",
                    Good,
                    Good.first(20),
                    {Good + Line103},
                    {},
                    Good + Line103,
                    3},
        // Without the shown bytes nothing tells a rewrite from appends.
        ConfirmCase{"GrowingFileWithoutShownBytesWaitsForTwoLooksToAgree",
                    std::nullopt,
                    Good,
                    {Good + Line103},
                    {},
                    Good + Line103,
                    3},
        // Rewritten from the top during the wait: the second look, read only past the shown
        // bytes, finds the rest changed, and the next pair starts from a read of the whole.
        ConfirmCase{"RewriteFromTheTopAfterAnAppendingLookIsReadWholeAgain",
                    Good,
                    Good + Line103,
                    {Sorted + Line104},
                    {},
                    Sorted + Line104,
                    3},
        // A look that found the shown bytes and nothing after them vouches for nothing.
        ConfirmCase{"LookBackAtTheShownBytesIsComparedWhole",
                    Good,
                    Corrected,
                    {Good, Corrected},
                    {},
                    Corrected,
                    4},
        ConfirmCase{"WriterThatNeverStopsIsHeldBack",
                    Good,
                    Corrected,
                    {Sorted, Corrected, Sorted, Corrected},
                    ReadFailure::Changing,
                    {},
                    MaxConfirmLooks},
        ConfirmCase{"FileGoneAtTheSecondLookIsMissing",
                    Good,
                    Good + Line103,
                    {std::nullopt},
                    ReadFailure::Missing,
                    {},
                    2}),
    [](const ::testing::TestParamInfo<ConfirmCase>& info) { return std::string(info.param.name); });

// A file whose bytes the caller does not keep (a result list) is looked at once when its stamp is
// the previous poll's.
TEST(ConfirmedReadOfAFileNotKept, LooksOnceAtThePreviousPollsStamp) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("results.xml"));
    write(path, Good);
    ReadConfirmation confirmation;
    confirmation.previous = StampOfPath(path);
    int waits = 0;
    confirmation.pause = [&waits](int) { ++waits; };
    QByteArray bytes;
    EXPECT_EQ(ReadConfirmedResultsBytes(path, bytes, confirmation).looks, 1);
    write(path, Good + Line103);
    EXPECT_EQ(ReadConfirmedResultsBytes(path, bytes, confirmation).looks, 2);
    EXPECT_EQ(bytes, Good + Line103);
    EXPECT_EQ(waits, 1);
}

// A file being opened is shown after one look; the read after it confirms the file as if
// nothing were shown, and only a good confirming read makes the lines fit for a board.
struct OpeningCase {
    const char* name;
    Step atConfirmation; // what the file holds when the confirming read begins
    int looks;           // of the confirming read
    bool confirmed;
};

void PrintTo(const OpeningCase& c, std::ostream* os) {
    *os << c.name;
}

class FirstLookAtOpening : public ::testing::TestWithParam<OpeningCase> {};

QStringList linesOf(const QByteArray& bytes) {
    ResultsLoader loader;
    loader.loadBytes(bytes, 0);
    return loader.results().lines();
}

TEST_P(FirstLookAtOpening, IsTakenAtOnceAndConfirmedByTheNextRead) {
    const OpeningCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("results.vkd"));
    // Caught rewriting in place: the corrected start, the old end.
    ASSERT_EQ(Corrected.size(), Good.size());
    const QByteArray torn = Corrected.first(20) + Good.sliced(20);
    write(path, torn);
    int waits = 0;
    ReadStability memory({}, [&waits](int) { ++waits; });
    ResultsLoader loader;

    ReadConfirmation opening = loader.readConfirmation(memory);
    opening.firstLookWillDo = true;
    QByteArray bytes = loader.takeReadBuffer();
    ResultsFileRead read = ReadConfirmedResultsBytes(path, bytes, opening);
    EXPECT_EQ(read.looks, 1);
    EXPECT_EQ(waits, 0);
    EXPECT_TRUE(read.unconfirmed);
    ASSERT_TRUE(LoadPolledRead(loader, read, bytes, 0, memory).report.fileRead);
    EXPECT_TRUE(loader.unconfirmed());
    EXPECT_EQ(loader.results().lines(), linesOf(torn));

    if (c.atConfirmation)
        write(path, *c.atConfirmation);
    else
        ASSERT_TRUE(QFile::remove(path));
    const ReadConfirmation next = loader.readConfirmation(memory);
    EXPECT_EQ(next.shown, QByteArray());
    EXPECT_FALSE(next.firstLookWillDo);
    bytes = loader.takeReadBuffer();
    read = ReadConfirmedResultsBytes(path, bytes, next);
    EXPECT_EQ(read.looks, c.looks);
    EXPECT_FALSE(read.unconfirmed);
    EXPECT_EQ(LoadPolledRead(loader, read, bytes, 0, memory).report.fileRead, c.confirmed);
    EXPECT_EQ(loader.unconfirmed(), !c.confirmed);
    EXPECT_EQ(loader.results().lines(), linesOf(c.confirmed ? *c.atConfirmation : torn));
}

INSTANTIATE_TEST_SUITE_P(
    ReadStability, FirstLookAtOpening,
    ::testing::Values(OpeningCase{"TornLookReplacedByTheFinishedFile", Corrected, 2, true},
                      // Unchanged, it still needs its second look.
                      OpeningCase{"UnchangedFileIsLookedAtTwice",
                                  Corrected.first(20) + Good.sliced(20), 2, true},
                      OpeningCase{"FileGrownSinceIsTakenWhole", Corrected + Line103, 2, true},
                      OpeningCase{"FailedConfirmationLeavesItUnconfirmed", std::nullopt, 1, false}),
    [](const ::testing::TestParamInfo<OpeningCase>& info) { return std::string(info.param.name); });

} // namespace confirmed_read
