#include "GroupCollation.h"

#include <QLocale>

QCollator MakeGroupCollator() {
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}
