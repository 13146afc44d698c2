// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <random>

// Makes results files that look like a real event's: the groups declared first (those with
// results and a number of relay groups that have none yet), a few Settings lines, then result
// lines in finish order with Cyrillic names and clubs (some with commas, one quoted), five
// display fields (name, year, club, time, time behind), a few non-finishers, and one line in
// ten a correction that writes an earlier key again. The same seed gives the same text on every
// machine, so runs compare.
class ResultsGenerator {
public:
    struct Shape {
        int resultLines = 0;
        // Groups that get results; the names are made up when there are more than the
        // built-in 100.
        int groups = 100;
        // Groups declared by a group line but without a result: they sort after all others.
        int emptyGroups = 90;
    };

    explicit ResultsGenerator(std::uint32_t seed = 20260221);

    // The whole file as UTF-8 with LF breaks.
    QByteArray file(const Shape& shape);
    // The names of the groups with results, as file(shape) declares them.
    static QStringList groupNames(int groups);
    static QStringList emptyGroupNames(int emptyGroups);

private:
    struct Entry {
        QString key;
        int group = 0;
        QString name;
        int year = 0;
        QString club;
        int seconds = 0; // < 0: did not finish
        QString status;
    };

    Entry nextEntry(int groups);
    QString formatEntry(const Entry& e, const QStringList& groupNames) const;
    std::uint32_t below(std::uint32_t bound);

    std::mt19937 m_random;
    int m_nextBib = 1;
    // Every entry made so far, so that a correction can write one of them again.
    QList<Entry> m_made;
};
