#include "CellLines.h"

#include "results/DelimitedText.h"

QString ApplyWrapWord(const QString& text, const QString& wrapWord) {
    QString out = text;
    if (wrapWord == QStringLiteral("пробел"))
        out.replace(u' ', LineBreakMark);
    else if (wrapWord == QStringLiteral("запятая"))
        out.replace(u',', LineBreakMark);
    else if (wrapWord == QStringLiteral("двойн.запятая"))
        out.replace(QStringLiteral(",,"), QString(LineBreakMark));
    return out;
}

QStringList CellLines(const QString& text, const QString& wrapWord) {
    return SplitDelimited(ApplyWrapWord(text, wrapWord), LineBreakMark);
}
