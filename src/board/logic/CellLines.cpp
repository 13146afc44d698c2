// SPDX-License-Identifier: GPL-3.0-or-later
#include "CellLines.h"

#include "results/DelimitedText.h"

QString ApplyWrapWord(const QString& text, const QString& wrapWord) {
    return ApplyWrap(text, WrapOf(wrapWord));
}

QString ApplyWrap(const QString& text, FieldWrap wrap) {
    QString out = text;
    if (wrap == FieldWrap::Blank)
        out.replace(u' ', LineBreakMark);
    else if (wrap == FieldWrap::Comma)
        out.replace(u',', LineBreakMark);
    else if (wrap == FieldWrap::DoubleComma)
        out.replace(QStringLiteral(",,"), QString(LineBreakMark));
    return out;
}

QStringList CellLines(const QString& text, const QString& wrapWord) {
    return CellLines(text, WrapOf(wrapWord));
}

QStringList CellLines(const QString& text, FieldWrap wrap) {
    return SplitDelimited(ApplyWrap(text, wrap), LineBreakMark);
}

qsizetype CellLineCount(QStringView text, const QString& wrapWord) {
    return CellLineCount(text, WrapOf(wrapWord));
}

qsizetype CellLineCount(QStringView text, FieldWrap wrap) {
    // A quote may hold a break mark that breaks nothing, and a NUL ends the text: those few
    // texts are split for real.
    if (text.contains(u'"') || text.contains(QChar(u'\0')))
        return CellLines(text.toString(), wrap).size();
    if (text.isEmpty())
        return 0;
    qsizetype breaks = text.count(LineBreakMark);
    if (wrap == FieldWrap::Blank) {
        breaks += text.count(u' ');
    } else if (wrap == FieldWrap::Comma) {
        breaks += text.count(u',');
    } else if (wrap == FieldWrap::DoubleComma) {
        // Pairs from the left, as the replacement takes them: ",,," is one break.
        for (qsizetype at = text.indexOf(u",,"); at >= 0; at = text.indexOf(u",,", at + 2))
            ++breaks;
    }
    return breaks + 1;
}
