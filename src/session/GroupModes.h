// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class GroupListModel;
class ShownLines;

// The five group modes of the radio buttons: the current finish, or which groups the board
// pages through.
enum class GroupMode { CurrentFinish, All, M, W, Selected };

// Sets the group ticks for the mode (and forgets the group on show in current-finish mode).
// Runs after every click of a mode and every load, so in every mode but Selected the
// operator's own ticks last only until then.
void ApplyGroupMode(GroupMode mode, GroupListModel& groups, ShownLines& shown);
