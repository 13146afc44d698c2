// SPDX-License-Identifier: GPL-3.0-or-later
#include "ApplyLoad.h"

#include "FieldGridModel.h"
#include "GroupListModel.h"
#include "results/WholeNumber.h"

#include <algorithm>

namespace {

void applySettingsLine(const QStringList& fields, FieldGridModel& grid) {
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

int FirstMeasuredField(bool firstLoad, const FieldGridModel& grid) {
    return firstLoad ? 0 : grid.firstWideningRow() - 1;
}

void ApplyLoad(const LoadReport& report, bool firstLoad, GroupListModel& groups,
               FieldGridModel& grid, const ZerosOfText& zerosOf) {
    if (!report.fileRead)
        return;
    // A list's fields measured in the board's font where that is wider than their length.
    std::vector<int> measured = report.widestFields;
    if (report.listLook && zerosOf) {
        if (measured.size() < report.widestTexts.size())
            measured.resize(report.widestTexts.size(), 0);
        for (size_t f = 0; f < report.widestTexts.size(); ++f)
            for (const QString& text : report.widestTexts[f])
                measured[f] = std::max(measured[f], zerosOf(int(f) + 1, text));
    }

    // The current entry stays on its group by itself while names are inserted before it.
    groups.addNames(report.groupLineNames);
    groups.addNames(report.resultGroupNames);

    const int occurringFields = report.occurringFields;
    const int rowsBefore = grid.gridRowCount();
    grid.setGridRowCount(report.fieldCount + 1);
    grid.numberRows();

    const int lastRow = grid.gridRowCount() - 1;
    if (firstLoad)
        grid.startFirstLoad();
    // A first load fills every row, also one whose field has not come yet (the file holds no
    // result line with it): that row takes the values again at the load its field comes with.
    const int firstRow = firstLoad ? 1 : std::min(grid.settledRows(), occurringFields) + 1;
    const int endRow = firstLoad ? lastRow : occurringFields;
    const std::vector<int>& widest = measured;
    for (int r = firstRow; r <= endRow; ++r) {
        const int width = size_t(r - 1) < widest.size() ? widest[size_t(r - 1)] : 0;
        grid.setFirstLoadValues(
            r, {FieldWords::Shown, QString::number(width),
                WordOf(r == lastRow ? FieldAlignment::Right : FieldAlignment::Left),
                WordOf(FieldWrap::None)});
    }
    if (!firstLoad) {
        // Rows given their values just now already have these widths; the others widen.
        const int measuredRows = int(std::min(widest.size(), size_t(occurringFields)));
        for (int r = 1; r <= measuredRows; ++r)
            grid.widenWidth(r, widest[size_t(r - 1)]);
    }
    if (!firstLoad && report.listLook) {
        // Rows that a list's later export brings (a relay's legs after the first finishers)
        // take its Settings lines, as the first rows did: its first look, widths that follow.
        for (const QStringList& fields : report.settingsLines) {
            const std::optional<int> row = fields.size() > 2 ? StrToInt(fields[2]) : std::nullopt;
            if (row && *row >= rowsBefore && *row <= lastRow && !grid.isSetByHand(*row)) {
                applySettingsLine(fields, grid);
                grid.letWidthFollowLoads(*row);
            }
        }
    }
    grid.settleRows(occurringFields);

    if (firstLoad) {
        // Applied from the last Settings line of the file to the first, so the one nearest the
        // start of the file has the last word on each cell it writes.
        for (const QStringList& fields : report.settingsLines)
            applySettingsLine(fields, grid);
        // A list's own widths are a first look: they widen with its texts, now and later.
        if (report.listLook) {
            for (int r = 1; r <= lastRow; ++r) {
                grid.letWidthFollowLoads(r);
                if (size_t(r - 1) < widest.size())
                    grid.widenWidth(r, widest[size_t(r - 1)]);
            }
        }
    }
}
