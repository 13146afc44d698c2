// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/ResultsLoader.h"
#include "results/ReadStability.h"
#include "session/ApplyLoad.h"
#include "session/FieldGridModel.h"
#include "session/GroupListModel.h"
#include "support/SameLoad.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/QtPrinting.h"
#include <ostream>

using namespace Qt::StringLiterals;

namespace {

// A file of these lines, each ended by a line break.
QByteArray fileOf(const QStringList& lines) {
    // An empty list gives zero bytes, while an empty string in the list gives a lone line break,
    // so the two make different files.
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + '\n';
    return bytes;
}

// A load as the settings window makes it: read by the loader, applied to the models.
LoadReport LoadLines(ResultsLoader& loader, const QStringList& lines, bool firstLoad,
                     GroupListModel& groups, FieldGridModel& grid) {
    // FirstMeasuredField must see the grid as the previous load left it, so it is called before
    // ApplyLoad changes the grid.
    const LoadReport report = loader.loadBytes(fileOf(lines), FirstMeasuredField(firstLoad, grid));
    ApplyLoad(report, firstLoad, groups, grid);
    return report;
}

// The window's data that a load writes, as a fresh settings window holds it.
class ResultsLoad : public ::testing::Test {
protected:
    // The same loader serves the whole test, so a reload meets the results of the load before it.
    // The lines are copied out after ApplyLoad for the assertions to read.
    LoadReport load(const QStringList& lines, bool firstLoad = true) {
        const LoadReport report = LoadLines(m_loader, lines, firstLoad, m_groups, m_grid);
        m_resultLines = m_loader.results().lines();
        return report;
    }
    LoadReport reload(const QStringList& lines) { return load(lines, false); }
    // Takes the same steps as LoadLines but through a path, so that a missing file and real line
    // endings can be tested. The lines are copied after a failed read too, which lets a test see
    // that the loader kept its old ones.
    LoadReport loadFile(const QString& path, bool firstLoad) {
        const LoadReport report = m_loader.load(path, FirstMeasuredField(firstLoad, m_grid));
        ApplyLoad(report, firstLoad, m_groups, m_grid);
        m_resultLines = m_loader.results().lines();
        return report;
    }

    // Gives the names in the model's own order, so comparing the list checks sorting and
    // duplicates as well as content.
    QStringList groupNames() const {
        QStringList names;
        for (int i = 0; i < m_groups.count(); ++i)
            names.append(m_groups.name(i));
        return names;
    }

    // Columns 1 to 4 of one grid row.
    QStringList settingsOfRow(int row) const {
        // Cells are addressed column first, then row. Row 0 is the header and column 0 the row
        // number; the four columns read here are show word, width, alignment and wrap word.
        QStringList cells;
        for (int column = 1; column <= 4; ++column)
            cells.append(m_grid.cell(column, row));
        return cells;
    }

    // GoogleTest builds a new fixture object for each test, so nothing here carries over from one
    // test to the next.
    ResultsLoader m_loader;
    // A copy from the latest load, newest line first. It does not follow the loader until load or
    // loadFile runs again.
    QStringList m_resultLines;
    GroupListModel m_groups;
    FieldGridModel m_grid;
};

// A result line: key, group, order key, place flag, then the display fields.
QString result(const QString& key, const QString& group, const QStringList& display = {}) {
    // Without display fields no tab follows the place flag, so the line has exactly four fields. A
    // list holding one empty string would instead add a tab and thus one empty display field.
    return QStringList{key, group, u"00:10:00"_s, u"1"_s}.join(u'\t') +
           (display.isEmpty() ? QString() : u"\t"_s + display.join(u'\t'));
}

QString groupLine(const QString& name) {
    return u"0\t"_s + name;
}

// Row 1 of a file without display fields: shown, width 0, and right-aligned as the last row.
const QStringList EmptyFileRow1 = {u"да"_s, u"0"_s, u"справа"_s, u"нет"_s};

// Takes one file through a first load and a reload, with a Settings line, a key that occurs twice
// and a group that only a result line names.
TEST_F(ResultsLoad, WorkedExampleGivesItsLinesGroupsAndGrid) {
    const QStringList file = {
        u"0\tМ21"_s,
        u"0\tЖ21"_s,
        u"0\tSettings\t2\tда\t12\tслева\tпробел"_s,
        u"101\tМ21\t00:45:10\t1\tУчастник 101\tКлуб Северный\t45:10"_s,
        u"102\tЖ21\t00:50:02\t1\tУчастница 102\tКлуб 2\t50:02"_s,
        u"103\tМ21\t00:58:00\t0\tУчастник 103\tКлуб 1\t58:00"_s,
        u"101\tМ21\t00:44:59\t1\tУчастник 101\tКлуб Север\t44:59"_s,
        u"104\tМ35\t00:52:30\t1\tУчастник 104\tКлуб Юг\t52:30"_s,
    };
    const LoadReport report = load(file);

    EXPECT_TRUE(report.fileRead);
    EXPECT_EQ(report.failure, ReadFailure::None);
    EXPECT_EQ(report.fieldCount, 3);
    // Five result lines, but key 101 occurs twice and counts once.
    EXPECT_EQ(report.resultLineCount, 4);
    // Lines stand from the end of the file to its start. file[3] is missing because file[6] has
    // the same key 101 and lies nearer the end.
    EXPECT_EQ(m_resultLines, (QStringList{file[7], file[6], file[5], file[4]}));
    // М35 has no group line; it comes from the result with key 104.
    EXPECT_EQ(groupNames(), (QStringList{u"Ж21"_s, u"М21"_s, u"М35"_s}));
    EXPECT_EQ(m_grid.gridRowCount(), 4);
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(m_grid.cell(0, r), QString::number(r));
    // Width 13 is the length of "Участница 102", the longest first field among the counted lines.
    EXPECT_EQ(settingsOfRow(1), (QStringList{u"да"_s, u"13"_s, u"слева"_s, u"нет"_s}));
    // The Settings line sets 12 here; the longest counted text, "Клуб Север", has only 10
    // characters. The longer "Клуб Северный" stands in the replaced line.
    EXPECT_EQ(settingsOfRow(2), (QStringList{u"да"_s, u"12"_s, u"слева"_s, u"пробел"_s}));
    // No Settings line names row 3, so its width is the 5 characters of a time, and it is
    // right-aligned as the last row.
    EXPECT_EQ(settingsOfRow(3), (QStringList{u"да"_s, u"5"_s, u"справа"_s, u"нет"_s}));

    const QStringList linesBefore = m_resultLines;
    // The reload of the same file must not put the measured 13 back over this 20.
    m_grid.setCell(2, 1, u"20"_s);
    reload(file);
    EXPECT_EQ(m_resultLines, linesBefore);
    EXPECT_EQ(groupNames(), (QStringList{u"Ж21"_s, u"М21"_s, u"М35"_s}));
    EXPECT_EQ(settingsOfRow(1), (QStringList{u"да"_s, u"20"_s, u"слева"_s, u"нет"_s}));
}

// Field count does not fall below 1, so the grid still has its header and one field row although
// no line was read.
TEST_F(ResultsLoad, EmptyFileGivesOneFieldRowWithFirstLoadValues) {
    const LoadReport report = load({});
    EXPECT_TRUE(report.fileRead);
    EXPECT_EQ(report.fieldCount, 1);
    EXPECT_TRUE(m_resultLines.isEmpty());
    EXPECT_EQ(m_groups.count(), 0);
    EXPECT_EQ(m_grid.gridRowCount(), 2);
    EXPECT_EQ(m_grid.cell(0, 1), u"1"_s);
    EXPECT_EQ(settingsOfRow(1), EmptyFileRow1);
}

// Keys are neither trimmed nor folded in case: "1" and " 1" differ, as do "a" and "A". Only
// file[0] goes, replaced by file[4] with the same key "1".
TEST_F(ResultsLoad, KeyNearestTheEndWinsAndKeysAreComparedExactly) {
    const QStringList file = {
        result(u"1"_s, u"A"_s, {u"old"_s}),    result(u"a"_s, u"A"_s, {u"lower"_s}),
        result(u" 1"_s, u"A"_s, {u"blank"_s}), result(u"A"_s, u"A"_s, {u"upper"_s}),
        result(u"1"_s, u"A"_s, {u"new"_s}),
    };
    load(file);
    EXPECT_EQ(m_resultLines, (QStringList{file[4], file[3], file[2], file[1]}));
}

// A NUL ends the text of its line, so a key cut short by one is the key before it, and a later
// such line replaces an earlier line of that key however the two were split.
TEST_F(ResultsLoad, KeyEndedByANulIsTheKeyBeforeIt) {
    // A string of one character, U+0000. QString stores its length, so the NUL survives joining
    // and reaches the file as a zero byte.
    const QString nul(QChar(u'\0'));
    const QStringList file = {
        result(u"102"_s, u"A"_s, {u"old"_s}),
        u"102"_s + nul + u"\tB"_s,
        result(u"103"_s, u"A"_s),
        u"103"_s + nul + nul,
        u"104"_s + nul + u"\tC"_s,
        result(u"104"_s, u"A"_s, {u"newest"_s}),
    };
    load(file);
    // For 102 and 103 the line with the NUL is the later one and wins; for 104 it is the earlier
    // one and loses. A line that stays keeps its text whole, NULs included, as file[3] shows.
    EXPECT_EQ(m_resultLines, (QStringList{file[5], file[3], file[1]}));
}

// A line is a group or Settings line only if its first field is exactly "0", and a Settings line
// only if its second is exactly "Settings". Case, blanks and extra digits all make a difference.
TEST_F(ResultsLoad, LinesAreClassifiedByExactMarkers) {
    const QStringList file = {
        u"00\tA"_s,         // result line with key "00"
        u" 0\tB"_s,         // result line with key " 0"
        u"0\tsettings"_s,   // group named "settings"
        u"0\t"_s,           // group with the empty name
        u"0\tSettings "_s,  // group: a blank counts
        u"0\tC\tignored"_s, // group C; its further fields mean nothing
    };
    load(file);
    EXPECT_EQ(m_resultLines, (QStringList{file[1], file[0]}));
    // A and B come from the two result lines, the other names from group lines. The empty name is
    // a group of its own and sorts first.
    EXPECT_EQ(groupNames(),
              (QStringList{QString(), u"A"_s, u"B"_s, u"C"_s, u"settings"_s, u"Settings "_s}));
}

// The field count takes in replaced lines, but widths are measured on the lines that remain. Here
// the first line gives the count of 4, then the second replaces it.
TEST_F(ResultsLoad, EveryResultLineRaisesFieldCountAlsoAReplacedOne) {
    const QStringList file = {
        result(u"1"_s, u"A"_s, {u"a"_s, u"bb"_s, u"ccc"_s, u"dddd"_s}),
        result(u"1"_s, u"A"_s, {u"x"_s}),
        result(u"2"_s, u"A"_s, {u"yy"_s, u"zzz"_s}),
    };
    EXPECT_EQ(load(file).fieldCount, 4);
    EXPECT_EQ(m_grid.gridRowCount(), 5);
    // "yy" in the line of key 2 is longer than "x", which gives 2; field 2 has only "zzz", which
    // gives 3.
    EXPECT_EQ(m_grid.cell(2, 1), u"2"_s);
    EXPECT_EQ(m_grid.cell(2, 2), u"3"_s);
    // Only the replaced line had fields 3 and 4, and it does not count for the widths.
    EXPECT_EQ(m_grid.cell(2, 3), u"0"_s);
    EXPECT_EQ(m_grid.cell(2, 4), u"0"_s);
    EXPECT_EQ(m_grid.cell(3, 3), u"слева"_s);
    EXPECT_EQ(m_grid.cell(3, 4), u"справа"_s);
}

// Display fields begin after the fourth field. Lines of one, two and four fields therefore have
// none, and the count stays at its minimum of 1.
TEST_F(ResultsLoad, ShortResultLinesLeaveFieldCountAtOne) {
    EXPECT_EQ(load({u"1"_s, u"2\tA"_s, u"3\tA\t00:01\t1"_s}).fieldCount, 1);
    EXPECT_EQ(m_grid.gridRowCount(), 2);
}

TEST_F(ResultsLoad, FieldCountIsCappedForALineOfVeryManyTabs) {
    // Four leading fields, then 100001 empty display fields: one after the fourth tab and one more
    // for each added tab.
    const QString huge = u"1\tA\t00:01\t1\t"_s + QString(100000, u'\t');
    const LoadReport report = load({huge});
    EXPECT_EQ(report.fieldCount, MaxFieldCount);
    EXPECT_EQ(m_grid.gridRowCount(), MaxFieldCount + 1);
    EXPECT_EQ(m_grid.cell(0, MaxFieldCount), QString::number(MaxFieldCount));
    EXPECT_EQ(m_grid.cell(3, MaxFieldCount), u"справа"_s);
    // The cap limits the rows of the grid, not the stored line, which keeps its full length.
    EXPECT_EQ(m_resultLines, QStringList{huge});
}

TEST_F(ResultsLoad, GroupNamesDifferingInCaseMakeOneEntryUnderTheNameFirstMet) {
    // Group lines are met from the end of the file, before any result line's group, and result
    // lines' groups newest first.
    load({
        result(u"1"_s, u"ж21"_s),
        groupLine(u"м21"_s),
        result(u"2"_s, u"М21"_s),
        groupLine(u"М21"_s),
        result(u"3"_s, u"Ж21"_s),
        result(u"4"_s, u"жен"_s),
    });
    // М21 stands below м21, so it is met first and gives the name. Among the results, Ж21 of key 3
    // is met before ж21 of key 1. Digits sort before letters, hence Ж21 before жен.
    EXPECT_EQ(groupNames(), (QStringList{u"Ж21"_s, u"жен"_s, u"М21"_s}));
}

TEST_F(ResultsLoad, GroupsStandInRussianOrderWithoutRegardToCase) {
    load({groupLine(u"м35"_s), groupLine(u"Ё"_s), groupLine(u"Ж21"_s), groupLine(u"е"_s),
          groupLine(u"Open"_s), groupLine(u"а"_s), groupLine(u"М21"_s), groupLine(u"Б"_s)});
#if defined(Q_OS_WIN)
    // Windows' own collation puts Latin letters before Cyrillic ones in a Russian locale too.
    EXPECT_EQ(groupNames(), (QStringList{u"Open"_s, u"а"_s, u"Б"_s, u"е"_s, u"Ё"_s, u"Ж21"_s,
                                         u"М21"_s, u"м35"_s}));
#else
    EXPECT_EQ(groupNames(), (QStringList{u"а"_s, u"Б"_s, u"е"_s, u"Ё"_s, u"Ж21"_s, u"М21"_s,
                                         u"м35"_s, u"Open"_s}));
#endif
}

// Both lines have key 1, so the first is replaced and its group must not appear.
TEST_F(ResultsLoad, OnlyCountedResultLinesBringTheirGroup) {
    load({result(u"1"_s, u"Старая"_s), result(u"1"_s, u"Новая"_s)});
    EXPECT_EQ(groupNames(), QStringList{u"Новая"_s});
}

TEST_F(ResultsLoad, TicksAndCurrentEntryStayOnTheirGroupsWhenGroupsAreInsertedBeforeThem) {
    load({result(u"1"_s, u"М21"_s), result(u"2"_s, u"М35"_s)});
    m_groups.setChecked(1, true);
    m_groups.setCurrentIndex(1);
    // Confirms that index 1 was М35 when it was ticked and made current; otherwise the checks
    // after the reload would prove nothing.
    ASSERT_EQ(m_groups.name(1), u"М35"_s);

    reload({result(u"1"_s, u"М21"_s), result(u"3"_s, u"Ж21"_s), result(u"4"_s, u"А"_s)});

    EXPECT_EQ(groupNames(), (QStringList{u"А"_s, u"Ж21"_s, u"М21"_s, u"М35"_s}));
    // А and Ж21 are inserted ahead, so М35 moves from index 1 to 3. Its group is not in the
    // reloaded file at all, yet the entry and its state stay.
    EXPECT_EQ(m_groups.currentIndex(), 3);
    for (int i = 0; i < m_groups.count(); ++i)
        EXPECT_EQ(m_groups.isChecked(i), i == 3) << "entry " << i;
}

// A reload adds groups but does not remove them, while the result lines are replaced by those of
// the new file, here none.
TEST_F(ResultsLoad, GroupsStayWhenTheFileNoLongerNamesThem) {
    load({groupLine(u"М21"_s), result(u"1"_s, u"Ж21"_s)});
    m_groups.setChecked(0, true);
    reload({});
    EXPECT_EQ(groupNames(), (QStringList{u"Ж21"_s, u"М21"_s}));
    EXPECT_TRUE(m_groups.isChecked(0));
    EXPECT_TRUE(m_resultLines.isEmpty());
}

// Covers three kinds of cell at a reload: cells changed through setCell, cells left from the first
// load, and cells of a row that is new.
TEST_F(ResultsLoad, ReloadKeepsTheSettingsColumnsOfRowsThatHadTheirFieldAndFillsANewRow) {
    load({result(u"1"_s, u"A"_s, {u"aa"_s, u"bbb"_s})});
    m_grid.setCell(1, 1, u"нет"_s);
    m_grid.setCell(2, 2, u"40"_s);

    reload({result(u"1"_s, u"A"_s, {u"a"_s, u"b"_s, u"cccccc"_s}),
            u"0\tSettings\t1\tда\t99\tсправа\tзапятая"_s});

    EXPECT_EQ(m_grid.gridRowCount(), 4);
    EXPECT_EQ(m_grid.cell(0, 3), u"3"_s);
    // Width stays 2 from "aa" although the field is now "a": a shorter text does not narrow a row.
    // The 99 of the Settings line is ignored because this is a reload.
    EXPECT_EQ(settingsOfRow(1), (QStringList{u"нет"_s, u"2"_s, u"слева"_s, u"нет"_s}));
    // Right alignment was given when row 2 was the last row, and it stays after row 3 takes that
    // place.
    EXPECT_EQ(settingsOfRow(2), (QStringList{u"да"_s, u"40"_s, u"справа"_s, u"нет"_s}));
    // The row that the reload adds came with its field, so it takes its first-load values.
    EXPECT_EQ(settingsOfRow(3), (QStringList{u"да"_s, u"6"_s, u"справа"_s, u"нет"_s}));
}

TEST_F(ResultsLoad, RowsThatAReloadDropsComeBackWithTheirCells) {
    load({result(u"1"_s, u"A"_s, {u"a"_s, u"bb"_s, u"ccc"_s})});
    m_grid.setCell(2, 3, u"7"_s);

    reload({result(u"1"_s, u"A"_s, {u"a"_s})});
    EXPECT_EQ(m_grid.gridRowCount(), 2);
    // rowCount leaves out the header row, so it is one less than gridRowCount.
    EXPECT_EQ(m_grid.rowCount(), 1);

    reload({result(u"1"_s, u"A"_s, {u"a"_s, u"bb"_s, u"ccc"_s})});
    EXPECT_EQ(m_grid.gridRowCount(), 4);
    EXPECT_EQ(m_grid.cell(0, 3), u"3"_s);
    EXPECT_EQ(settingsOfRow(2), (QStringList{u"да"_s, u"2"_s, u"слева"_s, u"нет"_s}));
    // The 7 was set before the row was dropped. Measuring the field again would give 3, so the
    // cells must outlive the time when the row is out of the grid.
    EXPECT_EQ(settingsOfRow(3), (QStringList{u"да"_s, u"7"_s, u"справа"_s, u"нет"_s}));
}

// A file of three display fields and one Settings line; what row 2 holds after the first load.
struct SettingsCase {
    // Becomes part of the test name, so it must be unique in its suite and made of letters, digits
    // or underscores.
    const char* name;
    QString settingsLine;
    QStringList row2;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SettingsCase. A failure then prints the case name, not the raw bytes of the struct.
void PrintTo(const SettingsCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsLineOfFirstLoad : public ::testing::TestWithParam<SettingsCase> {};

// What row 2 gets when no Settings line touches it: shown, 3 wide for "bbb", and left-aligned
// because row 3 is the last.
const QStringList FirstLoadRow2 = {u"да"_s, u"3"_s, u"слева"_s, u"нет"_s};

TEST_P(SettingsLineOfFirstLoad, LeavesRowTwoSo) {
    ResultsLoader loader;
    GroupListModel groups;
    FieldGridModel grid;
    // Set before the load, so that a Settings line with row number 0 would be seen to overwrite
    // the header.
    grid.setCell(1, 0, u"Показ"_s);
    LoadLines(loader,
              {result(u"1"_s, u"A"_s, {u"a"_s, u"bbb"_s, u"cc"_s}), GetParam().settingsLine}, true,
              groups, grid);
    QStringList row2;
    for (int column = 1; column <= 4; ++column)
        row2.append(grid.cell(column, 2));
    EXPECT_EQ(row2, GetParam().row2);
    // No Settings line reaches the header or the other rows.
    EXPECT_EQ(grid.cell(1, 0), u"Показ"_s);
    EXPECT_EQ(grid.cell(2, 0), QString());
    EXPECT_EQ(grid.cell(1, 1), u"да"_s);
    EXPECT_EQ(grid.cell(2, 3), u"2"_s);
    // Only the result line counts; neither a Settings line nor a group line is stored with the
    // results.
    EXPECT_EQ(loader.results().lineCount(), 1);
}

// A line writes only the cells for which it has a field: one that ends early leaves the rest at
// their first-load values, while an empty field writes an empty cell. The row number may have
// leading blanks, a plus sign or a $ for hexadecimal, but a trailing blank makes it invalid.
// 4294967298 is 2^32 + 2, so cut to 32 bits it would wrongly reach row 2.
INSTANTIATE_TEST_SUITE_P(
    ResultsLoad, SettingsLineOfFirstLoad,
    ::testing::Values(
        SettingsCase{"WholeLineWritesAllFour",
                     u"0\tSettings\t2\tнет\t12\tпо центру\tзапятая"_s,
                     {u"нет"_s, u"12"_s, u"по центру"_s, u"запятая"_s}},
        SettingsCase{"FieldsAreCopiedUnchecked",
                     u"0\tSettings\t2\tможет\tширокий\t\t?"_s,
                     {u"может"_s, u"широкий"_s, QString(), u"?"_s}},
        SettingsCase{"FieldsAfterTheWrapWordAreIgnored",
                     u"0\tSettings\t2\tнет\t1\tслева\tпробел\tлишнее"_s,
                     {u"нет"_s, u"1"_s, u"слева"_s, u"пробел"_s}},
        SettingsCase{"LineEndingAfterTheShowWordWritesOnlyIt",
                     u"0\tSettings\t2\tнет"_s,
                     {u"нет"_s, u"3"_s, u"слева"_s, u"нет"_s}},
        SettingsCase{"LineEndingAfterTheWidthWritesShowAndWidth",
                     u"0\tSettings\t2\tнет\t9"_s,
                     {u"нет"_s, u"9"_s, u"слева"_s, u"нет"_s}},
        SettingsCase{"RowNumberWithBlanksAndSign",
                     u"0\tSettings\t  +2\tнет"_s,
                     {u"нет"_s, u"3"_s, u"слева"_s, u"нет"_s}},
        SettingsCase{"HexadecimalRowNumber",
                     u"0\tSettings\t$2\tнет"_s,
                     {u"нет"_s, u"3"_s, u"слева"_s, u"нет"_s}},
        SettingsCase{"NoRowNumberWritesNothing", u"0\tSettings"_s, FirstLoadRow2},
        SettingsCase{"EmptyRowNumberWritesNothing", u"0\tSettings\t\tнет\t1\tслева\tнет"_s,
                     FirstLoadRow2},
        SettingsCase{"TextRowNumberWritesNothing", u"0\tSettings\t2 \tнет\t1\tслева\tнет"_s,
                     FirstLoadRow2},
        SettingsCase{"RowZeroIsIgnored", u"0\tSettings\t0\tнет\t1\tслева\tнет"_s, FirstLoadRow2},
        SettingsCase{"NegativeRowIsIgnored", u"0\tSettings\t-2\tнет\t1\tслева\tнет"_s,
                     FirstLoadRow2},
        SettingsCase{"OverflowingRowIsIgnored", u"0\tSettings\t4294967298\tнет"_s, FirstLoadRow2},
        SettingsCase{"LowerCaseMarkerIsAGroupLine", u"0\tsettings\t2\tнет"_s, FirstLoadRow2}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) {
        return std::string(info.param.name);
    });

// The result is as if Settings lines were applied from the end of the file, each writing only the
// cells it has. The last line gives да, 30 and по центру; the first then changes only the show
// word to нет.
TEST_F(ResultsLoad, OfSeveralSettingsLinesForARowTheOneNearestTheStartWins) {
    load({u"0\tSettings\t1\tнет"_s, result(u"1"_s, u"A"_s, {u"a"_s}),
          u"0\tSettings\t1\tда\t30\tпо центру"_s});
    // The later line's width and alignment stand: the earlier one does not write those cells.
    EXPECT_EQ(settingsOfRow(1), (QStringList{u"нет"_s, u"30"_s, u"по центру"_s, u"нет"_s}));
}

TEST_F(ResultsLoad, SettingsLinesAreNotAppliedAtAReload) {
    load({result(u"1"_s, u"A"_s, {u"a"_s})});
    reload({result(u"1"_s, u"A"_s, {u"a"_s}), u"0\tSettings\t1\tнет\t30\tслева\tпробел"_s});
    EXPECT_EQ(settingsOfRow(1), (QStringList{u"да"_s, u"1"_s, u"справа"_s, u"нет"_s}));
    // The Settings line is still recognised at a reload, so it does not turn into a group named
    // "Settings".
    EXPECT_EQ(groupNames(), QStringList{u"A"_s});
}

// A preset beyond the present fields is kept but adds no row. It becomes visible only when a later
// load brings enough fields.
TEST_F(ResultsLoad, PresetForARowBeyondTheFieldsShowsOnceAReloadBringsTheRow) {
    const QString fields3 = result(u"1"_s, u"A"_s, {u"a"_s, u"b"_s, u"c"_s});
    load({u"0\tSettings\t5\tда\t8\tпо центру\tпробел"_s, fields3});
    EXPECT_EQ(m_grid.gridRowCount(), 4);
    EXPECT_EQ(m_grid.rowCount(), 3);

    reload({fields3, result(u"2"_s, u"A"_s, {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s})});
    EXPECT_EQ(m_grid.gridRowCount(), 6);
    // Row 4 has no preset and row 5 is the last, so row 4 gets the measured width 1 and left
    // alignment.
    EXPECT_EQ(settingsOfRow(4), (QStringList{u"да"_s, u"1"_s, u"слева"_s, u"нет"_s}));
    EXPECT_EQ(settingsOfRow(5), (QStringList{u"да"_s, u"8"_s, u"по центру"_s, u"пробел"_s}));
    // Model indexes take the row first and leave out the header, so index row 4 is grid row 5.
    EXPECT_EQ(m_grid.data(m_grid.index(4, 2)).toString(), u"8"_s);
}

// The preset can be read back at its row while the grid keeps two rows, so storing it must not
// depend on creating the rows before it.
TEST_F(ResultsLoad, PresetForAHugeRowCostsNoRows) {
    load({u"0\tSettings\t2000000000\tнет\t8"_s, result(u"1"_s, u"A"_s, {u"a"_s})});
    EXPECT_EQ(m_grid.gridRowCount(), 2);
    EXPECT_EQ(m_grid.cell(1, 2000000000), u"нет"_s);
    EXPECT_EQ(m_grid.cell(2, 2000000000), u"8"_s);
    // The line ends after the width, and a row outside the grid gets no first-load values, so the
    // alignment is empty.
    EXPECT_EQ(m_grid.cell(3, 2000000000), QString());
}

// Blank lines and lone zeros stand in the middle and at the end, so reading must go past them from
// either side. They add no result, no group and no field.
TEST_F(ResultsLoad, EmptyAndLoneZeroLinesArePassedOver) {
    const QStringList file = {
        result(u"1"_s, u"Ж21"_s, {u"a"_s}),         QString(), u"0"_s,    u"0\tSettings\t1\tнет"_s,
        result(u"2"_s, u"М21"_s, {u"a"_s, u"b"_s}), u"0"_s,    QString(),
    };
    const LoadReport report = load(file);
    EXPECT_EQ(report.fieldCount, 2);
    EXPECT_EQ(m_resultLines, (QStringList{file[4], file[0]}));
    EXPECT_EQ(groupNames(), (QStringList{u"Ж21"_s, u"М21"_s}));
    EXPECT_EQ(m_grid.cell(1, 1), u"нет"_s);
}

TEST_F(ResultsLoad, FileEndingWithTwoLineBreaksStillLoadsEverything) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"two-breaks.vkd"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("0\tЖ21\r\n101\tМ21\t00:01\t1\tИванов\r\n\r\n");
    // Closing writes out buffered data; the loader opens the file by its path and must find it
    // complete.
    file.close();

    const LoadReport report = loadFile(path, true);
    EXPECT_TRUE(report.fileRead);
    EXPECT_EQ(m_resultLines, QStringList{u"101\tМ21\t00:01\t1\tИванов"_s});
    EXPECT_EQ(groupNames(), (QStringList{u"Ж21"_s, u"М21"_s}));
    // "Иванов" has 6 characters. A carriage return left on the line would make it 7.
    EXPECT_EQ(m_grid.cell(2, 1), u"6"_s);
}

// The line "2" has a key but no group field. It is kept as a result, yet it brings no group, not
// even one with the empty name.
TEST_F(ResultsLoad, OneFieldResultLineCountsForItsKeyAndEveryOtherGroupIsAdded) {
    load({groupLine(u"М21"_s)});
    m_groups.setCurrentIndex(0);
    m_groups.setChecked(0, true);

    reload({result(u"1"_s, u"Ж21"_s), u"2"_s, result(u"3"_s, u"А"_s)});

    EXPECT_EQ(m_resultLines,
              (QStringList{result(u"3"_s, u"А"_s), u"2"_s, result(u"1"_s, u"Ж21"_s)}));
    EXPECT_EQ(groupNames(), (QStringList{u"А"_s, u"Ж21"_s, u"М21"_s}));
    // А and Ж21 now stand before М21, so the current entry and the tick move from 0 to 2 with it.
    EXPECT_EQ(m_groups.currentIndex(), 2);
    EXPECT_TRUE(m_groups.isChecked(2));
}

TEST_F(ResultsLoad, UnreadableFileChangesNothing) {
    load({groupLine(u"М21"_s), result(u"1"_s, u"М21"_s, {u"a"_s, u"b"_s})});
    m_groups.setCurrentIndex(0);
    m_groups.setChecked(0, true);
    m_grid.setCell(2, 1, u"15"_s);
    const QStringList linesBefore = m_resultLines;

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Both kinds of load run one after the other against the same expected state, so a change made
    // by the first would show in the second as well.
    for (bool firstLoad : {true, false}) {
        const LoadReport report = loadFile(dir.filePath(u"absent.vkd"_s), firstLoad);
        EXPECT_FALSE(report.fileRead);
        EXPECT_EQ(report.failure, ReadFailure::Missing);
        EXPECT_FALSE(report.error.isEmpty());
        // The count belongs to the failed read, so it is 0 although the loader still holds the
        // line read earlier.
        EXPECT_EQ(report.resultLineCount, 0);
        EXPECT_EQ(m_resultLines, linesBefore);
        EXPECT_EQ(groupNames(), QStringList{u"М21"_s});
        EXPECT_EQ(m_groups.currentIndex(), 0);
        EXPECT_TRUE(m_groups.isChecked(0));
        EXPECT_EQ(m_grid.gridRowCount(), 3);
        EXPECT_EQ(settingsOfRow(1), (QStringList{u"да"_s, u"15"_s, u"слева"_s, u"нет"_s}));
    }
}

TEST_F(ResultsLoad, UnreadableFirstLoadLeavesTheGridAsCreatedAndTheFirstReadPollFillsIt) {
    // Gives row 1 its number in column 0 only, so that the settings columns are empty before the
    // failed load.
    m_grid.setCell(0, 1, u"1"_s);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"later.vkd"_s);
    EXPECT_FALSE(loadFile(path, true).fileRead);
    EXPECT_EQ(m_grid.gridRowCount(), 2);
    // The failed first load does not hand out first-load values. Giving them here would settle the
    // row with width 0 before its field was ever seen.
    EXPECT_EQ(settingsOfRow(1), (QStringList{{}, {}, {}, {}}));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("1\tA\t00:01\t1\tx\ty\n");
    file.close();
    // The flag says reload, but rows without values still take their first-load ones, now measured
    // on a real line.
    EXPECT_TRUE(loadFile(path, false).fileRead);
    EXPECT_EQ(m_grid.gridRowCount(), 3);
    EXPECT_EQ(m_grid.cell(0, 2), u"2"_s);
    // Nothing gave the rows their values yet, and their fields are in the file now.
    EXPECT_EQ(settingsOfRow(1), (QStringList{u"да"_s, u"1"_s, u"слева"_s, u"нет"_s}));
    EXPECT_EQ(settingsOfRow(2), (QStringList{u"да"_s, u"1"_s, u"справа"_s, u"нет"_s}));
}

// The file as the first load met it and then as each later poll met it, and what the grid rows
// hold after the last load. The operator may set one row by hand after the first load.
struct LoadHistoryCase {
    const char* name;
    QList<QStringList> files;
    QList<QStringList> rows; // columns 1 to 4 of rows 1 .. RowCount - 1
    // 0 means that no row is set, which is free for this use because row 0 is the header.
    int rowSetByHand = 0;
};

void PrintTo(const LoadHistoryCase& c, std::ostream* os) {
    *os << c.name;
}

// ResultsLoad already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class GridAfterLoads : public ResultsLoad, public ::testing::WithParamInterface<LoadHistoryCase> {};

// Each cell differs from what the first load gives in these cases, so an overwritten cell shows up
// in the comparison.
const QStringList HandRow = {u"нет"_s, u"99"_s, u"по центру"_s, u"пробел"_s};

TEST_P(GridAfterLoads, HoldsTheseRows) {
    const LoadHistoryCase& c = GetParam();
    for (qsizetype i = 0; i < c.files.size(); ++i) {
        // Only the first file counts as a first load. The assertion ends the test at a failed
        // read, because the rows would then tell nothing about the history.
        ASSERT_TRUE(load(c.files[i], i == 0).fileRead);
        if (i == 0 && c.rowSetByHand > 0) {
            for (int column = 1; column <= 4; ++column)
                m_grid.setCell(column, c.rowSetByHand, HandRow[column - 1]);
            // Marks the row after its cells are written. An unmarked row whose field was not in
            // the file yet would take first-load values when the results come; this one must keep
            // its four cells.
            m_grid.markSetByHand(c.rowSetByHand);
        }
    }
    QList<QStringList> rows;
    for (int r = 1; r < m_grid.gridRowCount(); ++r)
        rows.append(settingsOfRow(r));
    // Comparing whole lists also checks the number of rows, not only their cells.
    EXPECT_EQ(rows, c.rows);
}

const QString M21 = groupLine(u"М21"_s);
// The keys of these three lines differ, so they can stand in one file without replacing each
// other. Their text lengths give the expected widths: 6, 4, 5 here, then 6, 8 for Fields2 and 7,
// 2, 5, 5 for Fields4.
const QString Fields3 = result(u"1"_s, u"М21"_s, {u"Иванов"_s, u"Клуб"_s, u"45:10"_s});
const QString Fields2 = result(u"2"_s, u"М21"_s, {u"Петров"_s, u"Северный"_s});
const QString Fields4 = result(u"3"_s, u"М21"_s, {u"Сидоров"_s, u"Юг"_s, u"50:00"_s, u"+4:50"_s});

// A row settles when its field first appears, not when it is first shown. In
// GroupLinesOnlyThenResults, row 1 starts as the only row, right-aligned and 0 wide, and turns
// left-aligned and 6 wide once Fields3 comes. In SettledRowsStayWhenTheFieldsDropAndComeBack the
// first load gives widths 6, 4, 5; Fields2 widens row 2 to 8 and drops row 3; Fields4 widens row 1
// to 7, brings row 3 back as it was and adds row 4.
INSTANTIATE_TEST_SUITE_P(
    ResultsLoad, GridAfterLoads,
    ::testing::Values(
        LoadHistoryCase{"GroupLinesOnlyThenResults",
                        {{M21}, {M21, Fields3}},
                        {{u"да"_s, u"6"_s, u"слева"_s, u"нет"_s},
                         {u"да"_s, u"4"_s, u"слева"_s, u"нет"_s},
                         {u"да"_s, u"5"_s, u"справа"_s, u"нет"_s}}},
        LoadHistoryCase{
            "EmptyFileThenResults",
            {{}, {Fields2}},
            {{u"да"_s, u"6"_s, u"слева"_s, u"нет"_s}, {u"да"_s, u"8"_s, u"справа"_s, u"нет"_s}}},
        // Each row takes its values at the poll its field came with, and the row that was last
        // then stays right-aligned; row 1 widens for the longer name that comes later.
        LoadHistoryCase{
            "FieldsComeOverSeveralPolls",
            {{M21}, {M21, groupLine(u"Ж21"_s)}, {M21, Fields2}, {M21, Fields2, Fields4}},
            {{u"да"_s, u"7"_s, u"слева"_s, u"нет"_s},
             {u"да"_s, u"8"_s, u"справа"_s, u"нет"_s},
             {u"да"_s, u"5"_s, u"слева"_s, u"нет"_s},
             {u"да"_s, u"5"_s, u"справа"_s, u"нет"_s}}},
        // A replaced line brings its fields' rows but gives them no width.
        LoadHistoryCase{"ReplacedLineBringsRowsWithoutWidth",
                        {{M21},
                         {result(u"1"_s, u"М21"_s, {u"a"_s, u"b"_s, u"c"_s}),
                          result(u"1"_s, u"М21"_s, {u"Иванов"_s})}},
                        {{u"да"_s, u"6"_s, u"слева"_s, u"нет"_s},
                         {u"да"_s, u"0"_s, u"слева"_s, u"нет"_s},
                         {u"да"_s, u"0"_s, u"справа"_s, u"нет"_s}}},
        // A row nobody set widens to the longest text of the later loads, as if the file had
        // been opened after them; its other cells stay.
        LoadHistoryCase{"LaterLoadsWidenRowsNobodySet",
                        {{Fields3},
                         {Fields3, result(u"1"_s, u"М21"_s, {u"Иванова-Петрова"_s, u"Клуб"_s}),
                          result(u"9"_s, u"М21"_s, {u"a"_s, u"b"_s, u"+55:55:55"_s})}},
                        {{u"да"_s, u"15"_s, u"слева"_s, u"нет"_s},
                         {u"да"_s, u"4"_s, u"слева"_s, u"нет"_s},
                         {u"да"_s, u"9"_s, u"справа"_s, u"нет"_s}}},
        LoadHistoryCase{"ShorterTextsLaterNeverNarrowARow",
                        {{Fields3}, {result(u"1"_s, u"М21"_s, {u"a"_s, u"b"_s, u"c"_s})}},
                        {{u"да"_s, u"6"_s, u"слева"_s, u"нет"_s},
                         {u"да"_s, u"4"_s, u"слева"_s, u"нет"_s},
                         {u"да"_s, u"5"_s, u"справа"_s, u"нет"_s}}},
        // Row 1 is set by hand and row 2's width by a Settings line: neither follows the data.
        LoadHistoryCase{
            "RowsSetByHandOrBySettingsLineKeepTheirWidths",
            {{u"0\tSettings\t2\tда\t3"_s, Fields3},
             {u"0\tSettings\t2\tда\t3"_s, Fields3,
              result(u"7"_s, u"М21"_s, {u"Иванова-Петрова"_s, u"Северный"_s, u"1:45:10"_s})}},
            {HandRow,
             {u"да"_s, u"3"_s, u"слева"_s, u"нет"_s},
             {u"да"_s, u"7"_s, u"справа"_s, u"нет"_s}},
            1},
        // Settled rows take no first-load values again (row 3 stays right-aligned though no
        // longer the last),
        // but their widths follow the longest texts.
        LoadHistoryCase{"SettledRowsStayWhenTheFieldsDropAndComeBack",
                        {{Fields3}, {Fields2}, {Fields2, Fields4}},
                        {{u"да"_s, u"7"_s, u"слева"_s, u"нет"_s},
                         {u"да"_s, u"8"_s, u"слева"_s, u"нет"_s},
                         {u"да"_s, u"5"_s, u"справа"_s, u"нет"_s},
                         {u"да"_s, u"5"_s, u"справа"_s, u"нет"_s}}},
        LoadHistoryCase{"PresetCellsKeepTheirTextWhenTheResultsCome",
                        {{M21, u"0\tSettings\t1\tнет"_s, u"0\tSettings\t3\t\t12"_s},
                         {M21, u"0\tSettings\t1\tнет"_s, u"0\tSettings\t3\t\t12"_s, Fields3}},
                        {{u"нет"_s, u"6"_s, u"слева"_s, u"нет"_s},
                         {u"да"_s, u"4"_s, u"слева"_s, u"нет"_s},
                         {QString(), u"12"_s, u"справа"_s, u"нет"_s}}},
        // Only the first load applies Settings lines, also when no row had its field then.
        LoadHistoryCase{
            "SettingsLineThatComesWithTheResultsIsNotApplied",
            {{M21}, {M21, u"0\tSettings\t1\tнет\t30"_s, Fields2}},
            {{u"да"_s, u"6"_s, u"слева"_s, u"нет"_s}, {u"да"_s, u"8"_s, u"справа"_s, u"нет"_s}}},
        LoadHistoryCase{"RowSetByHandBeforeTheResultsKeepsItsCells",
                        {{M21}, {M21, Fields2}},
                        {HandRow, {u"да"_s, u"8"_s, u"справа"_s, u"нет"_s}},
                        1}),
    [](const ::testing::TestParamInfo<LoadHistoryCase>& info) {
        return std::string(info.param.name);
    });

// A board set up on a file of group and Settings lines ends, once the results come, as it would
// have had the file been opened after them.
class SetUpBeforeTheResults : public ::testing::TestWithParam<QStringList> {};

std::string SetUpBeforeTheResultsName(const ::testing::TestParamInfo<QStringList>& info) {
    // Taken by index, so the names must match the parameter lists below in number and order.
    static const char* const names[] = {"GroupAndFieldCounts", "SettingsLinesAroundTheFields",
                                        "SettingsLineThenAResultWrittenAgain"};
    return names[info.index];
}

// Builds one grid in three loads and another in a single first load of the full file, then
// requires equal cells.
TEST_P(SetUpBeforeTheResults, EndsAsIfOpenedAfterThem) {
    const QStringList& file = GetParam();
    // Keeps the group and Settings lines in file order, which matters when two Settings lines name
    // the same row. Result lines are left out.
    QStringList early;
    for (const QString& line : file) {
        if (line.startsWith(u"0\t"_s))
            early.append(line);
    }

    ResultsLoader loader;
    GroupListModel groups;
    FieldGridModel setUpEarly;
    LoadLines(loader, early, true, groups, setUpEarly);
    // An extra poll before any result exists: it must not settle the rows with their empty-file
    // values.
    LoadLines(loader, early, false, groups, setUpEarly);
    LoadLines(loader, file, false, groups, setUpEarly);

    FieldGridModel openedLate;
    // The loader and the group list are shared with the first grid; only the two grids are
    // compared, so the second grid starts empty.
    LoadLines(loader, file, true, groups, openedLate);

    // The loop takes its bound from one grid, so different row counts must stop the test first.
    ASSERT_EQ(setUpEarly.gridRowCount(), openedLate.gridRowCount());
    // Past the row count too: a preset beyond the fields must not be lost either.
    for (int r = 1; r <= openedLate.gridRowCount() + 2; ++r) {
        for (int column = 0; column <= 4; ++column)
            EXPECT_EQ(setUpEarly.cell(column, r), openedLate.cell(column, r))
                << column << ", " << r;
    }
}

// In the second list both Settings lines for row 2 apply, the earlier one winning, and the preset
// for row 5 lies beyond the four fields. In the third, the empty fields write empty cells in row
// 1, and the replaced result brings rows 2 to 4 with width 0.
INSTANTIATE_TEST_SUITE_P(
    ResultsLoad, SetUpBeforeTheResults,
    ::testing::Values(QStringList{M21, Fields3, Fields2},
                      QStringList{u"0\tSettings\t2\tнет\t3\tпо центру"_s, M21, Fields4, Fields3,
                                  u"0\tSettings\t2\tда"_s, u"0\tSettings\t5\tда\t9"_s},
                      QStringList{u"0\tSettings\t1\t\t\t\tзапятая"_s,
                                  result(u"1"_s, u"М21"_s, {u"a"_s, u"b"_s, u"c"_s, u"d"_s}),
                                  result(u"1"_s, u"М21"_s, {u"Иванов"_s})}),
    SetUpBeforeTheResultsName);

} // namespace

namespace {

const QByteArray SmallList =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ResultList "
    "xmlns=\"http://www.orienteering.org/datastandard/3.0\" status=\"Complete\">"
    "<ClassResult><Class><Name>М21</Name></Class><PersonResult><Person><Id>1</Id><Name>"
    "<Family>Андреев</Family><Given>Антон</Given></Name></Person><Result><Time>2465</Time>"
    "<Status>OK</Status></Result></PersonResult></ClassResult></ResultList>\n";

ResultsFileRead UnchangedReadOf(const SourceValidators& validators) {
    ResultsFileRead read;
    read.ok = true;
    read.unchanged = true;
    read.validators = validators;
    read.stamp.size = validators.size;
    return read;
}

ResultsFileRead TakenRead(const QByteArray& bytes, quint64 hash) {
    ResultsFileRead read;
    read.ok = true;
    read.stamp.size = bytes.size();
    read.validators.known = true;
    read.validators.size = bytes.size();
    read.validators.contentHash = hash;
    read.validators.entityTag = "\"v1\"";
    return read;
}

// A source that says it is as the last good load took it costs no load, and gives what a whole
// load of those bytes gives, for a result list as for the board's own lines; its validators are
// asked about at the next poll only while the snapshot holds the whole body.
TEST(ResultsLoaderUnchanged, AnUnchangedReadGivesWhatTheLastLoadGave) {
    for (const QByteArray& bytes : {SmallList, QByteArray("0\tМ21\n1\tМ21\tАндреев\n")}) {
        SCOPED_TRACE(bytes.left(20).constData());
        ResultsLoader loader;
        ReadStability memory;
        LoadReport first = LoadPolledRead(loader, TakenRead(bytes, 7), bytes, 3, memory).report;
        ASSERT_TRUE(first.fileRead);
        const ReadConfirmation asked = loader.readConfirmation(memory);
        EXPECT_TRUE(asked.validators.known);
        EXPECT_EQ(asked.validators.entityTag, "\"v1\"");

        ResultsFileRead unchanged = UnchangedReadOf(asked.validators);
        const PolledLoad same = LoadPolledRead(loader, unchanged, {}, 3, memory);
        EXPECT_EQ(loader.lastPath(), ResultsLoader::Path::Unchanged);
        ResultsLoader whole;
        const LoadReport wholeFrom3 = LoadAsPolledRead(whole, bytes, 3);
        EXPECT_EQ(LoadDifference(loader.results(), same.report, whole.results(), wholeFrom3), "");

        // Fields measured that the last load left out: its lines are loaded again.
        const PolledLoad from0 = LoadPolledRead(loader, unchanged, {}, 0, memory);
        ResultsLoader whole0;
        const LoadReport wholeFrom0 = LoadAsPolledRead(whole0, bytes, 0);
        EXPECT_EQ(LoadDifference(loader.results(), from0.report, whole0.results(), wholeFrom0), "");
        EXPECT_TRUE(loader.readConfirmation(memory).validators.known);
    }
}

TEST(ResultsLoaderUnchanged, NothingLoadedOrHeldBackIsNeverTakenForUnchanged) {
    ResultsLoader loader;
    ReadStability memory;
    const PolledLoad none = LoadPolledRead(
        loader, UnchangedReadOf(SourceValidators{{}, {}, 5, 7, true}), {}, 0, memory);
    EXPECT_FALSE(none.report.fileRead);
    EXPECT_EQ(loader.results().lineCount(), 0);
    EXPECT_FALSE(loader.readConfirmation(memory).validators.known);

    // A body whose last line was held back is asked for whole again.
    const QByteArray unended = "0\tМ21\n1\tМ21\tАндреев\n2\tМ21\tБорис";
    ResultsFileRead read = TakenRead(unended, 9);
    read.lastLineUnended = true;
    const PolledLoad part = LoadPolledRead(loader, read, unended, 0, memory);
    ASSERT_TRUE(part.report.fileRead);
    EXPECT_EQ(part.hold, ReadHold::UnendedLastLine);
    EXPECT_FALSE(loader.readConfirmation(memory).validators.known);
}

} // namespace

// A blank line (an empty one, or a CR LF alone) is passed over: the lines after it are read.
TEST_F(ResultsLoad, BlankLineIsPassedOverAndTheLinesAfterItAreRead) {
    for (const QString& blank : {QString(), u"\r"_s}) {
        SCOPED_TRACE(blank.size());
        load({u"0\tМ21"_s, u"101\tМ21\t00:45:10\t1\tИванов"_s, blank, u"0\tЖ21"_s,
              u"102\tЖ21\t00:46:00\t1\tПетрова"_s});
        EXPECT_EQ(m_resultLines, (QStringList{u"102\tЖ21\t00:46:00\t1\tПетрова"_s,
                                              u"101\tМ21\t00:45:10\t1\tИванов"_s}));
        EXPECT_EQ(groupNames(), (QStringList{u"Ж21"_s, u"М21"_s}));
    }
}
