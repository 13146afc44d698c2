// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstring>

// The results file is kept as the UTF-8 it was written in, and decoded only where a text is
// shown: a load then costs little more than reading the file. Texts that are compared rather
// than shown must be "plain" UTF-8, which every decoder reads alike, so that equal bytes are
// equal texts; a load makes such a text plain when it is not (invalid bytes as U+FFFD).

// No invalid, overlong or cut-off sequence, no surrogate, nothing beyond U+10FFFF and no
// noncharacter: text that decodes to the same characters whichever way it is read.
bool IsPlainUtf8(QByteArrayView bytes);

// Up to eight bytes as one number, without reading past them: the short texts compared and
// hashed here (keys, groups, order keys) then cost a word or two each.
inline quint64 LoadUpTo8(const char* p, qsizetype n) {
    quint64 word = 0;
    if (n >= 4) {
        quint32 head;
        quint32 tail;
        std::memcpy(&head, p, 4);
        std::memcpy(&tail, p + n - 4, 4);
        word = (quint64(tail) << 32) | head;
    } else if (n > 0) {
        word =
            quint64(uchar(p[0])) | quint64(uchar(p[n / 2])) << 8 | quint64(uchar(p[n - 1])) << 16;
    }
    return word;
}

// The same, quick for the short ASCII texts that keys and order keys mostly are.
inline bool IsPlainUtf8Quick(QByteArrayView bytes) {
    const char* p = bytes.data();
    qsizetype n = bytes.size();
    quint64 high = 0;
    for (; n > 8; n -= 8, p += 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        high |= word;
    }
    high |= LoadUpTo8(p, n);
    return (high & 0x8080808080808080ULL) == 0 || IsPlainUtf8(bytes);
}

// The length in UTF-16 units of any bytes as DecodePlain decodes them; decoded only when they are
// not plain. Never more than the bytes' own length: a shorter text cannot be the longer one.
qsizetype DecodedLength(QByteArrayView bytes);

// Orders two plain UTF-8 texts as their UTF-16 forms compare unit by unit (a proper prefix
// first): negative, 0 or positive.
int CompareAsUtf16(QByteArrayView a, QByteArrayView b);

// A hash of the bytes, for the tables that find keys and group names.
inline quint64 HashBytes(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    qsizetype n = bytes.size();
    quint64 h = 0x9E3779B97F4A7C15ULL ^ quint64(n);
    while (n >= 8) {
        quint64 word;
        std::memcpy(&word, p, sizeof word);
        h = (h ^ word) * 0xBF58476D1CE4E5B9ULL;
        h ^= h >> 31;
        p += 8;
        n -= 8;
    }
    h = (h ^ LoadUpTo8(reinterpret_cast<const char*>(p), n)) * 0x94D049BB133111EBULL;
    // A product's low bits depend on the factor's low bits alone: the high half is folded in
    // and mixed again, so that the low bits that pick a table slot depend on every byte (keys
    // that differ only in their last digits would otherwise crowd into the same slots).
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ULL;
    return h ^ (h >> 32);
}

// Equal bytes, compared in place: the texts compared here are short.
inline bool SameBytes(QByteArrayView a, QByteArrayView b) {
    if (a.size() != b.size())
        return false;
    const char* p = a.data();
    const char* q = b.data();
    qsizetype n = a.size();
    for (; n > 8; n -= 8, p += 8, q += 8) {
        quint64 x;
        quint64 y;
        std::memcpy(&x, p, 8);
        std::memcpy(&y, q, 8);
        if (x != y)
            return false;
    }
    return LoadUpTo8(p, n) == LoadUpTo8(q, n);
}

// The decoded text. A byte-order mark at its start is a character like any other: the file's
// own mark is gone before the text is cut.
QString DecodePlain(QByteArrayView plainUtf8);
// Appends the decoded text, with no string made on the way.
void AppendPlain(QString& out, QByteArrayView plainUtf8);
