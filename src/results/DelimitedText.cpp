// SPDX-License-Identifier: GPL-3.0-or-later
#include "DelimitedText.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

// A text without a quote or a NUL is cut at every delimiter: cut(end) for the end of each
// field (its delimiter, or the text's end). False for any other text, which needs the quoting
// rule or ends early, after some cuts already made. Sixteen bytes at a time where the processor
// can.
template <typename Cut>
bool cutAtEveryDelimiter(const char* base, quint32 n, char delimiter, Cut cut) {
    quint32 i = 0;
#if defined(__SSE2__)
    if (n >= 16) {
        const __m128i delimiters = _mm_set1_epi8(delimiter);
        const __m128i quotes = _mm_set1_epi8('"');
        const __m128i nuls = _mm_setzero_si128();
        // The bytes from `at` on: the last sixteen overlap those before, whose bits are dropped.
        auto scan = [&](quint32 at, unsigned fresh) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at));
            if (_mm_movemask_epi8(
                    _mm_or_si128(_mm_cmpeq_epi8(chunk, quotes), _mm_cmpeq_epi8(chunk, nuls))) &
                fresh)
                return false;
            for (auto cuts = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, delimiters))) & fresh;
                 cuts; cuts &= cuts - 1)
                cut(at + quint32(std::countr_zero(cuts)));
            return true;
        };
        for (; i + 16 <= n; i += 16)
            if (!scan(i, 0xFFFF))
                return false;
        if (i < n && !scan(n - 16, 0xFFFFu << (16 - (n - i)) & 0xFFFF))
            return false;
        i = n;
    }
#endif
    for (; i < n; ++i) {
        const char c = base[i];
        if (c == '"' || c == '\0')
            return false;
        if (c == delimiter)
            cut(i);
    }
    cut(n);
    return true;
}

} // namespace

namespace {

// Where the first `c` at or after `from` lies, or n. Inline rather than the C library's search:
// the fields searched are short, and a call costs more than the search.
quint32 findByte(const char* base, quint32 n, char c, quint32 from) {
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(c);
    for (; from + 16 <= n; from += 16) {
        const auto hits = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + from)), wanted)));
        if (hits)
            return from + quint32(std::countr_zero(hits));
    }
#endif
    for (; from < n; ++from)
        if (base[from] == c)
            return from;
    return n;
}

void splitByQuotingRule(QByteArrayView text, char delimiter, std::vector<FieldPiece>& pieces,
                        QByteArray& side) {
    const char* const base = text.data();
    const auto n = findByte(base, quint32(text.size()), '\0', 0);
    auto find = [base, n](char c, quint32 from) { return findByte(base, n, c, from); };
    if (n == 0)
        return;
    quint32 pos = 0;
    for (;;) {
        if (pos < n && base[pos] == '"') {
            const quint32 start = ++pos;
            FieldPiece piece{start, 0, false};
            quint32 contentEnd = n;
            for (;;) {
                const quint32 quote = find('"', pos);
                if (quote == n) {
                    // No closing quote: the field runs to the end of the text.
                    if (piece.resolved)
                        side.append(base + pos, qsizetype(n - pos));
                    pos = n;
                    break;
                }
                if (quote + 1 < n && base[quote + 1] == '"') {
                    // A doubled quote stands for one: the field is copied from here on.
                    if (!piece.resolved) {
                        piece.resolved = true;
                        piece.begin = quint32(side.size());
                    }
                    side.append(base + pos, qsizetype(quote + 1 - pos));
                    pos = quote + 2;
                    continue;
                }
                contentEnd = quote;
                if (piece.resolved)
                    side.append(base + pos, qsizetype(quote - pos));
                pos = quote + 1;
                break;
            }
            piece.size = piece.resolved ? quint32(side.size()) - piece.begin : contentEnd - start;
            pieces.push_back(piece);
            if (pos >= n)
                break;
            if (base[pos] == delimiter) {
                ++pos;
                if (pos == n) {
                    pieces.push_back({n, 0, false});
                    break;
                }
            }
            // Any other character after a closing quote starts the next field at once.
            continue;
        }
        const quint32 next = find(delimiter, pos);
        if (next == n) {
            pieces.push_back({pos, n - pos, false});
            break;
        }
        pieces.push_back({pos, next - pos, false});
        pos = next + 1;
        if (pos == n) {
            pieces.push_back({n, 0, false});
            break;
        }
    }
}

} // namespace

void SplitDelimitedBytes(QByteArrayView text, char delimiter, std::vector<FieldPiece>& pieces,
                         QByteArray& side) {
    const size_t first = pieces.size();
    quint32 start = 0;
    if (!text.isEmpty() &&
        cutAtEveryDelimiter(text.data(), quint32(text.size()), delimiter, [&](quint32 end) {
            pieces.push_back({start, end - start, false});
            start = end + 1;
        }))
        return;
    pieces.resize(first);
    splitByQuotingRule(text, delimiter, pieces, side);
}

void SplitDelimitedBytesByRule(QByteArrayView text, char delimiter, std::vector<FieldPiece>& pieces,
                               QByteArray& side) {
    splitByQuotingRule(text, delimiter, pieces, side);
}

qsizetype SplitIntoFieldEnds(QByteArrayView text, char delimiter, quint16* ends) {
    if (text.size() > 0xFFFF)
        return -1;
    if (text.isEmpty())
        return 0;
    quint16* out = ends;
    const bool split = cutAtEveryDelimiter(text.data(), quint32(text.size()), delimiter,
                                           [&out](quint32 end) { *out++ = quint16(end); });
    return split ? out - ends : -1;
}
