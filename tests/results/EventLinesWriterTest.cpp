// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/EventEntries.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/QtPrinting.h"

using namespace EventEntries;
using namespace Qt::StringLiterals;

// The writer that keeps the lines of unchanged persons from one write to the next writes what
// the event written whole writes, after every change of a few of its entries: a new winner
// moves every kept line's place and time behind, ties share a place, keys given twice or not
// at all fall back to the entry's place among the class's elements, and two groups written as
// one field share their places.

namespace {

struct Held {
    Entry entry;
    quint64 revision = 0;
};

struct EventClass {
    QString name;
    bool present = true;
    std::vector<Held> held;
};

class RandomEvent {
public:
    RandomEvent() {
        for (const QString& name :
             {u"М21"_s, u"Ж21"_s, u"A\u0001B"_s, u"A B"_s, u"Рогейн"_s, u"Эстафета"_s}) {
            EventClass& c = m_classes.emplace_back();
            c.name = name;
            for (int i = 0; i < 6; ++i)
                c.held.push_back(make(c.name));
        }
    }

    // Changes one to three entries (or takes a class out, or brings it back); the classes it
    // touched.
    std::vector<bool> change() {
        std::vector<bool> touched(m_classes.size(), false);
        const int changes = pick(1, 3);
        for (int k = 0; k < changes; ++k) {
            const size_t c = size_t(pick(0, int(m_classes.size()) - 1));
            EventClass& ec = m_classes[c];
            touched[c] = true;
            const int what = pick(0, 19);
            if (what == 0) {
                ec.present = !ec.present;
            } else if (what <= 3 && !ec.held.empty()) {
                ec.held.erase(ec.held.begin() + pick(0, int(ec.held.size()) - 1));
            } else if (what <= 7 || ec.held.empty()) {
                ec.held.insert(ec.held.begin() + pick(0, int(ec.held.size())), make(ec.name));
            } else {
                ec.held[size_t(pick(0, int(ec.held.size()) - 1))] = make(ec.name);
            }
        }
        return touched;
    }

    std::vector<ClassEntry> whole() const {
        std::vector<ClassEntry> classes;
        for (const EventClass& ec : m_classes) {
            if (!ec.present)
                continue;
            ClassEntry& c = classes.emplace_back();
            c.name = ec.name;
            for (size_t i = 0; i < ec.held.size(); ++i) {
                c.entries.push_back(ec.held[i].entry);
                c.entries.back().element = int(i);
            }
        }
        return classes;
    }

    std::vector<EventLinesWriter::Class> given(const std::vector<bool>& touched,
                                               const EventLinesWriter& writer) const {
        std::vector<EventLinesWriter::Class> classes;
        for (size_t c = 0; c < m_classes.size(); ++c) {
            const EventClass& ec = m_classes[c];
            if (!ec.present)
                continue;
            EventLinesWriter::Class& given = classes.emplace_back();
            given.name = ec.name;
            given.unchanged = !touched[c] && writer.knows(ec.name);
            if (given.unchanged)
                continue;
            for (size_t i = 0; i < ec.held.size(); ++i)
                given.entries.push_back(
                    {&ec.held[i].entry, int(i), ec.held[i].entry.team ? 0 : ec.held[i].revision});
        }
        return classes;
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

    template <typename T> T among(const std::vector<T>& values) {
        return values[size_t(pick(0, int(values.size()) - 1))];
    }

    RaceResult result(bool score) {
        RaceResult r;
        r.status = among<QString>({u"OK"_s,
                                   u"OK"_s,
                                   u"OK"_s,
                                   u"OK"_s,
                                   u"MissingPunch"_s,
                                   u"DidNotStart"_s,
                                   u"NotCompeting"_s,
                                   u"Inactive"_s,
                                   {}});
        if (pick(0, 5) > 0)
            r.time =
                Duration{among<qint64>({59'990, 60'000, 61'000, 61'500, 3'700'000}), pick(0, 2)};
        if (pick(0, 4) > 0)
            r.finishMs = among<qint64>({36'000'000, 36'060'000, 36'120'000, 37'000'000});
        if (score && pick(0, 3) > 0) {
            r.points = double(among<int>({10, 20, 20, 35}));
            r.score = QString::number(int(r.points));
        }
        r.bib = among<QString>({{}, u"101"_s, u"102"_s, u"103"_s});
        return r;
    }

    Held make(const QString& group) {
        Held made;
        made.revision = ++m_revisions;
        Entry& e = made.entry;
        e.id = among<QString>(
            {{}, u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s, u"8"_s, u"9"_s});
        e.name = among<QString>({u"Иванов Иван"_s, u"\"Кавычки\""_s, u"Петров\tПётр"_s});
        e.club = among<QString>({u"СК Азимут"_s, {}});
        if (group == u"Эстафета" && pick(0, 3) > 0) {
            e.team = true;
            e.bib = e.id;
            for (int leg = 1; leg <= pick(1, 3); ++leg) {
                RaceResult r = result(false);
                r.leg = leg;
                e.members.push_back({u"Бегун"_s + QString::number(leg), {r}});
            }
            return made;
        }
        e.results.push_back(result(group == u"Рогейн"));
        return made;
    }

    std::mt19937 m_random{2027};
    quint64 m_revisions = 0;
    std::vector<EventClass> m_classes;
};

TEST(EventLinesWriter, WritesWhatTheWholeEventWritesAfterEveryChange) {
    RandomEvent event;
    EventLinesWriter writer;
    std::vector<bool> touched(6, true);
    for (int step = 0; step < 400; ++step) {
        const QByteArray expected = WithPlaceFlags(WriteEventLines(event.whole()));
        ASSERT_EQ(writer.write(event.given(touched, writer)), expected) << "step " << step;
        touched = event.change();
    }
}

} // namespace
