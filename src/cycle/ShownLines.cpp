#include "ShownLines.h"

#include "settings/logic/GroupCollation.h"

#include <algorithm>

ShownLines::ShownLines() : m_collator(MakeGroupCollator()) {}

bool ShownLines::add(const QString& line) {
    const auto it = std::lower_bound(
        m_lines.cbegin(), m_lines.cend(), line,
        [this](const QString& held, const QString& l) { return m_collator.compare(held, l) < 0; });
    if (it != m_lines.cend() && m_collator.compare(*it, line) == 0)
        return false;
    m_lines.insert(it - m_lines.cbegin(), line);
    return true;
}

void ShownLines::assign(const QStringList& lines) {
    // A stable sort keeps equal lines in arrival order, so keeping the first of each run of
    // equal lines keeps exactly the lines that one-by-one insertion would have kept.
    QStringList sorted = lines;
    std::stable_sort(sorted.begin(), sorted.end(), [this](const QString& a, const QString& b) {
        return m_collator.compare(a, b) < 0;
    });
    const auto last =
        std::unique(sorted.begin(), sorted.end(), [this](const QString& a, const QString& b) {
            return m_collator.compare(a, b) == 0;
        });
    sorted.erase(last, sorted.end());
    m_lines = std::move(sorted);
}
