// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/JsonWriter.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace {

constexpr char Hex[] = "0123456789abcdef";

// Writes `text` as a JSON string at `p`, which has room for 2 + 6 × its length bytes (six is
// the most a UTF-16 unit becomes, as \u001f; a pair of them becomes four); returns the end.
char* WriteString(char* p, QStringView text) {
    *p++ = '"';
    const char16_t* s = text.utf16();
    const char16_t* const end = s + text.size();
    while (s != end) {
        const char16_t u = *s++;
        if (u < 0x80) {
            if (u >= 0x20 && u != '"' && u != '\\') {
                *p++ = char(u);
                continue;
            }
            *p++ = '\\';
            switch (u) {
            case '"':
                *p++ = '"';
                break;
            case '\\':
                *p++ = '\\';
                break;
            case '\b':
                *p++ = 'b';
                break;
            case '\f':
                *p++ = 'f';
                break;
            case '\n':
                *p++ = 'n';
                break;
            case '\r':
                *p++ = 'r';
                break;
            case '\t':
                *p++ = 't';
                break;
            default:
                *p++ = 'u';
                *p++ = '0';
                *p++ = '0';
                *p++ = Hex[u >> 4];
                *p++ = Hex[u & 0xF];
            }
            continue;
        }
        char32_t code = u;
        if (QChar::isSurrogate(u)) {
            if (QChar::isHighSurrogate(u) && s != end && QChar::isLowSurrogate(*s))
                code = QChar::surrogateToUcs4(u, *s++);
            else
                code = 0xFFFD; // half of a pair alone is no character
        }
        if (code < 0x800) {
            *p++ = char(0xC0 | (code >> 6));
            *p++ = char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            *p++ = char(0xE0 | (code >> 12));
            *p++ = char(0x80 | ((code >> 6) & 0x3F));
            *p++ = char(0x80 | (code & 0x3F));
        } else {
            *p++ = char(0xF0 | (code >> 18));
            *p++ = char(0x80 | ((code >> 12) & 0x3F));
            *p++ = char(0x80 | ((code >> 6) & 0x3F));
            *p++ = char(0x80 | (code & 0x3F));
        }
    }
    *p++ = '"';
    return p;
}

} // namespace

JsonWriter::JsonWriter(qsizetype expected)
    : m_out(std::max<qsizetype>(expected, 16), Qt::Uninitialized) {}

JsonWriter::JsonWriter(QByteArray&& room, qsizetype expected) : m_out(std::move(room)) {
    m_out.resize(std::max<qsizetype>({expected, m_out.capacity(), 16}));
}

void JsonWriter::grow(qsizetype bytes) {
    m_out.resize(std::max(m_used + bytes, 2 * m_out.size()));
}

QByteArray JsonWriter::take() {
    m_out.truncate(m_used);
    m_used = 0;
    m_comma = false;
    return std::exchange(m_out, QByteArray());
}

void JsonWriter::beginObject() {
    beforeValue();
    put('{');
    m_comma = false;
}

void JsonWriter::endObject() {
    put('}');
    m_comma = true;
}

void JsonWriter::beginArray() {
    beforeValue();
    put('[');
    m_comma = false;
}

void JsonWriter::endArray() {
    put(']');
    m_comma = true;
}

void JsonWriter::key(QLatin1StringView name) {
    beforeValue();
    char* p = room(name.size() + 3);
    *p++ = '"';
    p = std::copy_n(name.data(), name.size(), p);
    *p++ = '"';
    *p++ = ':';
    m_used = p - m_out.constData();
    m_comma = false;
}

void JsonWriter::value(QStringView text) {
    beforeValue();
    char* const start = room(2 + 6 * text.size());
    m_used += WriteString(start, text) - start;
}

void JsonWriter::value(qint64 number) {
    beforeValue();
    char* const start = room(24);
    m_used += std::to_chars(start, start + 24, number).ptr - start;
}

void JsonWriter::value(bool flag) {
    beforeValue();
    append(flag ? QByteArrayView("true") : QByteArrayView("false"));
}

void JsonWriter::raw(QByteArrayView json) {
    beforeValue();
    append(json);
}

void JsonWriter::append(QByteArrayView bytes) {
    std::copy_n(bytes.data(), bytes.size(), room(bytes.size()));
    m_used += bytes.size();
}
