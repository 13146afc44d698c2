// SPDX-License-Identifier: GPL-3.0-or-later
// Cutting texts into fields and putting fields together again.
#include "FuzzCheck.h"
#include "results/DelimitedText.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const QChar delimiter = data[0] & 1 ? LineBreakMark : FieldDelimiter;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1),
                                           static_cast<qsizetype>(size - 1));

    // The text ends at its first NUL, so no field holds one; cut, put together and cut again,
    // the fields come back.
    const QStringList fields = SplitDelimited(text, delimiter);
    for (const QString& field : fields)
        Require(!field.contains(QChar(u'\0')), "a field holds a NUL");
    Require(SplitDelimited(JoinDelimited(fields, delimiter), delimiter) == fields,
            "split, join and split again changed the fields");

    // Any fields without NUL, put together and cut, come back: the input read as fields
    // separated by U+0001.
    QStringList chosen = text.split(QChar(u'\x01'));
    for (QString& field : chosen)
        field.remove(QChar(u'\0'));
    Require(SplitDelimited(JoinDelimited(chosen, delimiter), delimiter) == chosen,
            "join then split did not give the fields back");
    return 0;
}
