// SPDX-License-Identifier: GPL-3.0-or-later
#include "ShownLines.h"

#include "results/DelimitedText.h"
#include "session/GroupCollation.h"

#include <algorithm>
#include <numeric>

ShownLines::ShownLines() : m_collator(MakeGroupCollator()) {}

void ShownLines::clear() {
    m_lines.clear();
    m_resolved.clear();
    m_fields.clear();
    m_firstField.assign(1, 0);
}

QStringView ShownLines::field(int i, qsizetype f) const {
    if (f < 0 || f >= fieldCount(i))
        return {};
    return m_fields[m_firstField[size_t(i)] + size_t(f)];
}

void ShownLines::splitLine(int i) {
    const QString& line = m_lines.at(i);
    const qsizetype nul = line.indexOf(QChar(u'\0'));
    const QStringView text = QStringView(line).first(nul < 0 ? line.size() : nul);
    if (!text.contains(u'"')) {
        // The fields lie in the line itself, between its TABs.
        if (text.isEmpty())
            return;
        qsizetype from = 0;
        for (;;) {
            const qsizetype tab = text.indexOf(FieldDelimiter, from);
            if (tab < 0) {
                m_fields.push_back(text.sliced(from));
                return;
            }
            m_fields.push_back(text.sliced(from, tab - from));
            from = tab + 1;
        }
    }
    const QStringList fields = SplitDelimited(line, FieldDelimiter);
    QString& resolved = m_resolved[i];
    resolved = fields.join(QString());
    qsizetype from = 0;
    for (const QString& f : fields) {
        m_fields.push_back(QStringView(resolved).sliced(from, f.size()));
        from += f.size();
    }
}

bool ShownLines::add(const QString& line) {
    const auto it = std::lower_bound(
        m_lines.cbegin(), m_lines.cend(), line,
        [this](const QString& held, const QString& l) { return m_collator.compare(held, l) < 0; });
    if (it != m_lines.cend() && m_collator.compare(*it, line) == 0)
        return false;
    const int row = int(it - m_lines.cbegin());
    m_lines.insert(row, line);
    m_resolved.insert(row, QString());
    // The views of the lines after it move along with their place in m_fields.
    std::vector<QStringView> after(m_fields.begin() + qsizetype(m_firstField[size_t(row)]),
                                   m_fields.end());
    m_fields.resize(m_firstField[size_t(row)]);
    splitLine(row);
    const size_t added = m_fields.size() - m_firstField[size_t(row)];
    m_fields.insert(m_fields.end(), after.begin(), after.end());
    m_firstField.insert(m_firstField.begin() + row + 1, m_firstField[size_t(row)] + added);
    for (size_t r = size_t(row) + 2; r < m_firstField.size(); ++r)
        m_firstField[r] += added;
    return true;
}

void ShownLines::assign(const QStringList& given) {
    // A copy of the list (not of its texts): the list may be this one's own.
    const QStringList lines = given;
    // Lines of a group mostly differ within their first characters (the order key), where a
    // comparison stops: comparing pairs costs far less than a whole sort key per line. A stable
    // sort keeps equal lines in arrival order, so keeping the first of each run of equal lines
    // keeps exactly the lines that one-by-one insertion would have kept.
    std::vector<qsizetype> order(size_t(lines.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return m_collator.compare(lines.at(a), lines.at(b)) < 0;
    });
    const auto last = std::unique(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return m_collator.compare(lines.at(a), lines.at(b)) == 0;
    });
    order.erase(last, order.end());

    clear();
    m_lines.reserve(qsizetype(order.size()));
    for (const qsizetype i : order)
        m_lines.append(lines.at(i));
    m_resolved.resize(m_lines.size());
    m_firstField.reserve(order.size() + 1);
    for (int i = 0; i < count(); ++i) {
        splitLine(i);
        m_firstField.push_back(m_fields.size());
    }
}
