#include "DelimitedText.h"

namespace {
constexpr QChar Quote = u'"';
}

QStringList SplitDelimited(QStringView text, QChar delimiter) {
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        text = text.left(nul);

    QStringList fields;
    const qsizetype n = text.size();
    if (n == 0)
        return fields;

    qsizetype pos = 0;
    for (;;) {
        if (pos < n && text[pos] == Quote) {
            QString field;
            ++pos;
            while (pos < n) {
                if (text[pos] == Quote) {
                    if (pos + 1 < n && text[pos + 1] == Quote) {
                        field += Quote;
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                const qsizetype nextQuote = text.indexOf(Quote, pos);
                const qsizetype stop = nextQuote < 0 ? n : nextQuote;
                field += text.mid(pos, stop - pos);
                pos = stop;
            }
            fields.append(std::move(field));
            if (pos >= n)
                break;
            if (text[pos] == delimiter) {
                ++pos;
                if (pos == n) {
                    fields.append(QString());
                    break;
                }
            }
            // Any other character after a closing quote starts the next field at once.
            continue;
        }
        const qsizetype next = text.indexOf(delimiter, pos);
        if (next < 0) {
            fields.append(text.mid(pos).toString());
            break;
        }
        fields.append(text.mid(pos, next - pos).toString());
        pos = next + 1;
        if (pos == n) {
            fields.append(QString());
            break;
        }
    }
    return fields;
}

QString JoinDelimited(const QStringList& fields, QChar delimiter) {
    if (fields.size() == 1 && fields.front().isEmpty())
        return QStringLiteral("\"\"");

    QString out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += delimiter;
        const QString& f = fields[i];
        // A NUL is quoted too, so that a text cut at it still reads as the field's beginning.
        const bool quoted = f.contains(delimiter) || f.contains(Quote) || f.contains(QChar(u'\0'));
        if (!quoted) {
            out += f;
            continue;
        }
        out += Quote;
        for (QChar c : f) {
            if (c == Quote)
                out += Quote;
            out += c;
        }
        out += Quote;
    }
    return out;
}
