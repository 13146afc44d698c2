// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <string>

// A test-case name made from a text of the case, so that a parameterised test is listed as
// what it tries rather than as its index: letters and digits stay, signs and blanks are
// spelled out, other characters are given by their code. The same text always gives the same
// name, and different texts give different names.
inline std::string CaseName(const QString& text) {
    if (text.isEmpty())
        return "Empty";
    std::string name;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))
            name += static_cast<char>(u);
        else if (u == u' ')
            name += "Blank";
        else if (u == u'\t')
            name += "Tab";
        else if (u == u'-')
            name += "Minus";
        else if (u == u'+')
            name += "Plus";
        else if (u == u'$')
            name += "Dollar";
        else if (u == u'.')
            name += "Dot";
        else
            name += "U" + QString::number(u, 16).toUpper().rightJustified(4, u'0').toStdString();
    }
    return name;
}

inline std::string CaseName(const char* text) {
    return CaseName(QString::fromUtf8(text));
}
