// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/ResultsSnapshot.h"
#include "results/DelimitedText.h"
#include "results/ResultsLoader.h"
#include "settings/logic/ApplyLoad.h"
#include "settings/logic/FieldGridModel.h"
#include "settings/logic/GroupListModel.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <gtest/gtest.h>

#include "support/QtPrinting.h"
#include "support/SameLoad.h"
#include <algorithm>
#include <random>

using namespace Qt::StringLiterals;

namespace {

// What a load keeps of a file, worked out the plain way: the whole text decoded, cut into
// lines, and read from the last line to the first with every field split anew.
struct Expected {
    QStringList resultLines;
    QStringList groupLineNames;
    QStringList resultGroupNames;
    int occurringFields = 0;
    std::vector<int> widestFields;
};

QStringList decodedLines(const QByteArray& bytes) {
    QByteArrayView text(bytes);
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    const QString whole = decoder.decode(text);
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (whole[i] != u'\n' && whole[i] != u'\r')
            continue;
        lines.append(whole.mid(start, i - start));
        if (whole[i] == u'\r' && i + 1 < whole.size() && whole[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < whole.size())
        lines.append(whole.mid(start));
    return lines;
}

Expected expectedLoad(const QByteArray& bytes) {
    Expected e;
    const QStringList lines = decodedLines(bytes);
    QSet<QString> keys;
    QSet<QString> groupLines;
    QSet<QString> resultGroups;
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QStringList fields = SplitDelimited(lines[i], FieldDelimiter);
        if (fields.isEmpty())
            continue;
        if (fields[0] == u"0"_s) {
            if (fields.size() >= 2 && fields[1] != u"Settings"_s &&
                !groupLines.contains(fields[1])) {
                groupLines.insert(fields[1]);
                e.groupLineNames.append(fields[1]);
            }
            continue;
        }
        const int display = int(std::clamp<qsizetype>(fields.size() - 4, 0, MaxFieldCount));
        e.occurringFields = std::max(e.occurringFields, display);
        if (keys.contains(fields[0]))
            continue;
        keys.insert(fields[0]);
        e.resultLines.append(lines[i]);
        if (fields.size() >= 2 && !resultGroups.contains(fields[1])) {
            resultGroups.insert(fields[1]);
            e.resultGroupNames.append(fields[1]);
        }
        if (e.widestFields.size() < size_t(display))
            e.widestFields.resize(size_t(display), 0);
        for (int d = 0; d < display; ++d)
            e.widestFields[size_t(d)] =
                std::max(e.widestFields[size_t(d)], int(fields[d + 4].size()));
    }
    return e;
}

// Random files of few keys and groups, so that lines replace each other, written with every
// kind of line break, quoted fields, NULs, invalid bytes and characters beyond the BMP.
QByteArray randomFile(std::mt19937& random) {
    const std::vector<QByteArray> keys = {"1",     "2", "\"2\"", "\xFF",  "\xFE", "2\"",
                                          "k\xD0", "",  "0",     "\"0\"", "3",    "3\"\""};
    const std::vector<QByteArray> groups = {"М21",      "м21",   "\"М21\"", "",    "М\"21\"",
                                            "Settings", "Ж\xC3", "Ж\xC4",   "A\tB"};
    const std::vector<QByteArray> bits = {"a",
                                          "Иванов",
                                          "\t",
                                          "\"",
                                          "\"\"",
                                          "\xF0\x9F\x98\x80",
                                          "^",
                                          " ",
                                          ",",
                                          "\xEE\x80\x80",
                                          QByteArray("\0", 1),
                                          "\xC0",
                                          "12:00"};
    const std::vector<QByteArray> breaks = {"\n", "\r\n", "\r", "\n\n"};
    QByteArray file;
    if (random() % 8 == 0)
        file += "\xEF\xBB\xBF";
    const int lines = int(random() % 12);
    for (int l = 0; l < lines; ++l) {
        file += keys[random() % keys.size()];
        if (random() % 6 != 0) {
            file += '\t';
            file += groups[random() % groups.size()];
        }
        for (int f = int(random() % 8); f > 0; --f) {
            file += '\t';
            for (int b = int(random() % 4); b > 0; --b)
                file += bits[random() % bits.size()];
        }
        if (l + 1 < lines || random() % 2)
            file += breaks[random() % breaks.size()];
    }
    return file;
}

// Loads the file and checks every line, field, group and width against the plain way.
void expectLoadAsSplitAnew(ResultsLoader& loader, const QByteArray& file) {
    const Expected expected = expectedLoad(file);
    const LoadReport report = loader.loadBytes(file, 0);
    const ResultsSnapshot& results = loader.results();

    ASSERT_EQ(results.lines(), expected.resultLines);
    EXPECT_EQ(report.groupLineNames, expected.groupLineNames);
    EXPECT_EQ(report.resultGroupNames, expected.resultGroupNames);
    EXPECT_EQ(report.occurringFields, expected.occurringFields);
    EXPECT_EQ(report.widestFields, expected.widestFields);
    for (qsizetype i = 0; i < results.lineCount(); ++i) {
        const QStringList fields = SplitDelimited(expected.resultLines[i], FieldDelimiter);
        ASSERT_EQ(results.fieldCount(i), fields.size()) << "line " << i;
        for (qsizetype f = 0; f < fields.size(); ++f)
            EXPECT_EQ(results.fieldText(i, f), fields[f]) << "line " << i << " field " << f;
        EXPECT_EQ(results.fieldText(i, fields.size()), QString());
        const QString group = fields.size() >= 2 ? fields[1] : QString();
        EXPECT_EQ(results.groupName(results.groupOf(i)), group);
        EXPECT_EQ(results.takesPlace(i), fields.size() >= 4 && fields[3] == u"1"_s);
        const auto same = results.linesOfGroup(results.findGroup(group));
        EXPECT_NE(std::find(same.begin(), same.end(), quint32(i)), same.end());
    }
}

TEST(ResultsSnapshot, LoadKeepsWhatSplittingEveryLineAnewKeeps) {
    std::mt19937 random(20260221);
    ResultsLoader loader;
    for (int round = 0; round < 3000; ++round) {
        const QByteArray file = randomFile(random);
        SCOPED_TRACE(file.toHex(' ').toStdString());
        expectLoadAsSplitAnew(loader, file);
    }
}

// Lines that are hard to cut, each with its own key, joined by every kind of line break, and
// repeated until the file is read in many stretches, so that the cut between two stretches
// falls at every kind of place: next to a CR of a CR LF, inside a quoted field, at a line longer
// than a stretch, at a line longer than 64 KiB.
TEST(ResultsSnapshot, TrickyLinesLoadAsSplitAnewWhereverTheReadIsCut) {
    const QByteArray longField(70000, 'x');
    QByteArray longTabs;
    for (int i = 0; i < 40000; ++i)
        longTabs += "a\t";
    // The rest of a line whose whole is `size` bytes long, its last field past 60 KiB.
    auto tailOfLine = [](int size) {
        return "\tM21\t9\t1\t" + QByteArray(size - 52, 'y') + '\t' + QByteArray(39, 'z');
    };
    const std::vector<QByteArray> longTails = {
        tailOfLine(65000),          tailOfLine(0xFFFF),
        tailOfLine(0x10000),        "\tM21\t5\t1\t" + longField + "\tend",
        "\tW21\t6\t1\t" + longTabs,
    };
    static constexpr char withNul[] = "\tM21\t3\t1\tbefore\0after\tgone";
    const std::vector<QByteArray> tails = {
        "\tM21\t10\t1\tИванов\tКлуб",
        "\tM21\t\"1\t0\"\t1\t\"Клуб \"\"Вымпел\"\"\"\t\"\"",
        "\t\"M\"\"21\"\t\t\"1\"",
        QByteArray(withNul, sizeof withNul - 1),
        "\tM21\t4\t1\t\t\t\t\t",
        "\t\xD0\t\xFF\xFE\t1\t\xC3\x28\t\xF0\x9F\x98\x80",
        "\tW21\t\"unclosed\t7",
        "\tW21\t8\t1\t\"a\"b\tc",
        // Quotes inside a field are characters like any other.
        "\tM\"21\"\t9\"\t1\tКО \"Случь 2\"\tx\"y\"\"z\t\"",
        "\t",
        "",
    };
    const std::vector<QByteArray> breaks = {"\n", "\r\n", "\r", "\n\n", "\r\r\n"};
    ResultsLoader loader;
    for (size_t shift = 0; shift < breaks.size(); ++shift) {
        QByteArray file;
        for (int line = 0; file.size() < 1000000; ++line) {
            // Keys repeat, so that later lines replace earlier ones across stretches.
            file += QByteArray::number(line % 700).rightJustified(3, '0');
            file += line % 397 == 0 ? longTails[size_t(line / 397) % longTails.size()]
                                    : tails[size_t(line) % tails.size()];
            file += breaks[(size_t(line) + shift) % breaks.size()];
        }
        // The last line without a break, in one round.
        if (shift == 1)
            file.chop(1);
        SCOPED_TRACE(shift);
        expectLoadAsSplitAnew(loader, file);
    }
}

// A file's lines and, for each group spelling, the keys of its lines newest first.
struct GroupCase {
    const char* name;
    QByteArray file;
    QString group;
    QStringList keys;
};

void PrintTo(const GroupCase& c, std::ostream* os) {
    *os << c.name;
}

class LinesOfGroup : public ::testing::TestWithParam<GroupCase> {};

TEST_P(LinesOfGroup, AreTheLinesOfThatExactSpellingNewestFirst) {
    ResultsLoader loader;
    loader.loadBytes(GetParam().file, 0);
    const ResultsSnapshot& results = loader.results();
    QStringList keys;
    for (const quint32 line : results.linesOfGroup(results.findGroup(GetParam().group)))
        keys.append(results.fieldText(line, 0));
    EXPECT_EQ(keys, GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(
    ResultsSnapshot, LinesOfGroup,
    ::testing::Values(
        GroupCase{
            "SpellingIsExact", "1\tМ21\n2\tм21\n3\tМ21\n4\tМ21 \n", u"М21"_s, {u"3"_s, u"1"_s}},
        GroupCase{"ReplacedLinesLeaveTheirGroup", "1\tМ21\n2\tМ21\n1\tЖ21\n", u"М21"_s, {u"2"_s}},
        GroupCase{
            "QuotedSpellingIsTheSameGroup", "1\t\"М21\"\n2\tМ21\n", u"М21"_s, {u"2"_s, u"1"_s}},
        // Both broken characters decode to U+FFFD: one group, as they read.
        GroupCase{"BrokenCharactersThatReadAlikeAreOneGroup",
                  "1\tЖ\xC3\n2\tЖ\xC4\n",
                  u"Ж"_s + QChar(0xFFFD),
                  {u"2"_s, u"1"_s}},
        GroupCase{"LineWithoutAGroupFieldIsInTheEmptyGroup",
                  "1\n2\t\n3\tА\n",
                  QString(),
                  {u"2"_s, u"1"_s}},
        GroupCase{"NoLineNoGroup", "1\tМ21\n", u"Ж21"_s, {}},
        GroupCase{"GroupLinesBringNoLines", "0\tЖ21\n1\tМ21\n", u"Ж21"_s, {}}),
    [](const ::testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.name); });

TEST(ResultsSnapshot, BrokenCharactersThatReadAlikeAreOneKey) {
    ResultsLoader loader;
    loader.loadBytes("\xFF\tА\t1\t1\told\n\xFE\tА\t1\t1\tnew\n", 0);
    ASSERT_EQ(loader.results().lineCount(), 1);
    EXPECT_EQ(loader.results().fieldText(0, 4), u"new"_s);
}

TEST(ResultsSnapshot, LinesLongerThanAShortOffsetReachKeepTheirFields) {
    const QByteArray longField(70000, 'x');
    ResultsLoader loader;
    loader.loadBytes("1\tА\t1\t1\t" + longField + "\t\"a\"\"b\"\tend\n2\tБ\t2\t1\tshort\n", 0);
    const ResultsSnapshot& results = loader.results();
    ASSERT_EQ(results.lineCount(), 2);
    EXPECT_EQ(results.fieldText(0, 4), u"short"_s);
    EXPECT_EQ(results.field(1, 4), QByteArrayView(longField));
    EXPECT_EQ(results.fieldText(1, 5), u"a\"b"_s);
    EXPECT_EQ(results.fieldText(1, 6), u"end"_s);
    EXPECT_EQ(results.groupName(results.groupOf(1)), u"А"_s);
}

TEST(ResultsSnapshot, ASnapshotKeptByItsHolderOutlivesTheNextLoad) {
    ResultsLoader loader;
    loader.loadBytes("1\tА\t1\t1\tfirst\n", 0);
    const std::shared_ptr<const ResultsSnapshot> kept = loader.share();
    loader.loadBytes("2\tБ\t1\t1\tsecond\n3\tБ\t1\t1\tthird\n", 0);
    EXPECT_EQ(kept->lines(), QStringList{u"1\tА\t1\t1\tfirst"_s});
    EXPECT_EQ(loader.results().lineCount(), 2);
}

TEST(ResultsSnapshot, ManyKeysGrowTheKeyTableWithoutLosingOne) {
    // Far more lines than the table first holds; line 10 n + 9 writes the key of 10 n again.
    QByteArray file;
    for (int i = 0; i < 20000; ++i)
        file += 'k' + QByteArray::number(i % 10 == 9 ? i - 9 : i) + "\tА\t" +
                QByteArray::number(i) + "\t1\n";
    ResultsLoader loader;
    for (int load = 0; load < 2; ++load) {
        EXPECT_EQ(loader.loadBytes(file, 0).resultLineCount, 18000);
        const ResultsSnapshot& results = loader.results();
        EXPECT_EQ(results.line(0), u"k19990\tА\t19999\t1"_s);
        EXPECT_EQ(results.line(results.lineCount() - 1), u"k1\tА\t1\t1"_s);
    }
}

// The group list and the grid as a run of loads leaves them.
struct Models {
    GroupListModel groups;
    FieldGridModel grid;
    bool first = true;

    void apply(const LoadReport& report) {
        ApplyLoad(report, first, groups, grid);
        first = false;
    }
    QStringList cells() const {
        QStringList all;
        for (int i = 0; i < groups.count(); ++i)
            all.append(groups.name(i));
        for (int r = 0; r < grid.gridRowCount(); ++r)
            for (int c = 0; c < FieldGridModel::ColumnCount; ++c)
                all.append(grid.cell(c, r));
        return all;
    }
};

// How the polled loader is given each step: the bytes, or a poll's read of them.
enum class Given { Bytes, Reads };

// Loads `steps` in turn with one loader, as polls of a growing file do, and expects each load
// to be what a fresh loader makes of the same bytes, and, with `models`, the group list and
// grid to come out as loads of the whole leave them. Returns how often lines were appended.
int expectEachLoadAsWhole(const std::vector<QByteArray>& steps, int firstMeasured = 0,
                          bool models = false, Given given = Given::Bytes) {
    ResultsLoader polled;
    Models polledModels;
    Models wholeModels;
    int appended = 0;
    for (size_t s = 0; s < steps.size(); ++s) {
        const int measured =
            models ? FirstMeasuredField(polledModels.first, polledModels.grid) : firstMeasured;
        const LoadReport report = given == Given::Reads
                                      ? LoadAsPolledRead(polled, steps[s], measured)
                                      : polled.loadBytes(steps[s], measured);
        appended += polled.lastPath() == ResultsLoader::Path::Appended;
        ResultsLoader whole;
        const LoadReport wholeReport = whole.loadBytes(
            steps[s],
            models ? FirstMeasuredField(wholeModels.first, wholeModels.grid) : firstMeasured);
        const std::string difference =
            LoadDifference(polled.results(), report, whole.results(), wholeReport);
        EXPECT_EQ(difference, "") << "at load " << s;
        if (!difference.empty())
            break;
        if (models) {
            polledModels.apply(report);
            wholeModels.apply(wholeReport);
            EXPECT_EQ(polledModels.cells(), wholeModels.cells()) << "at load " << s;
        }
    }
    return appended;
}

// Every random file, cut at every byte: the first part loaded, then the whole.
TEST(ResultsSnapshot, AFileLoadedAfterAnyPartOfItIsAsLoadedWhole) {
    std::mt19937 random(20261216);
    int appended = 0;
    for (int round = 0; round < 600; ++round) {
        const QByteArray file = randomFile(random);
        SCOPED_TRACE(file.toHex(' ').toStdString());
        // Half the rounds as the reads of polls hand the bytes over.
        const Given given = round % 2 ? Given::Reads : Given::Bytes;
        for (qsizetype cut = 0; cut <= file.size(); ++cut)
            appended +=
                expectEachLoadAsWhole({file.first(cut), file}, int(random() % 3), false, given);
    }
    // Most cuts end a line: the appending path is what was tested.
    EXPECT_GT(appended, 1000);
}

// A file grown line by line, then by several lines at a time, every load derived from the one
// before: lines replaced, groups met anew and left without lines, keys held by line number.
TEST(ResultsSnapshot, AFileGrownPollByPollLoadsAsWholeAtEveryPoll) {
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        QByteArray file;
        std::vector<QByteArray> steps;
        for (int poll = 0; poll < 6; ++poll) {
            QByteArray more = randomFile(random);
            if (more.startsWith("\xEF\xBB\xBF"))
                more = more.sliced(3);
            file += more;
            if (!file.endsWith('\n'))
                file += '\n';
            steps.push_back(file);
        }
        SCOPED_TRACE(file.toHex(' ').toStdString());
        expectEachLoadAsWhole(steps, 0, true, round % 2 ? Given::Reads : Given::Bytes);
    }
}

// Appends that are not the old bytes and more lines after a line feed are loaded whole, and
// give what a load of the whole gives.
struct AppendCase {
    const char* name;
    QByteArray before;
    QByteArray after;
    ResultsLoader::Path path;
};

void PrintTo(const AppendCase& c, std::ostream* os) {
    *os << c.name;
}

class AppendedBytes : public ::testing::TestWithParam<AppendCase> {};

TEST_P(AppendedBytes, AreLoadedSoAndAsAWholeLoad) {
    const AppendCase& c = GetParam();
    ResultsLoader whole;
    const LoadReport wholeReport = whole.loadBytes(c.after, 0);
    for (const bool asRead : {false, true}) {
        SCOPED_TRACE(asRead ? "as a poll's read" : "as bytes");
        ResultsLoader loader;
        loader.loadBytes(c.before, 0);
        const LoadReport report =
            asRead ? LoadAsPolledRead(loader, c.after, 0) : loader.loadBytes(c.after, 0);
        EXPECT_EQ(loader.lastPath(), c.path);
        EXPECT_EQ(LoadDifference(loader.results(), report, whole.results(), wholeReport), "");
    }
}

using Path = ResultsLoader::Path;
const QByteArray Two = "1\tM21\t10\t1\tИванов\n2\tW21\t20\t1\tПетрова\n";

INSTANTIATE_TEST_SUITE_P(
    ResultsSnapshot, AppendedBytes,
    ::testing::Values(
        AppendCase{"same bytes", Two, Two, Path::Unchanged},
        AppendCase{"a line appended", Two, Two + "3\tM21\t5\t1\tСидоров\n", Path::Appended},
        AppendCase{"a line appended that replaces a key", Two, Two + "1\tW21\t5\t1\tИванов\n",
                   Path::Appended},
        AppendCase{"the last line rewritten", Two,
                   "1\tM21\t10\t1\tИванов\n2\tW21\t21\t1\tПетрова\n", Path::Whole},
        AppendCase{"a change in the middle, then more", Two,
                   "1\tM21\t11\t1\tИванов\n2\tW21\t20\t1\tПетрова\n3\tM21\t5\n", Path::Whole},
        AppendCase{"truncated", Two, Two.first(Two.size() - 5), Path::Whole},
        AppendCase{"truncated and grown again past the old size", Two,
                   "1\tM21\t10\t1\tИванов\n9\tW21\t20\t1\tПетрова и другие\n", Path::Whole},
        AppendCase{"an unended last line completed", "1\tM21\t10\t1\tИв", "1\tM21\t10\t1\tИванов\n",
                   Path::Whole},
        AppendCase{"lines after a byte-order mark alone", "\xEF\xBB\xBF", "\xEF\xBB\xBF" + Two,
                   Path::Whole},
        AppendCase{"a byte-order mark completed", "\xEF\xBB", "\xEF\xBB\xBF" + Two, Path::Whole},
        AppendCase{"lines after a byte-order mark and a line", "\xEF\xBB\xBF" + Two,
                   "\xEF\xBB\xBF" + Two + "3\tM21\t5\n", Path::Appended},
        AppendCase{"a CR LF split across the append", "1\tM21\t10\r", "1\tM21\t10\r\n2\tM21\t9\r\n",
                   Path::Whole},
        AppendCase{"after a whole CR LF", "1\tM21\t10\r\n", "1\tM21\t10\r\n2\tM21\t9\r\n",
                   Path::Appended},
        AppendCase{"an empty file grown", "", Two, Path::Whole}));

// Polls of a file grown by lines after a line feed, each the file as it then stands: every
// one is taken in as an append, and each gives what a load of the whole gives.
struct GrownFileCase {
    const char* name;
    std::vector<QByteArray> additions;
};

void PrintTo(const GrownFileCase& c, std::ostream* os) {
    *os << c.name;
}

class AppendingPolls : public ::testing::TestWithParam<GrownFileCase> {};

TEST_P(AppendingPolls, EachLoadAsAWholeLoad) {
    std::vector<QByteArray> steps;
    QByteArray file;
    for (const QByteArray& more : GetParam().additions)
        steps.push_back(file += more);
    for (const Given given : {Given::Bytes, Given::Reads})
        EXPECT_EQ(expectEachLoadAsWhole(steps, 0, true, given), int(steps.size()) - 1);
}

INSTANTIATE_TEST_SUITE_P(
    ResultsSnapshot, AppendingPolls,
    ::testing::Values(
        GrownFileCase{"ManyGroupsAtOnceOldAndNew",
                      {"1\tA\t5\t1\tx\n2\tB\t3\t1\ty\n3\tC\t4\t1\tz\n",
                       "4\tD\t1\t1\n5\tA\t2\t1\n6\tE\t9\t1\n7\tB\t1\t1\n8\tF\t3\t1\n"
                       "9\tC\t8\t1\n10\tG\t7\t1\n11\tD\t6\t1\n12\tH\t2\t0\n13\tA\t1\t1\n"}},
        GrownFileCase{"AGroupsFirstLineThenAnOldGroupsNewest",
                      {"1\tM21\t10\t1\n2\tW21\t11\t1\n", "3\tЖ21\t5\t1\n", "4\tM21\t1\t1\n"}},
        GrownFileCase{"KeysAcrossTheBoundaryAGroupLeftEmptyAKeyTwiceAmongTheNew",
                      {"1\tM21\t10\t1\n2\tW21\t20\t1\n3\tM21\t30\t1\n",
                       "2\tM21\t5\t1\n4\tW21\t1\t1\n4\tM21\t2\t1\n",
                       "4\tЖ\t1\t1\n1\tЖ\t2\t1\n3\tЖ\t3\t1\n2\tЖ\t4\t1\n"}},
        GrownFileCase{
            "TheNewestLineOfAGroupReplacedFromAnotherGroup",
            {"1\tA\t1\t1\n2\tB\t1\t1\n3\tA\t2\t1\n4\tB\t2\t1\n", "4\tA\t3\t1\n", "3\tB\t3\t1\n"}},
        GrownFileCase{"QuotedKeysAppendedThenReplacedAtTheNextPoll",
                      {"1\tA\t1\t1\n", "\"2\"\tA\t2\t1\n\"3\"\"\"\tB\t3\t1\n\"4\"\tB\t4\t1\n",
                       "2\tB\t5\t1\n3\"\tA\t6\t1\n", "\"4\"\tA\t7\t1\n\"2\"\tA\t8\t1\n"}},
        GrownFileCase{"LinesWithoutAGroupFieldBesideLinesOfTheEmptyGroup",
                      {"1\t\t2\t1\n2\tA\t1\t1\n", "3\n", "2\n4\t\t1\n", "5\tA\n3\t\t1\n"}},
        GrownFileCase{"ReplacedLinesEverywhereTheOldestTheNewestBetween",
                      {"1\tA\t1\t1\n2\tA\t2\t1\n3\tB\t3\t1\n4\tA\t4\t1\n5\tB\t5\t1\n",
                       "1\tB\t6\t1\n", "5\tA\t7\t1\n", "3\tA\t8\t1\n6\tB\t9\t1\n",
                       "2\tB\t1\t1\n1\tA\t9\t1\n", "4\tB\t2\t1\n6\tA\t3\t1\n5\tB\t4\t1\n"}}),
    [](const ::testing::TestParamInfo<GrownFileCase>& info) {
        return std::string(info.param.name);
    });

// Lines that start beyond 32 MiB of the file, found by where they start, taken in and replaced
// by appends as any other.
TEST(ResultsSnapshot, LinesFarIntoALargeFileAreAppendedAndReplaced) {
    const QByteArray first = "1\tA\t1\t1\t" + QByteArray(34 << 20, 'x') + '\n';
    std::vector<QByteArray> steps = {first + "2\tA\t2\t1\n3\tB\t3\t1\n"};
    steps.push_back(steps.back() + "4\tB\t4\t1\n2\tB\t5\t1\n");
    // The long line stays: replaced, it would take the widest text of its field with it.
    steps.push_back(steps.back() + "3\tA\t6\t1\n4\tA\t7\t1\n5\tB\t8\t1\n");
    ResultsLoader polled;
    for (size_t s = 0; s < steps.size(); ++s) {
        // The board's own read hands over files of any size: a fresh loader loads it whole.
        const LoadReport report = LoadAsPolledRead(polled, steps[s], 0);
        EXPECT_EQ(polled.lastPath(),
                  s ? ResultsLoader::Path::Appended : ResultsLoader::Path::Whole);
        ResultsLoader whole;
        const LoadReport wholeReport = LoadAsPolledRead(whole, steps[s], 0);
        ASSERT_EQ(LoadDifference(polled.results(), report, whole.results(), wholeReport), "")
            << "at load " << s;
    }
    const ResultsSnapshot& results = polled.results();
    QStringList keys;
    for (qsizetype i = 0; i < results.lineCount(); ++i)
        keys.append(results.fieldText(i, 0) + results.fieldText(i, 1));
    EXPECT_EQ(keys, (QStringList{u"5B"_s, u"4A"_s, u"3A"_s, u"2B"_s, u"1A"_s}));
}

// The widest text of a field that left with a replaced line is found again by a whole load;
// one that stays is kept without one.
TEST(ResultsSnapshot, AReplacedLineThatHeldTheWidestTextIsMeasuredWhole) {
    ResultsLoader loader;
    loader.loadBytes("1\tM\t1\t1\tДлинноеИмя\n2\tM\t2\t1\tКороткое\n", 0);
    EXPECT_EQ(loader.loadBytes("1\tM\t1\t1\tДлинноеИмя\n2\tM\t2\t1\tКороткое\n2\tM\t2\t1\tК\n", 0)
                  .widestFields,
              std::vector<int>{10});
    EXPECT_EQ(loader.lastPath(), ResultsLoader::Path::Appended);
    const QByteArray gone = "1\tM\t1\t1\tДлинноеИмя\n2\tM\t2\t1\tКороткое\n2\tM\t2\t1\tК\n"
                            "1\tM\t1\t1\tИмя\n";
    EXPECT_EQ(loader.loadBytes(gone, 0).widestFields, std::vector<int>{3});
    EXPECT_EQ(loader.lastPath(), ResultsLoader::Path::Whole);
}

// A widest text that several lines share stays with the lines that keep it, without a whole
// load; once the last of them is replaced, a whole load finds the widest of the rest.
TEST(ResultsSnapshot, AWidestTextSharedByLinesStaysUntilTheLastOfThemIsReplaced) {
    const QByteArray start = "1\tM\t1\t1\tДлинное\tx\n2\tM\t2\t1\tКороче\tyy\n"
                             "3\tM\t3\t1\tДлиннее\tz\n4\tM\t4\t1\tИмя\n";
    const std::vector<std::pair<QByteArray, ResultsLoader::Path>> polls = {
        {"1\tM\t1\t1\tА\tx\n", ResultsLoader::Path::Appended},
        {"2\tM\t2\t1\tБ\tyy\n", ResultsLoader::Path::Appended},
        {"5\tM\t5\t1\tПятый\n3\tM\t3\t1\tДлинное\n", ResultsLoader::Path::Appended},
        {"3\tM\t3\t1\tВ\tz\n", ResultsLoader::Path::Whole},
        {"4\tM\t4\t1\tЕщё\tдлиннее\n", ResultsLoader::Path::Appended},
        {"4\tM\t4\t1\tЕщё\n", ResultsLoader::Path::Whole}};
    ResultsLoader polled;
    QByteArray file = start;
    polled.loadBytes(file, 0);
    for (const auto& [more, path] : polls) {
        file += more;
        SCOPED_TRACE(file.toStdString());
        const LoadReport report = polled.loadBytes(file, 0);
        EXPECT_EQ(polled.lastPath(), path);
        ResultsLoader whole;
        const LoadReport wholeReport = whole.loadBytes(file, 0);
        EXPECT_EQ(LoadDifference(polled.results(), report, whole.results(), wholeReport), "");
    }
}

// Lines appended across many stretches, past the key table's size, with lines too long for the
// short layout and keys of quoted lines, onto a file whose keys they replace.
TEST(ResultsSnapshot, ManyLinesAppendedToALargeFileLoadAsWhole) {
    QByteArray file;
    auto line = [](int i) {
        const QByteArray key = i % 7 == 0 ? "\"k" + QByteArray::number(i % 3000) + "\""
                                          : 'k' + QByteArray::number(i % 3000);
        QByteArray l = key + "\tG" + QByteArray::number(i % 41) + '\t' + QByteArray::number(i) +
                       "\t1\tИмя " + QByteArray::number(i);
        if (i % 501 == 0)
            l += '\t' + QByteArray(70000, 'x');
        return l + '\n';
    };
    std::vector<QByteArray> steps;
    for (int i = 0; i < 2000; ++i)
        file += line(i);
    steps.push_back(file);
    for (int i = 2000; i < 9000; ++i)
        file += line(i);
    steps.push_back(file);
    file += line(9000);
    steps.push_back(file);
    EXPECT_EQ(expectEachLoadAsWhole(steps, 0, true), 2);
}

// Whole loads of a file that grew by a few lines since the last ask their tables for a little
// more room each time; a table made anew at every such ask leaves its old block with the
// allocator, which keeps it resident.
template <typename Table> int remakesOfTableOverSlowGrowth() {
    Table table;
    size_t capacity = table.capacity();
    int remakes = 0;
    // 800 loads, each asking for 0.05 % more than the one before.
    for (size_t wanted = 100'000; wanted < 140'000; wanted += 50) {
        table.clear();
        ReserveWithRoom(table, wanted);
        EXPECT_GE(table.capacity(), wanted);
        remakes += table.capacity() != capacity;
        capacity = table.capacity();
        table.resize(wanted);
    }
    return remakes;
}

TEST(ResultsSnapshot, TablesAskedForALittleMoreAtEachLoadAreSeldomMadeAnew) {
    EXPECT_EQ(remakesOfTableOverSlowGrowth<std::vector<quint32>>(), 1);
    EXPECT_EQ(remakesOfTableOverSlowGrowth<PlainTable<quint16>>(), 1);

    // A table that holds elements keeps them when it grows.
    std::vector<quint32> held{7, 8, 9};
    ReserveWithRoom(held, 1000);
    EXPECT_GE(held.capacity(), 1000u);
    EXPECT_EQ(held, (std::vector<quint32>{7, 8, 9}));
    PlainTable<quint16> plain;
    plain.resize(3);
    plain[0] = 7;
    plain[2] = 9;
    ReserveWithRoom(plain, 1000);
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_EQ(plain[0], 7);
    EXPECT_EQ(plain[2], 9);
}

} // namespace
