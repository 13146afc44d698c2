// SPDX-License-Identifier: GPL-3.0-or-later
#include "WholeNumber.h"

#include <cstdint>

namespace {

int digitValue(QChar c, int base) {
    const char16_t u = c.unicode();
    int v = -1;
    if (u >= u'0' && u <= u'9')
        v = u - u'0';
    else if (u >= u'a' && u <= u'f')
        v = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
        v = u - u'A' + 10;
    return v < base ? v : -1;
}

} // namespace

std::optional<int> StrToInt(QStringView text) {
    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (pos < n && text[pos] == u' ')
        ++pos;

    bool negative = false;
    if (pos < n && (text[pos] == u'-' || text[pos] == u'+')) {
        negative = text[pos] == u'-';
        ++pos;
    }

    int base = 10;
    if (pos < n && (text[pos] == u'$' || text[pos] == u'x' || text[pos] == u'X')) {
        base = 16;
        ++pos;
    } else if (pos + 1 < n && text[pos] == u'0' &&
               (text[pos + 1] == u'x' || text[pos + 1] == u'X')) {
        base = 16;
        pos += 2;
    }

    if (pos >= n)
        return std::nullopt;

    // The magnitude may reach 2^31 only for a negative number; stop as soon as it passes that.
    const std::int64_t limit = negative ? std::int64_t{2147483648} : std::int64_t{2147483647};
    std::int64_t value = 0;
    for (; pos < n; ++pos) {
        const int d = digitValue(text[pos], base);
        if (d < 0)
            return std::nullopt;
        value = value * base + d;
        if (value > limit)
            return std::nullopt;
    }
    return static_cast<int>(negative ? -value : value);
}

int StrToIntDef(QStringView text, int fallback) {
    return StrToInt(text).value_or(fallback);
}
