#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <random>

// Makes results files that look like a real event's: 20 age groups declared first, two Settings
// lines, then result lines in finish order with Cyrillic names, clubs (some with commas, some
// quoted), HH:MM:SS order keys, a few non-finishers and a few corrections that write a key
// again. The same seed gives the same text on every machine, so runs compare.
class ResultsGenerator {
public:
    explicit ResultsGenerator(std::uint32_t seed = 20260221);

    // The group and Settings lines followed by resultCount result lines.
    QStringList lines(int resultCount);
    // Only result lines, as typical lines for the field splitting.
    QStringList resultLines(int resultCount);
    // A whole file as UTF-8 with LF breaks, grown by result lines until it holds at least
    // minimumBytes.
    QByteArray fileOfAtLeast(qsizetype minimumBytes);

    static QStringList groupNames();

private:
    struct Entry {
        QString key;
        int group = 0;
        QString name;
        QString club;
        int seconds = 0; // < 0: did not finish
        QString status;
    };

    Entry nextEntry();
    QStringList formatEntries(const QList<Entry>& entries) const;
    std::uint32_t below(std::uint32_t bound);

    std::mt19937 m_random;
    int m_nextBib = 1;
    // Every entry made so far, so that a correction can write one of them again.
    QList<Entry> m_made;
};
