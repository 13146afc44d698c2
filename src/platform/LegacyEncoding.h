// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// Text in a legacy encoding named as XML names it ("windows-1251", "koi8-r", "cp866", …),
// decoded by the system where the toolkit's own converters do not know it (Qt for Windows is
// built without ICU and converts only Unicode and Latin-1 itself). Nothing where the system
// does not know the name either, or the bytes are not valid in it.
std::optional<QString> DecodeLegacyText(QByteArrayView bytes, QByteArrayView encoding);
