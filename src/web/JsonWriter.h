// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QStringView>

// Compact JSON written straight into bytes: the board's updates go out at every change, so
// they are not built as a document first.
//
// Strings come from the results file, so anything may be in them. Each is written as RFC 8259
// asks (quote, backslash and control characters escaped) and always as valid UTF-8: a
// surrogate without its pair, which UTF-8 cannot hold, becomes U+FFFD. The same values always
// give the same bytes, so two parts written alike are equal exactly when their bytes are.
class JsonWriter {
public:
    // `expected`: about how many bytes the JSON will take, so that it is seldom moved.
    explicit JsonWriter(qsizetype expected = 256);
    // Writes into the memory of `room` (what an earlier writer's take() gave, say), so that
    // JSON written again and again is not given new memory each time.
    JsonWriter(QByteArray&& room, qsizetype expected);

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The name of the next member of the object being written: one of the program's own
    // names, plain ASCII letters and digits, written as it is.
    void key(QLatin1StringView name);
    void value(QStringView text);
    void value(qint64 number);
    void value(int number) { value(qint64(number)); }
    void value(bool flag);
    // A value already written as compact JSON (a part composed before).
    void raw(QByteArrayView json);
    // Where a number that is not known yet goes, as value(number) would put it there: the
    // offset in what is written. Nothing is written for it; whoever fills the place in later
    // writes the number there.
    qsizetype placeholder() {
        beforeValue();
        return m_used;
    }

    // The JSON written; the writer is empty afterwards.
    QByteArray take();

private:
    // Room for `bytes` more at the end of what is written; the caller moves m_used on.
    char* room(qsizetype bytes) {
        if (m_out.size() - m_used < bytes)
            grow(bytes);
        return m_out.data() + m_used;
    }
    void grow(qsizetype bytes);
    void beforeValue() {
        if (m_comma)
            put(',');
        m_comma = true;
    }
    void put(char c) {
        *room(1) = c;
        ++m_used;
    }
    void append(QByteArrayView bytes);

    // Longer than what is written, so that small writes need no call into QByteArray; cut to
    // m_used by take().
    QByteArray m_out;
    qsizetype m_used = 0;
    // Whether a value was written in the object or array being written, so the next one needs
    // a comma; a key resets it for its value.
    bool m_comma = false;
};
