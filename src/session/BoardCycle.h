// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "board/logic/BoardView.h"

#include <QString>
#include <QStringList>

class FieldGridModel;
class GroupListModel;
class ResultsSnapshot;
class ShownLines;

// The settings a tick reads, as the texts of their edits at the moment of the tick, and the
// board header's geometry, from which the row height follows.
struct CycleControls {
    QString rowsText;        // rows per list column
    QString columnsText;     // list columns
    QString pageUpToText;    // the highest line number at which a further page may begin
    QString pollSecondsText; // polling period in seconds
    int panelHeight = 0;
    int panelMarginTop = 0;
};

// Column 0 of a current-finish row: the place and " в " when the line takes a place, then the
// group cut to its first four characters.
QString CurrentFinishColumn0(const QString& group, bool takesPlace, qint64 place);

// The current-finish view: the rows × cols most recent result lines, oldest of them first,
// each with its group and, when it takes a place, its place within the group.
void CurrentFinishStep(const ResultsSnapshot& results, const CycleControls& controls,
                       BoardView& view, QString& filePanel);

// Lines of one group per page: reads the page start back from view.count, moves on to the next
// ticked group with lines when the group's pages are done, and fills the next page.
void GroupStep(const ResultsSnapshot& results, const CycleControls& controls,
               GroupListModel& groups, const FieldGridModel& grid, ShownLines& shown,
               int& rowLineCount, BoardView& view, QString& filePanel);

// A result line as the group pages show it: its fields from the order key on, joined as
// JoinDelimited joins them.
QString ShownEntry(const ResultsSnapshot& results, qsizetype line);

// Lines per page: at least one line per list column, so that a group whose tallest row is
// taller than the board still pages on. A row count of 0 or less counts as one row.
qint64 PageSize(const QString& rowsText, const QString& columnsText, int rowLineCount);

// The tallest shown cell of the group, in text lines (at least 1).
int ComputeRowLineCount(const ShownLines& shown, const FieldGridModel& grid);

// The delay before the next tick in ms: the poll period in seconds and one more, within what a
// timer takes.
int NextTimerInterval(const QString& pollSecondsText);

// Only a tick that comes after a full polling period re-reads the file; the first tick after a
// start (50 ms) shows what the last load left.
inline bool TickReloads(int timerInterval) {
    return timerInterval > 1000;
}
