// SPDX-License-Identifier: GPL-3.0-or-later
#include "FieldLook.h"

#include "results/WholeNumber.h"

namespace {

const QString LeftWord = QStringLiteral("слева");
const QString CentreWord = QStringLiteral("по центру");
const QString RightWord = QStringLiteral("справа");
const QString BlankWord = QStringLiteral("пробел");
const QString CommaWord = QStringLiteral("запятая");
const QString DoubleCommaWord = QStringLiteral("двойн.запятая");

} // namespace

QStringList FieldWords::alignments() {
    return {LeftWord, CentreWord, RightWord};
}

QStringList FieldWords::wraps() {
    return {Hidden, BlankWord, CommaWord, DoubleCommaWord};
}

bool ShownOf(const QString& word) {
    return word == FieldWords::Shown;
}

FieldAlignment AlignmentOf(const QString& word) {
    if (word == RightWord)
        return FieldAlignment::Right;
    if (word == CentreWord)
        return FieldAlignment::Centre;
    return FieldAlignment::Left;
}

FieldWrap WrapOf(const QString& word) {
    if (word == BlankWord)
        return FieldWrap::Blank;
    if (word == CommaWord)
        return FieldWrap::Comma;
    if (word == DoubleCommaWord)
        return FieldWrap::DoubleComma;
    return FieldWrap::None;
}

QString WordOf(FieldAlignment alignment) {
    switch (alignment) {
    case FieldAlignment::Right:
        return RightWord;
    case FieldAlignment::Centre:
        return CentreWord;
    case FieldAlignment::Left:
        break;
    }
    return LeftWord;
}

QString WordOf(FieldWrap wrap) {
    switch (wrap) {
    case FieldWrap::Blank:
        return BlankWord;
    case FieldWrap::Comma:
        return CommaWord;
    case FieldWrap::DoubleComma:
        return DoubleCommaWord;
    case FieldWrap::None:
        break;
    }
    return FieldWords::Hidden;
}

FieldLook ParseFieldLook(const QString& show, const QString& width, const QString& alignment,
                         const QString& wrap) {
    FieldLook look;
    look.shown = ShownOf(show);
    if (look.shown) {
        look.zeros = StrToIntDef(width, 0);
        look.alignment = AlignmentOf(alignment);
        look.wrap = WrapOf(wrap);
    }
    return look;
}
