// SPDX-License-Identifier: GPL-3.0-or-later
#include "GroupCollation.h"

#include <QLocale>

QCollator MakeGroupCollator() {
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}
