// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "results/ResultsLoader.h"

#include <QStringView>

#include <functional>

class FieldGridModel;
class GroupListModel;

// The display field from which a load measures texts for widths: every field at a first load,
// afterwards from the first row whose width follows the loads (see FieldGridModel), so that a
// poll of a board whose rows were all set measures nothing.
int FirstMeasuredField(bool firstLoad, const FieldGridModel& grid);

// Brings the settings window's models up to what a load found (nothing, for a load whose read
// failed). The groups it met are added to the list: the group lines' names first, then the
// result lines' groups, each in the order met. The grid gets a row per display field and its
// numbers. A first load gives every grid row its first-load values and then applies the file's
// Settings lines; a later load gives them to each row whose display field occurs in a result
// line for the first time (see FieldGridModel). A first-load width is the longest text of the
// field among the counted lines; a row is right-aligned when it is the grid's last. A later load
// also widens every row whose width follows the loads to its field's longest text.
//
// A result list's widths follow its later exports too, its Settings lines' ones included (the
// rows that a later export brings take its Settings lines for them, as the first rows did), and
// are never narrower than its fields' longest texts measured by `zerosOf` (how many digit
// zeros of the board's font the cell of grid row `row` must be for the text to show whole): a
// Cyrillic word is wider than as many zeros as it has letters.
using ZerosOfText = std::function<int(int row, QStringView text)>;
void ApplyLoad(const LoadReport& report, bool firstLoad, GroupListModel& groups,
               FieldGridModel& grid, const ZerosOfText& zerosOf = {});
