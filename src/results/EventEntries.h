// SPDX-License-Identifier: GPL-3.0-or-later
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

// A time of a race, in milliseconds, and how many digits of a fraction of a second the list
// gave (at most three are read): ski sprints are timed in hundredths, and two times that differ
// there are two places.
struct Duration {
    qint64 ms = 0;
    int digits = 0;
};

// One result of a person or a relay member in one race.
struct RaceResult {
    int race = 1;
    int leg = 0;
    int legOrder = 0;
    QString bib;
    // Any clock the source keeps, as long as it is the same for all: it only orders finishers.
    std::optional<qint64> finishMs;
    std::optional<Duration> time;
    std::optional<Duration> behind;
    // The place the list gives the result (and, for a relay member, the team after the leg).
    std::optional<int> position;
    // A score event's points, as the list writes them and as a number to rank by.
    QString score;
    double points = 0;
    QString status;
    bool hasOverall = false;
    std::optional<Duration> overallTime;
    std::optional<Duration> overallBehind;
    std::optional<int> overallPosition;
    QString overallStatus;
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
    // Where it stands among its class's PersonResult and TeamResult elements.
    int element = 0;
};

struct ClassEntry {
    QString name;
    QString shortName;
    // The list's results of the class are not ranked (resultListMode "Unordered" or
    // "UnorderedNoTimes"): neither places nor times are shown.
    bool unordered = false;
    std::vector<Entry> entries;
};

// Texts taken from the list are cut to this many UTF-16 units: no name or club on a board is
// longer, and a hostile list cannot make one field of the board megabytes long.
constexpr qsizetype MaxTextUnits = 200;

// A text taken from outside, as the board keeps it: blanks simplified, cut to a length no name
// or club on a board reaches.
QString EventText(QString text);

// The board's lines of the classes, for the race given: group lines, Settings lines for the
// grid's first look, then one result line per shown entry, the latest finisher last. The places
// are the ones the entries give where any does, else counted from points and times, and each
// line carries its place as a result list's lines do (see WithPlaceFlags).
QByteArray WriteEventLines(const std::vector<ClassEntry>& classes, int race = 1);

// Lines as WriteEventLines or a result list's reader writes them, as a file of the board's own
// kind carries them: the place field only says whether the line takes a place ("1" or "0"), so
// that any board reading the file by its own rules counts the places in the lines' ranking, the
// order key. Lines that share a place share the order key of the first of them, so that the
// current-finish view gives them that place (1, 1, 3); the group modes number the rows, as they
// do in any such file.
QByteArray WithPlaceFlags(const QByteArray& lines);

// The lines of an event that changes a few entries at a time, as WithPlaceFlags(WriteEventLines(
// …)) writes them for race 1 of a source that gives no places of its own: a class given as
// unchanged is written as it was last time, and in a class that changed, the texts of the
// persons whose revision it kept are taken again rather than written anew.
class EventLinesWriter {
public:
    EventLinesWriter();
    ~EventLinesWriter();
    EventLinesWriter(const EventLinesWriter&) = delete;
    EventLinesWriter& operator=(const EventLinesWriter&) = delete;

    struct Given {
        const Entry* entry = nullptr;
        // Where it stands among the class's elements (the entry's own `element` is not read).
        int element = 0;
        // A number the caller gives the entry anew whenever it changes, and never gives another
        // entry of the event; 0 for none. A person's line whose number was written last time is
        // not written again.
        quint64 revision = 0;
    };
    struct Class {
        QString name;
        // As at the last write: its entries are not read.
        bool unchanged = false;
        std::vector<Given> entries;
    };
    // The event's classes in their order; a class not given is forgotten.
    QByteArray write(const std::vector<Class>& classes);
    // Whether the last write had this class, so that it may be given unchanged.
    bool knows(const QString& name) const;
    void clear();

    // What is kept of a class from one write to the next.
    struct Kept;

private:
    std::vector<Kept> m_kept;
};

} // namespace EventEntries
