// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// The field grid's columns: a display field's number, then how it is shown.
namespace GridColumn {
enum : int { Number = 0, Show = 1, Width = 2, Alignment = 3, Wrap = 4 };
}

enum class FieldAlignment { Left, Right, Centre };
// Where a cell's text breaks into lines besides the break mark: at blanks, commas or double
// commas.
enum class FieldWrap { None, Blank, Comma, DoubleComma };

// How one display field is shown, as its grid row says. The grid keeps the operator's words
// (which a setup file and the operator's documentation use); everything that draws or counts
// reads them through this, parsed here only.
struct FieldLook {
    bool shown = false;
    int zeros = 0; // the width as a number of the font's zeros
    FieldAlignment alignment = FieldAlignment::Left;
    FieldWrap wrap = FieldWrap::None;
    friend bool operator==(const FieldLook&, const FieldLook&) = default;
};

// The grid's words. A word the grid does not know reads as the first of its column's: not shown,
// left, no wrap; a width that is no whole number as 0.
namespace FieldWords {
inline const QString Shown = QStringLiteral("да");
inline const QString Hidden = QStringLiteral("нет");
QStringList alignments(); // left, centre, right, in the editor's order
QStringList wraps();      // none, blank, comma, double comma, in the editor's order
} // namespace FieldWords

bool ShownOf(const QString& word);
FieldAlignment AlignmentOf(const QString& word);
FieldWrap WrapOf(const QString& word);
QString WordOf(FieldAlignment alignment);
QString WordOf(FieldWrap wrap);
// A grid row's four cells (show, width, alignment, wrap); a field not shown has nothing else.
FieldLook ParseFieldLook(const QString& show, const QString& width, const QString& alignment,
                         const QString& wrap);
