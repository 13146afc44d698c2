// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCollator>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

// The lines of the group on show, kept in the group collation's order (the user's language,
// letter case ignored, whole text). A line that collates equal to one already held is dropped,
// so the first of such a pair to arrive is the one shown. Each line is split into its fields
// once, when it is taken in: the pages and the row height read the fields at every tick.
class ShownLines {
public:
    ShownLines();

    void clear();
    // Inserts at the line's sorted place; false when an equal line is already held.
    bool add(const QString& line);
    // The same as clear() followed by add() of each line in order, in n log n rather than the
    // n² moves of one insertion per line, so a group of a million lines stays quick.
    void assign(const QStringList& lines);

    int count() const { return static_cast<int>(m_lines.size()); }
    const QString& at(int i) const { return m_lines.at(i); }
    const QStringList& lines() const { return m_lines; }

    // The fields of line i as SplitDelimited gives them; empty past the last.
    qsizetype fieldCount(int i) const {
        return qsizetype(m_firstField[size_t(i) + 1] - m_firstField[size_t(i)]);
    }
    QStringView field(int i, qsizetype f) const;

private:
    // Appends the views of the fields of line i (already in m_lines) to m_fields.
    void splitLine(int i);

    QStringList m_lines;
    // For a line with a quote in it: its fields one after another, with quotes resolved, for
    // the views to point into; empty for the other lines, whose fields lie in their own text.
    QStringList m_resolved;
    std::vector<QStringView> m_fields;
    // Where each line's fields begin in m_fields; one more for the end of the last.
    std::vector<size_t> m_firstField = {0};
    QCollator m_collator;
};
