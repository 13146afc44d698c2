// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/ui/BoardFont.h"

#include <QStringList>

QFont DefaultBoardFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Bahnschrift Condensed"),
                      QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    font.setPointSize(10);
    return font;
}
