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
        grid.setCell(column, *row, fields[field]);
    }
}

} // namespace

LoadReport LoadResultsLines(const QStringList& fileLines, bool firstLoad, QStringList& resultLines,
                            GroupListModel& groups, FieldGridModel& grid) {
    LoadReport report;
    report.fileRead = true;
    int fieldCount = 1;

    resultLines.clear();
    QSet<QString> seenKeys;
    QStringList settingsLines;
    // Each group name once, exactly as written, in the order first met: the group list is
    // offered every spelling but not every line, which would fold and search thousands of
    // times for the same few names.
    QStringList resultGroups;
    QSet<QString> resultGroupNames;
    // Longest text of each display field among the counted lines, for the first-load widths.
    std::vector<int> widestField;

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
        fieldCount = std::max(fieldCount, displayFields);
        if (seenKeys.contains(fields[0]))
            continue;
        seenKeys.insert(fields[0]);
        resultLines.append(line);
        if (fields.size() >= 2 && !resultGroupNames.contains(fields[1])) {
            resultGroupNames.insert(fields[1]);
            resultGroups.append(fields[1]);
        }
        if (firstLoad && displayFields > 0) {
            if (widestField.size() < static_cast<size_t>(displayFields))
                widestField.resize(displayFields, 0);
            for (int d = 0; d < displayFields; ++d)
                widestField[d] = std::max(widestField[d], static_cast<int>(fields[d + 4].size()));
        }
    }

    // The current entry stays on its group by itself while names are inserted before it.
    for (const QString& group : std::as_const(resultGroups))
        groups.addName(group);

    grid.setGridRowCount(fieldCount + 1);
    grid.numberRows();

    if (firstLoad) {
        const int lastRow = grid.gridRowCount() - 1;
        for (int r = 1; r <= lastRow; ++r) {
            grid.setCell(1, r, QStringLiteral("да"));
            const int width = r - 1 < static_cast<int>(widestField.size()) ? widestField[r - 1] : 0;
            grid.setCell(2, r, QString::number(width));
            grid.setCell(3, r, r == lastRow ? QStringLiteral("справа") : QStringLiteral("слева"));
            grid.setCell(4, r, QStringLiteral("нет"));
        }
        // Applied from the last Settings line of the file to the first, so the one nearest the
        // start of the file has the last word on each cell it writes.
        for (const QString& line : std::as_const(settingsLines))
            applySettingsLine(line, grid);
    }

    report.fieldCount = fieldCount;
    return report;
}

LoadReport LoadResultsFile(const QString& path, bool firstLoad, QStringList& resultLines,
                           GroupListModel& groups, FieldGridModel& grid) {
    const ResultsFileRead read = ReadResultsFile(path);
    if (!read.ok) {
        LoadReport report;
        report.error = read.error;
        return report;
    }
    return LoadResultsLines(read.lines, firstLoad, resultLines, groups, grid);
}
