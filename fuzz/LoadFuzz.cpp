// SPDX-License-Identifier: GPL-3.0-or-later
// File bytes through the first load, a reload and ticks in each group mode to the drawing of
// every board item. The input's first line holds what the operator types, TAB-separated: rows,
// columns, the highest page start, the poll period, the board's left, top, width and height,
// the digits of the groups to tick, and where to cut the file; the rest is the results file.
// The file is also loaded as its part before the cut followed by the whole, as a poll of a
// growing file does, and must load as it does whole. The board's header and
// list follow from the typed texts as they do in the program.
#include "FuzzCheck.h"
#include "board/logic/RowLayout.h"
#include "cycle/BoardCycle.h"
#include "cycle/ShownLines.h"
#include "results/DelimitedText.h"
#include "results/IofResultList.h"
#include "results/ResultsFile.h"
#include "results/ResultsLoader.h"
#include "settings/logic/ApplyLoad.h"
#include "settings/logic/BoardPlacement.h"
#include "settings/logic/FieldGridModel.h"
#include "settings/logic/GroupListModel.h"
#include "settings/logic/GroupModes.h"
#include "support/SameLoad.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

struct Snapshot {
    QStringList resultLines;
    QStringList groups;
    QStringList grid;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

Snapshot snapshot(const QStringList& resultLines, const GroupListModel& groups,
                  const FieldGridModel& grid) {
    Snapshot s{resultLines, {}, {}};
    for (int i = 0; i < groups.count(); ++i)
        s.groups.append(groups.name(i));
    for (int r = 0; r < grid.gridRowCount(); ++r)
        for (int c = 0; c < FieldGridModel::ColumnCount; ++c)
            s.grid.append(grid.cell(c, r));
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype firstBreak = bytes.indexOf('\n');
    const QStringList strip =
        QString::fromUtf8(firstBreak < 0 ? bytes : bytes.left(firstBreak)).split(u'\t');
    const QByteArray fileBytes = firstBreak < 0 ? QByteArray() : bytes.mid(firstBreak + 1);
    const QStringList fileLines = DecodeResultsText(fileBytes);

    ResultsLoader loader;
    GroupListModel groups;
    FieldGridModel grid;
    grid.setCell(0, 1, QStringLiteral("1"));
    const LoadReport report = loader.loadBytes(fileBytes, FirstMeasuredField(true, grid));
    ApplyLoad(report, true, groups, grid);
    const QStringList resultLines = loader.results().lines();
    Require(report.fileRead, "a load of lines did not count as read");
    Require(report.resultLineCount == resultLines.size(), "the report miscounts the lines");
    Require(grid.gridRowCount() <= MaxFieldCount + 1, "the grid grew past its cap");

    const QSet<QString> inFile(fileLines.begin(), fileLines.end());
    QSet<QString> keys;
    for (const QString& line : std::as_const(resultLines)) {
        Require(inFile.contains(line), "a kept line is no line of the file");
        const QString key = SplitDelimited(line, FieldDelimiter).value(0);
        Require(!keys.contains(key), "two kept lines share a key");
        keys.insert(key);
    }

    // The fast split, the group index and the order-key numbers agree, line by line, with
    // the plain way of reading each kept line.
    const ResultsSnapshot& results = loader.results();
    QStringList orderKeys;
    for (qsizetype i = 0; i < results.lineCount(); ++i) {
        const QStringList fields = SplitDelimited(resultLines[i], FieldDelimiter);
        Require(results.fieldCount(i) == fields.size(), "a line's fields are miscounted");
        for (qsizetype f = 0; f < fields.size(); ++f)
            Require(results.fieldText(i, f) == fields[f], "a field differs from the plain split");
        Require(results.groupName(results.groupOf(i)) == fields.value(1),
                "a line is in another group than its group field");
        Require(results.takesPlace(i) == (fields.value(3) == u"1"),
                "a line's place flag differs from its field");
        orderKeys.append(fields.value(2));
    }
    // Counted by hand, pair by pair: only where the lines are few.
    for (qsizetype i = 0; i < results.lineCount() && results.lineCount() <= 300; ++i) {
        qsizetype smaller = 0;
        for (const quint32 other : results.linesOfGroup(results.groupOf(i)))
            smaller += orderKeys[other] < orderKeys[i];
        Require(results.smallerOrderKeys(i) == smaller, "a place differs from counting by hand");
    }

    const Snapshot loaded = snapshot(resultLines, groups, grid);
    ApplyLoad(loader.loadBytes(fileBytes, FirstMeasuredField(false, grid)), false, groups, grid);
    Require(snapshot(loader.results().lines(), groups, grid) == loaded,
            "reloading the same file changed it");

    // The part before the cut, then the whole, by one loader (lines appended, where the part
    // ends a line) and by loads of the whole bytes each time: the same lines, reports, groups
    // and grid.
    {
        const qsizetype cut =
            qsizetype(strip.value(9).toULongLong() % quint64(fileBytes.size() + 1));
        ResultsLoader polled;
        ResultsLoader whole;
        GroupListModel polledGroups;
        GroupListModel wholeGroups;
        FieldGridModel polledGrid;
        FieldGridModel wholeGrid;
        // The later loads as a poll's read hands them over (only what follows the bytes loaded
        // before), or as bytes. A read of bytes that look like a result list converts the list,
        // and a read refuses bytes of another kind for what they seem, which a load of lines
        // never does: those are given as bytes.
        const bool asReads = strip.value(9).size() % 2 == 1;
        // Its first half before that, so that lines are appended to lines appended before.
        const std::vector<QByteArray> loads = {fileBytes.first(cut / 2), fileBytes.first(cut),
                                               fileBytes};
        for (size_t l = 0; l < loads.size(); ++l) {
            const QByteArray& bytes = loads[l];
            const bool first = l == 0;
            const bool asRead = asReads && !LooksLikeResultList(bytes) && !NotAResultsFile(bytes);
            const LoadReport fromPolled =
                asRead && !first
                    ? LoadAsPolledRead(polled, bytes, FirstMeasuredField(first, polledGrid))
                    : polled.loadBytes(bytes, FirstMeasuredField(first, polledGrid));
            const LoadReport fromWhole =
                whole.loadBytes(bytes, FirstMeasuredField(first, wholeGrid));
            Require(
                LoadDifference(polled.results(), fromPolled, whole.results(), fromWhole).empty(),
                "a load after a part of the file differs from a load of the whole");
            ApplyLoad(fromPolled, first, polledGroups, polledGrid);
            ApplyLoad(fromWhole, first, wholeGroups, wholeGrid);
            Require(snapshot({}, polledGroups, polledGrid) == snapshot({}, wholeGroups, wholeGrid),
                    "a load after a part of the file leaves other groups or grid rows");
            whole = ResultsLoader();
        }
    }

    CycleControls controls;
    controls.rowsText = strip.value(0);
    controls.columnsText = strip.value(1);
    controls.pageUpToText = strip.value(2);
    controls.pollSecondsText = strip.value(3);
    const QRect bounds =
        BoardBounds(strip.value(4), strip.value(5), strip.value(6), strip.value(7), QPoint(0, 0));
    Require(bounds.width() >= 0 && bounds.height() >= 0, "a board of negative size");
    const HeaderGeometry header = BoardHeaderGeometry(bounds.height(), controls.rowsText);
    Require(header.panelHeight >= 0 && header.marginTop >= 0, "a header of negative size");
    controls.panelHeight = header.panelHeight;
    controls.panelMarginTop = header.marginTop;
    const int listWidth = bounds.width();
    if (strip.size() > 8)
        for (int i = 0; i < groups.count(); ++i)
            groups.setChecked(i, strip[8].contains(QString::number(i)));

    const TextMeasurer measure = [](QStringView text) { return static_cast<int>(text.size()) * 9; };
    const GridCellReader cells = [&grid](int column, int row) { return grid.cell(column, row); };
    ShownLines shown;
    for (GroupMode mode : {GroupMode::CurrentFinish, GroupMode::All, GroupMode::M, GroupMode::W,
                           GroupMode::Selected}) {
        ApplyGroupMode(mode, groups, shown);
        BoardView view;
        view.columns = BoardColumns(controls.columnsText);
        QString filePanel;
        int rowLineCount = 1;
        for (int tick = 0; tick < 3; ++tick) {
            if (mode == GroupMode::CurrentFinish)
                CurrentFinishStep(loader.results(), controls, view, filePanel);
            else
                GroupStep(loader.results(), controls, groups, grid, shown, rowLineCount, view,
                          filePanel);
            Require(rowLineCount >= 1, "a row of no text lines");
            // Beyond a few hundred rows the board is off any screen; the drawing of the first
            // ones is what can go wrong.
            const qsizetype drawn = std::min<qsizetype>(view.items.size(), 200);
            for (qsizetype i = 0; i < drawn; ++i) {
                RowLayoutInput input;
                input.item = view.items[i];
                const int top = static_cast<int>(std::min<qint64>(
                    qint64{view.itemHeight} * i, std::numeric_limits<int>::max() / 2));
                input.itemRect = {0, top, listWidth, top + std::max(view.itemHeight, 0)};
                input.m = controls.panelMarginTop;
                input.H = controls.panelHeight;
                input.currentFinish = mode == GroupMode::CurrentFinish;
                LayoutBoardRow(input, cells, measure);
            }
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The models are QObjects; an application object makes them behave as in the program.
    static QCoreApplication app(*argc, *argv);
    return 0;
}
