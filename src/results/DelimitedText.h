// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

// The one way the program cuts a text into fields: a results-file line and a board item at TAB,
// a board cell at "^". A field that starts with a double quote runs to the next lone quote and
// may hold the delimiter; "" inside it stands for one quote. The text ends at its first NUL.
QStringList SplitDelimited(QStringView text, QChar delimiter);

// The inverse of SplitDelimited: SplitDelimited(JoinDelimited(x, d), d) == x for every list
// whose strings hold no NUL (a NUL ends the text, so what follows it cannot come back).
QString JoinDelimited(const QStringList& fields, QChar delimiter);

inline constexpr QChar FieldDelimiter = u'\t';
inline constexpr QChar LineBreakMark = u'^';

// Where one field of a split lies: `size` bytes from `begin` in the text that was split, or, for
// a quoted field with a doubled quote in it, in the side buffer that holds it with each pair of
// quotes made one (`resolved`).
struct FieldPiece {
    quint32 begin = 0;
    quint32 size : 31 = 0;
    quint32 resolved : 1 = 0;
};

// SplitDelimited on UTF-8 bytes without copying a field: the pieces of the fields are appended
// to `pieces` (from the text's start), the texts of resolved fields to `side` (a resolved
// piece's `begin` counts from the start of `side`). As there, the text ends at its first NUL.
void SplitDelimitedBytes(QByteArrayView text, char delimiter, std::vector<FieldPiece>& pieces,
                         QByteArray& side);

// The same, for a text already known to need the quoting rule (or to be too long for
// SplitIntoFieldEnds): without the quick pass that first tries to do without it.
void SplitDelimitedBytesByRule(QByteArrayView text, char delimiter, std::vector<FieldPiece>& pieces,
                               QByteArray& side);

// The fields of a text shorter than 64 KiB that holds no quote and no NUL, as SplitDelimited
// finds them: the end of each (the delimiter after it, or the text's end) written to `ends`,
// which has room for one more than the text's bytes; each field starts one past the end of the
// one before. Returns the number of fields, or -1 for any other text.
qsizetype SplitIntoFieldEnds(QByteArrayView text, char delimiter, quint16* ends);
