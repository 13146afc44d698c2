// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoardCycle.h"

#include "board/logic/CellLines.h"
#include "board/logic/RowLayout.h"
#include "results/DelimitedText.h"
#include "results/ResultsSnapshot.h"
#include "results/Utf8Text.h"
#include "results/WholeNumber.h"
#include "session/FieldGridModel.h"
#include "session/GroupListModel.h"
#include "session/ShownLines.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace {

const QString PlaceFlag = QStringLiteral("1");

// The first n characters; the empty text for n of 0 or less (QString::left would give it all).
QString cutTo(const QString& text, qsizetype n) {
    return n <= 0 ? QString() : text.left(n);
}

int clampToInt(qint64 v) {
    return static_cast<int>(
        std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

qint64 rowHeight(const CycleControls& c) {
    return qint64{c.panelHeight} + 2 * qint64{c.panelMarginTop};
}

// Rows as the group step uses them: a board of no rows still holds one, and divides by it.
qint64 groupRows(const QString& rowsText) {
    return std::max(1, StrToIntDef(rowsText, 20));
}

qint64 groupCols(const QString& columnsText) {
    return std::max(0, StrToIntDef(columnsText, 1));
}

// The page start read back from the count caption: the number before " - ", or 0.
qint64 previousStart(const QString& count) {
    const qsizetype hyphen = count.indexOf(u'-');
    if (hyphen < 0)
        return 0;
    // 1-based position p of the hyphen, cut to p - 2 characters: drops the blank before it.
    return StrToIntDef(cutTo(count, hyphen - 1), 0);
}

// The rotation: from the item after the group on show round to the group on show itself,
// the first ticked item whose group has lines becomes the group on show.
bool rotate(const ResultsSnapshot& results, GroupListModel& groups, ShownLines& shown,
            QString& filePanel) {
    const int itemCount = groups.count();
    bool found = false;
    if (itemCount > 0) {
        int i = groups.currentIndex();
        const int stop = i < 0 ? itemCount - 1 : i;
        ++i;
        for (;;) {
            if (i >= itemCount)
                i = 0;
            if (groups.isChecked(i)) {
                QStringList entries;
                for (const quint32 line : results.linesOfGroup(results.findGroup(groups.name(i))))
                    entries.append(ShownEntry(results, line));
                shown.assign(entries);
                found = shown.count() > 0;
            }
            if (found || i == stop)
                break;
            ++i;
        }
        groups.setCurrentIndex(i);
    }
    filePanel = QStringLiteral("  ") + groups.name(groups.currentIndex());
    return found;
}

// Column 0, then a TAB and each field from `first` on.
template <typename Fields>
QString composeItem(const QString& column0, qsizetype count, qsizetype first, Fields field) {
    QString item = column0;
    for (qsizetype f = first; f < count; ++f) {
        item += FieldDelimiter;
        field(item, f);
    }
    return item;
}

void fillPage(qint64 start, const CycleControls& c, const GroupListModel& groups,
              const ShownLines& shown, int rowLineCount, bool placesGiven, BoardView& view) {
    view.items.clear();
    view.currentFinish = false;
    view.itemHeight = clampToInt(qint64{clampToInt(rowHeight(c))} * rowLineCount);

    const qint64 end = std::min<qint64>(
        start + PageSize(c.rowsText, c.columnsText, rowLineCount) - 1, shown.count());
    view.header = QStringLiteral("    ") + groups.name(groups.currentIndex());
    view.count = QString::number(start) + QStringLiteral(" - ") + QString::number(end) +
                 QStringLiteral("    ");

    if (start == 1) {
        // Only as many columns as the first page fills; later pages keep them. A column holds
        // whole rows, so tall rows are counted by how many fit in one: counting text lines
        // instead would leave the last row of, say, eight two-line rows on fifteen lines in a
        // column that is never shown.
        const qint64 rowsPerColumn =
            std::max<qint64>(1, groupRows(c.rowsText) / std::max(1, rowLineCount));
        const qint64 needed = (end - start) / rowsPerColumn + 1;
        const qint64 cols = groupCols(c.columnsText);
        view.columns = static_cast<int>(needed < cols ? needed : cols);
    }

    for (qint64 n = start; n <= end; ++n) {
        const int i = static_cast<int>(n - 1);
        // A line's number in the group's order, or the place its source gives it.
        QString column0;
        if (!placesGiven && shown.field(i, 1) == PlaceFlag)
            column0 = QString::number(n);
        else if (const qint64 place = placesGiven ? GivenPlace(shown.field(i, 1).toLatin1()) : 0)
            column0 = QString::number(place);
        view.items.append(
            composeItem(column0, shown.fieldCount(i), 2, [&](QString& item, qsizetype f) {
                AppendShownField(item, shown.field(i, f));
            }));
    }
}

} // namespace

QString CurrentFinishColumn0(const QString& group, bool takesPlace, qint64 place) {
    const QString shortGroup = cutTo(group, 4);
    if (!takesPlace)
        return shortGroup;
    return QString::number(place) + QStringLiteral(" в ") + shortGroup;
}

void CurrentFinishStep(const ResultsSnapshot& results, const CycleControls& controls,
                       BoardView& view, QString& filePanel) {
    filePanel = QStringLiteral("  ");
    view.count = QString::number(results.lineCount()) + QStringLiteral("  ");
    view.header = QStringLiteral("  Финиш");
    view.items.clear();
    view.currentFinish = true;
    view.itemHeight = clampToInt(rowHeight(controls));

    const qint64 rows = std::max(0, StrToIntDef(controls.rowsText, 3));
    const qint64 cols = std::max(0, StrToIntDef(controls.columnsText, 1));
    const qsizetype shownCount =
        static_cast<qsizetype>(std::min<qint64>(rows * cols, results.lineCount()));
    if (shownCount == 0)
        return;

    for (qsizetype i = shownCount - 1; i >= 0; --i) {
        // A place is the source's own, or counts the lines of the whole file's group with a
        // smaller order key.
        const qint64 given = results.placesGiven() ? GivenPlace(results.field(i, 3)) : 0;
        const bool takesPlace = results.placesGiven() ? given > 0 : results.takesPlace(i);
        const qint64 place = results.placesGiven() ? given
                             : takesPlace          ? 1 + results.smallerOrderKeys(i)
                                                   : 0;
        const QString column0 =
            CurrentFinishColumn0(results.groupName(results.groupOf(i)), takesPlace, place);
        view.items.append(
            composeItem(column0, results.fieldCount(i), 4, [&](QString& item, qsizetype f) {
                AppendShownField(item, results.field(i, f));
            }));
    }
}

QString ShownEntry(const ResultsSnapshot& results, qsizetype line) {
    const qsizetype count = results.fieldCount(line);
    // As JoinDelimited writes a lone empty field: otherwise it would read as no field at all.
    if (count == 3 && results.field(line, 2).isEmpty())
        return QStringLiteral("\"\"");
    QString entry;
    for (qsizetype f = 2; f < count; ++f) {
        if (f > 2)
            entry += FieldDelimiter;
        const QByteArrayView text = results.field(line, f);
        // A field that holds a TAB or a quote is quoted, as JoinDelimited quotes it; a field
        // holds no NUL, since a line is split only up to its first.
        if (text.contains('\t') || text.contains('"'))
            entry += JoinDelimited({DecodePlain(text)}, FieldDelimiter);
        else
            AppendPlain(entry, text);
    }
    return entry;
}

qint64 PageSize(const QString& rowsText, const QString& columnsText, int rowLineCount) {
    const qint64 perColumn = std::max<qint64>(1, groupRows(rowsText) / std::max(1, rowLineCount));
    return perColumn * groupCols(columnsText);
}

int ComputeRowLineCount(const ShownLines& shown, const FieldGridModel& grid) {
    // What the grid says of each field, read once per field rather than once per line.
    std::vector<std::optional<FieldLook>> looks;
    qsizetype tallest = 1;
    for (int i = 0; i < shown.count(); ++i) {
        const qsizetype fields = shown.fieldCount(i);
        if (looks.size() < size_t(fields))
            looks.resize(size_t(fields));
        for (qsizetype f = 2; f < fields; ++f) {
            std::optional<FieldLook>& look = looks[size_t(f)];
            if (!look)
                look = grid.look(
                    static_cast<int>(std::min<qsizetype>(f - 1, std::numeric_limits<int>::max())));
            if (look->shown)
                tallest = std::max(tallest, CellLineCount(shown.field(i, f), look->wrap));
        }
    }
    return clampToInt(tallest);
}

void GroupStep(const ResultsSnapshot& results, const CycleControls& controls,
               GroupListModel& groups, const FieldGridModel& grid, ShownLines& shown,
               int& rowLineCount, BoardView& view, QString& filePanel) {
    rowLineCount = std::max(1, rowLineCount);
    qint64 start = previousStart(view.count);
    if (start <= 0)
        start = 1;
    else
        start += PageSize(controls.rowsText, controls.columnsText, rowLineCount);

    const qint64 pageUpToText = StrToIntDef(controls.pageUpToText, 20);
    if (start > shown.count() || start > pageUpToText) {
        if (rotate(results, groups, shown, filePanel)) {
            start = 1;
            rowLineCount = ComputeRowLineCount(shown, grid);
        }
    }

    // Past the last line (no group found) the board keeps what earlier ticks left on it.
    if (start <= shown.count())
        fillPage(start, controls, groups, shown, rowLineCount, results.placesGiven(), view);
}

int NextTimerInterval(const QString& pollSecondsText) {
    // Only pasted text gets a negative number into the edit; it must not give a negative delay.
    const qint64 ms = qint64{StrToIntDef(pollSecondsText, 15)} * 1000 + 1000;
    return static_cast<int>(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max()));
}
