// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "board/logic/FieldLook.h"

#include <QString>
#include <QStringList>
#include <QStringView>

// The text of one board cell broken into its lines: the wrap word of the field's grid row turns
// blanks ("пробел"), commas ("запятая") or double commas ("двойн.запятая") into "^", and the
// text is split at every "^" (one already in the text breaks it whatever the wrap word says).
// An empty text has no line. The row drawing and the row-height count both use this, so a row
// is exactly as tall as its tallest drawn cell.
QString ApplyWrapWord(const QString& text, const QString& wrapWord);
QString ApplyWrap(const QString& text, FieldWrap wrap);
QStringList CellLines(const QString& text, const QString& wrapWord);
QStringList CellLines(const QString& text, FieldWrap wrap);

// CellLines(text, wrap).size(), counted without making the lines.
qsizetype CellLineCount(QStringView text, const QString& wrapWord);
qsizetype CellLineCount(QStringView text, FieldWrap wrap);
