// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>

// The board's font until the operator picks another: a condensed face, 10 points (13 pixels at
// 96 dots per inch), with fallbacks for machines that lack the design face.
QFont DefaultBoardFont();
