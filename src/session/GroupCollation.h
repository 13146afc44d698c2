// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCollator>

// The ordering of group names and of a group's shown lines: the user's language, letter case
// ignored. Both lists use this one collator so that they agree on what "equal" means.
QCollator MakeGroupCollator();
