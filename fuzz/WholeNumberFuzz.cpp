// SPDX-License-Identifier: GPL-3.0-or-later
// Reading whole numbers from operator edits and file fields.
#include "FuzzCheck.h"
#include "results/WholeNumber.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<int> value = StrToInt(text);
    Require(StrToIntDef(text, 7) == (value ? *value : 7), "StrToIntDef differs from StrToInt");
    if (value) {
        // Digits run to the end: anything after them that is no digit spoils the number.
        Require(!StrToInt(text + u'g'), "a number followed by a letter was read");
        Require(StrToInt(QStringLiteral("  ") + text) == value,
                "leading blanks changed the number");
    }

    if (size >= 4) {
        std::int32_t x;
        std::memcpy(&x, data, sizeof x);
        Require(StrToInt(QString::number(x)) == x, "a decimal number did not read back");
        if (x >= 0) {
            const QString hex = QString::number(x, 16);
            Require(StrToInt(QStringLiteral("$") + hex) == x, "$hex did not read back");
            Require(StrToInt(QStringLiteral("0X") + hex.toUpper()) == x, "0Xhex did not read back");
        }
        // One past the 32-bit range is no number.
        const qint64 beyond =
            x < 0 ? qint64{INT32_MIN} - 1 - (x & 0xFFFF) : qint64{INT32_MAX} + 1 + (x & 0xFFFF);
        Require(!StrToInt(QString::number(beyond)), "a number beyond 32 bits was read");
    }
    return 0;
}
