#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>

// The one way the program cuts a text into fields: a results-file line and a board item at TAB,
// a board cell at "^". A field that starts with a double quote runs to the next lone quote and
// may hold the delimiter; "" inside it stands for one quote. The text ends at its first NUL.
QStringList SplitDelimited(QStringView text, QChar delimiter);

// The inverse of SplitDelimited: SplitDelimited(JoinDelimited(x, d), d) == x for every list
// whose strings hold no NUL (a NUL ends the text, so what follows it cannot come back).
QString JoinDelimited(const QStringList& fields, QChar delimiter);

inline constexpr QChar FieldDelimiter = u'\t';
inline constexpr QChar LineBreakMark = u'^';
