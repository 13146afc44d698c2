// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <ostream>

// Lets GoogleTest print texts readably in its failure messages, with the characters that
// matter in this program's texts (TAB, NUL) made visible.
inline void PrintTo(const QString& text, std::ostream* os) {
    QString shown = text;
    shown.replace(u'\t', QStringLiteral("<TAB>")).replace(QChar(u'\0'), QStringLiteral("<NUL>"));
    *os << '"' << shown.toStdString() << '"';
}
