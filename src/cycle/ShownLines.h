#pragma once

#include <QCollator>
#include <QString>
#include <QStringList>

// The lines of the group on show, kept in the group collation's order (the user's language,
// letter case ignored, whole text). A line that collates equal to one already held is dropped,
// so the first of such a pair to arrive is the one shown.
class ShownLines {
public:
    ShownLines();

    void clear() { m_lines.clear(); }
    // Inserts at the line's sorted place; false when an equal line is already held.
    bool add(const QString& line);
    // The same as clear() followed by add() of each line in order, in n log n rather than the
    // n² moves of one insertion per line, so a group of a million lines stays quick.
    void assign(const QStringList& lines);

    int count() const { return static_cast<int>(m_lines.size()); }
    const QString& at(int i) const { return m_lines.at(i); }
    const QStringList& lines() const { return m_lines; }

private:
    QStringList m_lines;
    QCollator m_collator;
};
