#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// An event as the board reads it from any source (an IOF result list, a timing program's live
// messages): classes of persons and relay teams with their results. Every source is turned into
// these and written by one function, so a status word, a place or a line left out means the same
// whichever program sent it.
namespace EventEntries {

// A time of a race, in tenths of a second; whether the list gave it with a fraction.
struct Duration {
    qint64 tenths = 0;
    bool withTenths = false;
};

// One result of a person or a relay member in one race. `status` is an IOF status word
// ("OK", "MissingPunch", …).
struct RaceResult {
    int race = 1;
    int leg = 0;
    int legOrder = 0;
    QString bib;
    // Any clock the source keeps, as long as it is the same for all: it only orders finishers.
    std::optional<qint64> finishMs;
    std::optional<Duration> time;
    std::optional<Duration> behind;
    QString status;
    bool hasOverall = false;
    std::optional<Duration> overallTime;
    std::optional<Duration> overallBehind;
    QString overallStatus;
    // Points of a score event: placed lines are ranked by them (more first), then by time.
    std::optional<qint64> score;
};

struct Member {
    QString name;
    std::vector<RaceResult> results;
};

// A person, or a relay team with its members.
struct Entry {
    bool team = false;
    QString id;
    QString name;
    QString club;
    QString bib;
    std::vector<RaceResult> results;
    std::vector<Member> members;
    int order = 0;
};

struct ClassEntry {
    QString name;
    QString shortName;
    std::vector<Entry> entries;
};

// A text taken from outside, as the board keeps it: blanks simplified, cut to a length no name
// or club on a board reaches.
QString EventText(QString text);

// The board's lines of the classes, for the race given: group lines, Settings lines for the
// grid's first look, then one result line per shown entry, the latest finisher last.
QByteArray WriteEventLines(const std::vector<ClassEntry>& classes, int race = 1);

// WriteEventLines for an event that changes a few classes at a time: a class given without
// its entries is written as it was built last time.
class EventLinesWriter {
public:
    EventLinesWriter();
    ~EventLinesWriter();
    EventLinesWriter(const EventLinesWriter&) = delete;
    EventLinesWriter& operator=(const EventLinesWriter&) = delete;

    struct Class {
        QString name;
        // None: unchanged since the last write.
        const ClassEntry* entry = nullptr;
    };
    // The event's classes in their order; a class not given is forgotten.
    QByteArray write(const std::vector<Class>& classes);
    // Whether the last write had this class, so that it may be given unchanged.
    bool knows(const QString& name) const;
    void clear();

private:
    struct Kept;
    std::vector<Kept> m_kept;
};

} // namespace EventEntries
