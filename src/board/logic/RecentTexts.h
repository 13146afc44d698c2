// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>

#include <optional>

// Values worked out for texts (their widths, their ink), kept for the texts the board shows
// now. The owner starts a round each time it shows something new; a text met in neither the
// last round nor this one is forgotten at the next, so the memory follows what the pages show
// rather than every text shown since the start (a current-finish board meets about three new
// texts with every finisher, for hours).
//
// Two generations rather than a use stamp per text: forgetting is then dropping one table, not
// a walk over every text kept.
template <typename Value> class RecentTexts {
public:
    // A round that met no more than this many texts leaves them all in place: a small board
    // then pays for no sweeping at all.
    static constexpr qsizetype Slack = 256;
    // Texts met in one round, beyond which the older of them are let go even before the round
    // ends: rounds that never end (a board measured but never shown) stay bounded too.
    static constexpr qsizetype MostPerRound = 8192;

    std::optional<Value> find(const QString& text) {
        if (const auto found = m_recent.constFind(text); found != m_recent.cend())
            return *found;
        const auto older = m_older.constFind(text);
        if (older == m_older.cend())
            return std::nullopt;
        const Value value = *older;
        insert(text, value);
        return value;
    }

    void insert(const QString& text, const Value& value) {
        if (m_recent.size() >= MostPerRound)
            age();
        m_recent.insert(text, value);
    }

    void nextRound() {
        if (m_recent.size() > Slack)
            age();
    }

    void clear() {
        m_recent.clear();
        m_older.clear();
    }

    // Texts held, in both generations (a text met in both counts twice).
    qsizetype size() const { return m_recent.size() + m_older.size(); }

private:
    void age() {
        m_older = std::move(m_recent);
        m_recent.clear();
    }

    QHash<QString, Value> m_recent;
    QHash<QString, Value> m_older;
};
