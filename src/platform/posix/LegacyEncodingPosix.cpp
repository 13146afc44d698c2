// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/LegacyEncoding.h"

// The toolkit's converters (ICU) know every encoding the system would.
std::optional<QString> DecodeLegacyText(QByteArrayView, QByteArrayView) {
    return std::nullopt;
}
