// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringView>
#include <optional>

// Reads a whole number the way the operator's edits and the results file write it: optional
// leading blanks, an optional sign, then decimal digits to the end, or hexadecimal digits led
// by "$", "x", "X", "0x" or "0X". Anything else, the empty text and a value outside 32 signed
// bits are not a number.
std::optional<int> StrToInt(QStringView text);

// StrToInt, with a default for a text that is not a number.
int StrToIntDef(QStringView text, int fallback);
