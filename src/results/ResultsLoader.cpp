#include "ResultsLoader.h"

#include "DelimitedText.h"
#include "ResultsFile.h"
#include "WholeNumber.h"
#include "settings/logic/FieldGridModel.h"
#include "settings/logic/GroupListModel.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace {

const QString MarkerZero = QStringLiteral("0");
const QString MarkerSettings = QStringLiteral("Settings");

void applySettingsLine(const QString& line, FieldGridModel& grid) {
    const QStringList fields = SplitDelimited(line, FieldDelimiter);
    if (fields.size() < 3)
        return;
    const std::optional<int> row = StrToInt(fields[2]);
    // Row 0 is the header and negative rows do not exist: such a line presets nothing.
    if (!row || *row <= 0)
        return;
    for (int column = 1; column <= 4; ++column) {
        const int field = column + 2;
        if (field >= fields.size())
            break;
        grid.presetCell(column, *row, fields[field]);
    }
}

} // namespace

LoadReport LoadResultsLines(const QStringList& fileLines, bool firstLoad, QStringList& resultLines,
                            GroupListModel& groups, FieldGridModel& grid) {
    LoadReport report;
    report.fileRead = true;
    // The most display fields of any result line, a replaced one too: rows up to here have
    // their field in the file.
    int occurringFields = 0;

    resultLines.clear();
    QSet<QString> seenKeys;
    QStringList settingsLines;
    // Each group name once, exactly as written, in the order first met: the group list is
    // offered every spelling but not every line, which would fold and search thousands of
    // times for the same few names.
    QStringList resultGroups;
    QSet<QString> resultGroupNames;
    // Longest text of each display field among the counted lines, for the first-load widths.
    // Only fields whose rows may still take those values are measured: a settled board costs
    // a poll nothing here.
    std::vector<int> widestField;
    const int firstMeasuredField = firstLoad ? 0 : grid.settledRows();

    for (qsizetype i = fileLines.size() - 1; i >= 0; --i) {
        const QString& line = fileLines[i];
        const QStringList fields = SplitDelimited(line, FieldDelimiter);
        // An empty line, or a "0" with nothing after it, holds nothing to read: passed over.
        if (fields.isEmpty())
            continue;
        if (fields[0] == MarkerZero) {
            if (fields.size() < 2)
                continue;
            if (fields[1] == MarkerSettings)
                settingsLines.append(line);
            else
                groups.addName(fields[1]);
            continue;
        }

        const int displayFields =
            static_cast<int>(std::min<qsizetype>(fields.size() - 4, MaxFieldCount));
        occurringFields = std::max(occurringFields, displayFields);
        if (seenKeys.contains(fields[0]))
            continue;
        seenKeys.insert(fields[0]);
        resultLines.append(line);
        if (fields.size() >= 2 && !resultGroupNames.contains(fields[1])) {
            resultGroupNames.insert(fields[1]);
            resultGroups.append(fields[1]);
        }
        if (displayFields > firstMeasuredField) {
            if (widestField.size() < static_cast<size_t>(displayFields))
                widestField.resize(displayFields, 0);
            for (int d = firstMeasuredField; d < displayFields; ++d)
                widestField[d] = std::max(widestField[d], static_cast<int>(fields[d + 4].size()));
        }
    }

    // The current entry stays on its group by itself while names are inserted before it.
    for (const QString& group : std::as_const(resultGroups))
        groups.addName(group);

    const int fieldCount = std::max(occurringFields, 1);
    grid.setGridRowCount(fieldCount + 1);
    grid.numberRows();

    const int lastRow = grid.gridRowCount() - 1;
    if (firstLoad)
        grid.startFirstLoad();
    // A first load fills every row, also one whose field has not come yet (the file holds no
    // result line with it): that row takes the values again at the load its field comes with.
    const int firstRow = firstLoad ? 1 : std::min(grid.settledRows(), occurringFields) + 1;
    const int endRow = firstLoad ? lastRow : occurringFields;
    for (int r = firstRow; r <= endRow; ++r) {
        const int width = r - 1 < static_cast<int>(widestField.size()) ? widestField[r - 1] : 0;
        grid.setFirstLoadValues(r,
                                {QStringLiteral("да"), QString::number(width),
                                 r == lastRow ? QStringLiteral("справа") : QStringLiteral("слева"),
                                 QStringLiteral("нет")});
    }
    grid.settleRows(occurringFields);

    if (firstLoad) {
        // Applied from the last Settings line of the file to the first, so the one nearest the
        // start of the file has the last word on each cell it writes.
        for (const QString& line : std::as_const(settingsLines))
            applySettingsLine(line, grid);
    }

    report.fieldCount = fieldCount;
    report.resultLineCount = resultLines.size();
    return report;
}

LoadReport LoadResultsFile(const QString& path, bool firstLoad, QStringList& resultLines,
                           GroupListModel& groups, FieldGridModel& grid) {
    const ResultsFileRead read = ReadResultsFile(path);
    if (!read.ok) {
        LoadReport report;
        report.failure = read.failure;
        report.error = read.error;
        return report;
    }
    return LoadResultsLines(read.lines, firstLoad, resultLines, groups, grid);
}
