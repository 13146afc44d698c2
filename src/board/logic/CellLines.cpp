// SPDX-License-Identifier: GPL-3.0-or-later
#include "CellLines.h"

#include "results/DelimitedText.h"

namespace {

const QString WrapBlank = QStringLiteral("пробел");
const QString WrapComma = QStringLiteral("запятая");
const QString WrapDoubleComma = QStringLiteral("двойн.запятая");

} // namespace

QString ApplyWrapWord(const QString& text, const QString& wrapWord) {
    QString out = text;
    if (wrapWord == WrapBlank)
        out.replace(u' ', LineBreakMark);
    else if (wrapWord == WrapComma)
        out.replace(u',', LineBreakMark);
    else if (wrapWord == WrapDoubleComma)
        out.replace(QStringLiteral(",,"), QString(LineBreakMark));
    return out;
}

QStringList CellLines(const QString& text, const QString& wrapWord) {
    return SplitDelimited(ApplyWrapWord(text, wrapWord), LineBreakMark);
}

qsizetype CellLineCount(QStringView text, const QString& wrapWord) {
    // A quote may hold a break mark that breaks nothing, and a NUL ends the text: those few
    // texts are split for real.
    if (text.contains(u'"') || text.contains(QChar(u'\0')))
        return CellLines(text.toString(), wrapWord).size();
    if (text.isEmpty())
        return 0;
    qsizetype breaks = text.count(LineBreakMark);
    if (wrapWord == WrapBlank) {
        breaks += text.count(u' ');
    } else if (wrapWord == WrapComma) {
        breaks += text.count(u',');
    } else if (wrapWord == WrapDoubleComma) {
        // Pairs from the left, as the replacement takes them: ",,," is one break.
        for (qsizetype at = text.indexOf(u",,"); at >= 0; at = text.indexOf(u",,", at + 2))
            ++breaks;
    }
    return breaks + 1;
}
