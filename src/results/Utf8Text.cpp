// SPDX-License-Identifier: GPL-3.0-or-later
#include "Utf8Text.h"

#include <QStringDecoder>

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

bool continuation(uchar c) {
    return (c & 0xC0) == 0x80;
}

bool nonCharacter(char32_t cp) {
    return (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE;
}

// Whether the bytes are plain UTF-8 (see IsPlainUtf8), counting their UTF-16 units on the way:
// one pass where a check and a count would read every byte twice.
bool scanPlain(QByteArrayView bytes, qsizetype& units) {
    units = 0;
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        // Runs of ASCII, eight bytes at a time.
        while (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, sizeof word);
            if (word & 0x8080808080808080ULL)
                break;
            p += 8;
            units += 8;
        }
        if (p == end)
            break;
        const uchar c = *p;
        if (c < 0x80) {
            ++p;
        } else if (c < 0xC2) {
            return false; // a stray continuation byte, or the lead of an overlong form
        } else if (c < 0xE0) {
            if (end - p < 2 || !continuation(p[1]))
                return false;
            p += 2;
        } else if (c < 0xF0) {
            if (end - p < 3 || !continuation(p[1]) || !continuation(p[2]))
                return false;
            const char32_t cp =
                (char32_t(c & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | char32_t(p[2] & 0x3F);
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF) || nonCharacter(cp))
                return false;
            p += 3;
        } else if (c < 0xF5) {
            if (end - p < 4 || !continuation(p[1]) || !continuation(p[2]) || !continuation(p[3]))
                return false;
            const char32_t cp = (char32_t(c & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
                                (char32_t(p[2] & 0x3F) << 6) | char32_t(p[3] & 0x3F);
            if (cp < 0x10000 || cp > 0x10FFFF || nonCharacter(cp))
                return false;
            p += 4;
            ++units; // a surrogate pair
        } else {
            return false;
        }
        ++units;
    }
    return true;
}

} // namespace

// The length in UTF-16 units of text made of ASCII and two-byte sequences only, as most names
// and clubs are (Cyrillic, Greek, accented Latin), eight bytes at a time without a branch per
// character; -1 for any other text. Such text is plain: every two-byte sequence with a lead
// from C2 to DF is a character from U+0080 to U+07FF.
qsizetype twoByteTextLength(QByteArrayView bytes) {
    if constexpr (std::endian::native != std::endian::little)
        return -1;
    constexpr quint64 High = 0x8080808080808080ULL;
    const char* p = bytes.data();
    qsizetype left = bytes.size();
    qsizetype units = 0;
    // A lead as the last byte of the word before: its continuation is this word's first byte.
    quint64 leadBefore = 0;
    while (left > 0) {
        const qsizetype n = std::min<qsizetype>(left, 8);
        quint64 word = 0;
        if (n == 8) {
            std::memcpy(&word, p, 8);
        } else if (bytes.size() >= 8) {
            // The last eight bytes of the text, those already counted shifted out.
            std::memcpy(&word, p + n - 8, 8);
            word >>= 8 * (8 - n);
        } else {
            std::memcpy(&word, p, size_t(n));
        }
        const quint64 top = word & High;
        const quint64 bit6 = (word << 1) & High;
        const quint64 bit5 = (word << 2) & High;
        const quint64 continuations = top & ~bit6;
        // 110xxxxx with one of its bits 1 to 4 set: C2 to DF, not the overlong C0 and C1.
        const quint64 leads =
            top & bit6 & ~bit5 & (((word & 0x1E1E1E1E1E1E1E1EULL) + 0x7F7F7F7F7F7F7F7FULL) & High);
        // No other byte above ASCII, and every continuation right after a lead and no other.
        if ((top & ~continuations & ~leads) != 0 || ((leads << 8) | leadBefore) != continuations)
            return -1;
        leadBefore = leads >> 56;
        // The continuations counted by adding their flags up in the top byte (no processor's
        // population count is assumed).
        units += n - qsizetype(((continuations >> 7) * 0x0101010101010101ULL) >> 56);
        p += n;
        left -= n;
    }
    // A lead cut off at the end, or (in the padding of the last word) one whose continuation
    // never came.
    return leadBefore == 0 ? units : -1;
}

bool IsPlainUtf8(QByteArrayView bytes) {
    qsizetype units = 0;
    return scanPlain(bytes, units);
}

qsizetype DecodedLength(QByteArrayView bytes) {
    if (const qsizetype quick = twoByteTextLength(bytes); quick >= 0)
        return quick;
    qsizetype units = 0;
    return scanPlain(bytes, units) ? units : DecodePlain(bytes).size();
}

int CompareAsUtf16(QByteArrayView a, QByteArrayView b) {
    const qsizetype common = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i < common && a[i] == b[i])
        ++i;
    if (i == common)
        return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
    const auto ca = uchar(a[i]);
    const auto cb = uchar(b[i]);
    // Where the two differ inside a character both began alike, the byte order is the code
    // point order, and both characters lie in the same UTF-16 range. Where they differ at the
    // lead byte, UTF-8 orders by code point, but UTF-16 puts a character beyond the BMP (its
    // surrogates, D800 to DFFF) before one from U+E000 to U+FFFF (leads EE and EF).
    if (!continuation(ca) && !continuation(cb)) {
        const bool aBeyond = ca >= 0xF0;
        const bool bBeyond = cb >= 0xF0;
        if (aBeyond != bBeyond && (aBeyond ? cb >= 0xEE : ca >= 0xEE))
            return aBeyond ? -1 : 1;
    }
    return ca < cb ? -1 : 1;
}

QString DecodePlain(QByteArrayView plainUtf8) {
    QString text;
    AppendPlain(text, plainUtf8);
    return text;
}

void AppendPlain(QString& out, QByteArrayView plainUtf8) {
    const qsizetype held = out.size();
    // A UTF-8 text never has more UTF-16 units than bytes.
    out.resize(held + plainUtf8.size());
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    const QChar* end = decoder.appendToBuffer(out.data() + held, plainUtf8);
    out.resize(end - out.constData());
}
