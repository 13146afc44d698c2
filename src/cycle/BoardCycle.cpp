#include "BoardCycle.h"

#include "board/logic/CellLines.h"
#include "cycle/ShownLines.h"
#include "results/DelimitedText.h"
#include "results/WholeNumber.h"
#include "settings/logic/FieldGridModel.h"
#include "settings/logic/GroupListModel.h"

#include <QHash>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

const QString PlaceFlag = QStringLiteral("1");
const QString ShownWord = QStringLiteral("да");

// A short line reads as having empty fields past its end.
QString fieldAt(const QStringList& fields, qsizetype i) {
    return i < fields.size() ? fields.at(i) : QString();
}

// The first n characters; the empty text for n of 0 or less (QString::left would give it all).
QString cutTo(const QString& text, qsizetype n) {
    return n <= 0 ? QString() : text.left(n);
}

int clampToInt(qint64 v) {
    return static_cast<int>(
        std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Order keys compare by UTF-16 code unit, a proper prefix first, unlike the shown lines' order.
bool codeUnitLess(const QString& a, const QString& b) {
    return std::lexicographical_compare(a.utf16(), a.utf16() + a.size(), b.utf16(),
                                        b.utf16() + b.size());
}

qint64 rowHeight(const CycleControls& c) {
    return qint64{c.panelHeight} + 2 * qint64{c.panelMarginTop};
}

// Rows as the group step uses them: a board of no rows still holds one, and divides by it.
qint64 groupRows(const QString& noS) {
    return std::max(1, StrToIntDef(noS, 20));
}

qint64 groupCols(const QString& nmCol) {
    return std::max(0, StrToIntDef(nmCol, 1));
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
bool rotate(const QStringList& resultLines, GroupListModel& groups, ShownLines& shown,
            QString& filePanel) {
    const int itemCount = groups.count();
    bool found = false;
    if (itemCount > 0) {
        int i = groups.currentIndex();
        const int stop = i < 0 ? itemCount - 1 : i;
        ++i;

        // Which lines belong to which group, found once at the first ticked item, so that a
        // rotation past many ticked groups without lines does not split every line for each.
        bool indexed = false;
        QHash<QString, QList<qsizetype>> linesByGroup;
        for (;;) {
            if (i >= itemCount)
                i = 0;
            if (groups.isChecked(i)) {
                if (!indexed) {
                    for (qsizetype l = 0; l < resultLines.size(); ++l)
                        linesByGroup[fieldAt(SplitDelimited(resultLines.at(l), FieldDelimiter), 1)]
                            .append(l);
                    indexed = true;
                }
                QStringList entries;
                for (const qsizetype l : linesByGroup.value(groups.name(i))) {
                    QStringList fields = SplitDelimited(resultLines.at(l), FieldDelimiter);
                    fields.remove(0, std::min<qsizetype>(2, fields.size()));
                    entries.append(JoinDelimited(fields, FieldDelimiter));
                }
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

void fillPage(qint64 start, const CycleControls& c, const GroupListModel& groups,
              const ShownLines& shown, int rowLineCount, BoardView& view) {
    view.items.clear();
    view.itemHeight = clampToInt(qint64{clampToInt(rowHeight(c))} * rowLineCount);

    const qint64 end =
        std::min<qint64>(start + PageSize(c.noS, c.nmCol, rowLineCount) - 1, shown.count());
    view.header = QStringLiteral("    ") + groups.name(groups.currentIndex());
    view.count = QString::number(start) + QStringLiteral(" - ") + QString::number(end) +
                 QStringLiteral("    ");

    if (start == 1) {
        // Only as many columns as the first page fills; later pages keep them. A column holds
        // whole rows, so tall rows are counted by how many fit in one: counting text lines
        // instead would leave the last row of, say, eight two-line rows on fifteen lines in a
        // column that is never shown.
        const qint64 rowsPerColumn =
            std::max<qint64>(1, groupRows(c.noS) / std::max(1, rowLineCount));
        const qint64 needed = (end - start) / rowsPerColumn + 1;
        const qint64 cols = groupCols(c.nmCol);
        view.columns = static_cast<int>(needed < cols ? needed : cols);
    }

    for (qint64 n = start; n <= end; ++n) {
        const QStringList fields =
            SplitDelimited(shown.at(static_cast<int>(n - 1)), FieldDelimiter);
        const QString column0 = fieldAt(fields, 1) == PlaceFlag ? QString::number(n) : QString();
        view.items.append(ComposeBoardItem(column0, fields, 2));
    }
}

} // namespace

QString ComposeBoardItem(const QString& column0, const QStringList& fields,
                         qsizetype firstDisplayField) {
    QString item = column0;
    for (qsizetype f = firstDisplayField; f < fields.size(); ++f) {
        item += FieldDelimiter;
        item += fields.at(f);
    }
    return item;
}

QString CurrentFinishColumn0(const QString& group, bool takesPlace, qint64 place) {
    const QString shortGroup = cutTo(group, 4);
    if (!takesPlace)
        return shortGroup;
    return QString::number(place) + QStringLiteral(" в ") + shortGroup;
}

void CurrentFinishStep(const QStringList& resultLines, const CycleControls& controls,
                       BoardView& view, QString& filePanel) {
    filePanel = QStringLiteral("  ");
    view.count = QString::number(resultLines.size()) + QStringLiteral("  ");
    view.header = QStringLiteral("  Финиш");
    view.items.clear();
    view.itemHeight = clampToInt(rowHeight(controls));

    const qint64 rows = std::max(0, StrToIntDef(controls.noS, 3));
    const qint64 cols = std::max(0, StrToIntDef(controls.nmCol, 1));
    const qsizetype shownCount =
        static_cast<qsizetype>(std::min<qint64>(rows * cols, resultLines.size()));
    if (shownCount == 0)
        return;

    std::vector<QStringList> shownFields;
    shownFields.reserve(shownCount);
    QHash<QString, std::vector<QString>> orderKeysByGroup;
    for (qsizetype i = 0; i < shownCount; ++i) {
        shownFields.push_back(SplitDelimited(resultLines.at(i), FieldDelimiter));
        if (fieldAt(shownFields.back(), 3) == PlaceFlag)
            orderKeysByGroup.insert(fieldAt(shownFields.back(), 1), {});
    }

    // A place counts the lines of the whole file's group with a smaller order key; sorting the
    // keys of each group once makes that a binary search per shown line.
    if (!orderKeysByGroup.isEmpty()) {
        for (const QString& line : resultLines) {
            const QStringList fields = SplitDelimited(line, FieldDelimiter);
            const auto it = orderKeysByGroup.find(fieldAt(fields, 1));
            if (it != orderKeysByGroup.end())
                it->push_back(fieldAt(fields, 2));
        }
        for (auto& keys : orderKeysByGroup)
            std::sort(keys.begin(), keys.end(), codeUnitLess);
    }

    for (qsizetype i = shownCount - 1; i >= 0; --i) {
        const QStringList& fields = shownFields[i];
        const QString group = fieldAt(fields, 1);
        const bool takesPlace = fieldAt(fields, 3) == PlaceFlag;
        qint64 place = 0;
        if (takesPlace) {
            const std::vector<QString>& keys = orderKeysByGroup[group];
            place =
                1 + (std::lower_bound(keys.begin(), keys.end(), fieldAt(fields, 2), codeUnitLess) -
                     keys.begin());
        }
        view.items.append(
            ComposeBoardItem(CurrentFinishColumn0(group, takesPlace, place), fields, 4));
    }
}

qint64 PageSize(const QString& noS, const QString& nmCol, int rowLineCount) {
    const qint64 perColumn = std::max<qint64>(1, groupRows(noS) / std::max(1, rowLineCount));
    return perColumn * groupCols(nmCol);
}

int ComputeRowLineCount(const ShownLines& shown, const FieldGridModel& grid) {
    qsizetype tallest = 1;
    for (const QString& entry : shown.lines()) {
        const QStringList fields = SplitDelimited(entry, FieldDelimiter);
        for (qsizetype f = 2; f < fields.size(); ++f) {
            const int gridRow =
                static_cast<int>(std::min<qsizetype>(f - 1, std::numeric_limits<int>::max()));
            if (grid.cell(1, gridRow) != ShownWord)
                continue;
            tallest = std::max(tallest, CellLines(fields.at(f), grid.cell(4, gridRow)).size());
        }
    }
    return clampToInt(tallest);
}

void GroupStep(const QStringList& resultLines, const CycleControls& controls,
               GroupListModel& groups, const FieldGridModel& grid, ShownLines& shown,
               int& rowLineCount, BoardView& view, QString& filePanel) {
    rowLineCount = std::max(1, rowLineCount);
    qint64 start = previousStart(view.count);
    if (start <= 0)
        start = 1;
    else
        start += PageSize(controls.noS, controls.nmCol, rowLineCount);

    const qint64 sd = StrToIntDef(controls.sd, 20);
    if (start > shown.count() || start > sd) {
        if (rotate(resultLines, groups, shown, filePanel)) {
            start = 1;
            rowLineCount = ComputeRowLineCount(shown, grid);
        }
    }

    // Past the last line (no group found) the board keeps what earlier ticks left on it.
    if (start <= shown.count())
        fillPage(start, controls, groups, shown, rowLineCount, view);
}

int NextTimerInterval(const QString& timInt) {
    // Only pasted text gets a negative number into the edit; it must not give a negative delay.
    const qint64 ms = qint64{StrToIntDef(timInt, 15)} * 1000 + 1000;
    return static_cast<int>(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max()));
}
