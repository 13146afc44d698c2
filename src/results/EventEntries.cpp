// SPDX-License-Identifier: GPL-3.0-or-later
#include "EventEntries.h"

#include "EventLines.h"
#include "IofResultList.h"
#include "ResultsFile.h"
#include "ResultsLoader.h"
#include "ResultsSnapshot.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

using namespace EventEntries;

namespace {

// No relay has more legs than this; the rest are left out of the team's fields.
constexpr int MaxLegFields = 20;

// What the board makes of a competitor's status: whether the line takes a place, whether it is
// shown at all, and the word shown in the result field when it has no place. The 3.0 and the
// 2.0.3 spellings both stand here; any other status is shown, without a place, as written.
struct StatusRule {
    QStringView status;
    bool placed;
    bool shown;
    QStringView word;
};
constexpr StatusRule StatusRules[] = {
    {u"OK", true, true, u""},
    {u"Finished", false, true, u"финиш"},
    {u"MissingPunch", false, true, u"п.п."},
    {u"MisPunch", false, true, u"п.п."},
    {u"DidNotFinish", false, true, u"н/финиш"},
    {u"Disqualified", false, true, u"дискв."},
    {u"OverTime", false, true, u"превыш. КВ"},
    {u"SportingWithdrawal", false, true, u"снят"},
    {u"SportWithdr", false, true, u"снят"},
    {u"NotCompeting", false, true, u"вне конк."},
    {u"DidNotStart", false, false, u""},
    {u"DidNotEnter", false, false, u""},
    {u"Active", false, false, u""},
    {u"Inactive", false, false, u""},
    {u"Cancelled", false, false, u""},
    {u"Moved", false, false, u""},
    {u"MovedUp", false, false, u""},
};

const StatusRule* RuleOf(QStringView status) {
    for (const StatusRule& rule : StatusRules)
        if (rule.status == status)
            return &rule;
    return nullptr;
}

bool IsPlaced(QStringView status) {
    const StatusRule* rule = RuleOf(status);
    return rule && rule->placed;
}

bool IsShown(QStringView status) {
    const StatusRule* rule = RuleOf(status);
    return !rule || rule->shown;
}

// A board shows a time to a hundredth at most.
constexpr int MaxShownDigits = 2;

// Writes a time as FormatTime shows it into `out` (room for 32 characters); its length.
// Negative times, which no race has, are not written here (-1).
int WriteTime(char* out, const Duration& time) {
    if (time.ms < 0)
        return -1;
    const qint64 seconds = time.ms / 1000;
    const qint64 h = seconds / 3600;
    const int m = int(seconds / 60 % 60);
    const int s = int(seconds % 60);
    char* at = out;
    auto twoDigits = [&at](int value) {
        *at++ = char('0' + value / 10);
        *at++ = char('0' + value % 10);
    };
    if (h > 0) {
        char digits[20];
        int count = 0;
        for (qint64 rest = h; rest > 0; rest /= 10)
            digits[count++] = char('0' + rest % 10);
        while (count > 0)
            *at++ = digits[--count];
        *at++ = ':';
        twoDigits(m);
    } else if (m >= 10) {
        twoDigits(m);
    } else {
        *at++ = char('0' + m);
    }
    *at++ = ':';
    twoDigits(s);
    const int digits = std::min(time.digits, MaxShownDigits);
    if (digits > 0) {
        const int fraction = int(time.ms % 1000 / (digits == 1 ? 100 : 10));
        *at++ = '.';
        if (digits == 1)
            *at++ = char('0' + fraction);
        else
            twoDigits(fraction);
    }
    return int(at - out);
}

// "45:10" under an hour, "1:02:03" from one on, the fraction after a point to the digits the
// list gave (a hundredth at most).
QString FormatTime(const Duration& time) {
    char written[32];
    if (const int size = WriteTime(written, time); size >= 0)
        return QString::fromLatin1(written, size);
    const qint64 seconds = time.ms / 1000;
    const qint64 h = seconds / 3600;
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    QString text = h > 0 ? QStringLiteral("%1:%2:%3")
                               .arg(h)
                               .arg(m, 2, 10, QLatin1Char('0'))
                               .arg(s, 2, 10, QLatin1Char('0'))
                         : QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
    const int digits = std::min(time.digits, MaxShownDigits);
    if (digits > 0) {
        const qint64 fraction = time.ms % 1000 / (digits == 1 ? 100 : 10);
        text += QLatin1Char('.') + QStringLiteral("%1").arg(fraction, digits, 10, QLatin1Char('0'));
    }
    return text;
}

// A board orders a group's lines by its order key as text: the line's rank in its class (from
// 0, written from 1), at a fixed width, so that text order is rank order. Written into `out`
// (room for 16 characters); its length.
int WriteRankKey(char* out, int rank) {
    char digits[16];
    int count = 0;
    for (qint64 rest = qint64(rank) + 1; rest > 0; rest /= 10)
        digits[count++] = char('0' + rest % 10);
    int size = 0;
    for (int pad = count; pad < 8; ++pad)
        out[size++] = '0';
    while (count > 0)
        out[size++] = digits[--count];
    return size;
}

QString RankKey(int rank) {
    char written[16];
    return QString::fromLatin1(written, WriteRankKey(written, rank));
}

// The result of the race on show, or none.
const RaceResult* ResultOfRace(const std::vector<RaceResult>& results, int race) {
    const RaceResult* found = nullptr;
    for (const RaceResult& result : results)
        if (result.race == race)
            found = &result;
    return found;
}

// The status and time of one result: its own, or its overall result's when that is all it has.
struct Outcome {
    QString status;
    std::optional<Duration> time;
    std::optional<Duration> behind;
    std::optional<int> position;
};

Outcome OutcomeOf(const RaceResult& result) {
    Outcome outcome;
    if (result.status.isEmpty() && !result.time && result.hasOverall) {
        outcome.status = result.overallStatus;
        outcome.time = result.overallTime;
        outcome.behind = result.overallBehind;
        outcome.position = result.overallPosition;
    } else {
        outcome.status = result.status;
        outcome.time = result.time;
        outcome.behind = result.behind;
        outcome.position = result.position;
    }
    if (outcome.status.isEmpty())
        outcome.status = outcome.time ? QStringLiteral("OK") : QStringLiteral("Inactive");
    return outcome;
}

QString WordOf(const QString& status) {
    const StatusRule* rule = RuleOf(status);
    return rule ? rule->word.toString() : status;
}

// The text of a relay leg: the runner and the leg's time, or the word of its status.
QString LegText(const QString& name, const RaceResult& result) {
    const Outcome outcome = OutcomeOf(result);
    const QString tail = IsPlaced(outcome.status) && outcome.time ? FormatTime(*outcome.time)
                                                                  : WordOf(outcome.status);
    if (name.isEmpty())
        return tail;
    return tail.isEmpty() ? name : name + QLatin1Char(' ') + tail;
}

// The status, time and given place of a line; its result field shows the time of an OK line
// and the word of any other status (the places and the unordered classes are the class's).
void TakeOutcome(BoardLine& line, const Outcome& outcome) {
    line.ok = IsPlaced(outcome.status);
    line.time = outcome.time;
    line.givenBehind = outcome.behind;
    line.position = line.ok ? outcome.position : std::nullopt;
    line.result = !line.ok    ? WordOf(outcome.status)
                  : line.time ? FormatTime(*line.time)
                              : QString();
}

struct LegResult {
    const Member* member;
    const RaceResult* result;
};

// A team's line: its time and status are those of its last leg's overall result; a team whose
// last leg is still out (fewer legs than the class has) is running, and not shown yet.
std::optional<BoardLine> TeamLine(const Entry& team, int race, int classLegs) {
    BoardLine line;
    line.name = team.name;
    line.club = team.club;
    line.bib = team.bib;
    std::vector<LegResult> legs;
    for (const Member& member : team.members)
        if (const RaceResult* result = ResultOfRace(member.results, race))
            legs.push_back({&member, result});
    std::stable_sort(legs.begin(), legs.end(), [](const LegResult& a, const LegResult& b) {
        return std::pair(a.result->leg, a.result->legOrder) <
               std::pair(b.result->leg, b.result->legOrder);
    });
    for (const LegResult& leg : legs) {
        if (line.legs.size() >= MaxLegFields)
            break;
        line.legs.append(LegText(leg.member->name, *leg.result));
    }

    Outcome outcome;
    if (const RaceResult* own = ResultOfRace(team.results, race)) {
        outcome = OutcomeOf(*own);
        line.finishMs = own->finishMs;
    } else if (!legs.empty()) {
        const RaceResult& last = *legs.back().result;
        line.finishMs = last.finishMs;
        // A leg that failed ends the team's race, whatever the later legs did.
        for (const LegResult& leg : legs) {
            const RaceResult& r = *leg.result;
            const QString status =
                r.hasOverall && !r.overallStatus.isEmpty() ? r.overallStatus : OutcomeOf(r).status;
            if (!IsPlaced(status) && IsShown(status)) {
                outcome.status = status;
                break;
            }
        }
        if (outcome.status.isEmpty()) {
            const Outcome lastLeg = OutcomeOf(last);
            outcome.status = last.hasOverall && !last.overallStatus.isEmpty() ? last.overallStatus
                                                                              : lastLeg.status;
            if (IsPlaced(outcome.status) && last.leg < classLegs)
                outcome.status = QStringLiteral("Active");
            // The team's place after the last leg is the place of the team.
            outcome.position = last.hasOverall ? last.overallPosition : std::nullopt;
            if (last.hasOverall && last.overallTime) {
                outcome.time = last.overallTime;
                outcome.behind = last.overallBehind;
            } else {
                Duration sum;
                bool whole = true;
                for (const LegResult& leg : legs) {
                    const std::optional<Duration> t = OutcomeOf(*leg.result).time;
                    if (!t) {
                        whole = false;
                        break;
                    }
                    sum.ms += t->ms;
                    sum.digits = std::max(sum.digits, t->digits);
                }
                if (whole)
                    outcome.time = sum;
            }
        }
    } else {
        return std::nullopt;
    }
    if (!IsShown(outcome.status))
        return std::nullopt;
    TakeOutcome(line, outcome);
    return line;
}

std::optional<BoardLine> PersonLine(const Entry& person, int race) {
    const RaceResult* result = ResultOfRace(person.results, race);
    if (!result)
        return std::nullopt;
    const Outcome outcome = OutcomeOf(*result);
    if (!IsShown(outcome.status))
        return std::nullopt;
    BoardLine line;
    line.name = person.name;
    line.club = person.club;
    line.bib = result->bib;
    line.finishMs = result->finishMs;
    line.score = result->score;
    line.points = result->points;
    TakeOutcome(line, outcome);
    return line;
}

// Writes a field so that the board's splitting gives back exactly `text`: no TAB or line break
// inside, and a field that opens with a quote quoted.
void AppendField(QString& out, const QString& text) {
    const bool quoted = text.startsWith(QLatin1Char('"'));
    const bool plain = std::none_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() < 0x20 || c == QChar(0x2028) || c == QChar(0x2029);
    });
    if (!quoted && plain) {
        out += text;
        return;
    }
    if (quoted)
        out += QLatin1Char('"');
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c == QChar(0x2028) || c == QChar(0x2029))
            out += QLatin1Char(' ');
        else if (quoted && c == QLatin1Char('"'))
            out += QStringLiteral("\"\"");
        else
            out += c;
    }
    if (quoted)
        out += QLatin1Char('"');
}

// The first look of each display field: whether it is shown, its least width in characters
// (the longest text of the list widens it), its alignment.
struct FieldLook {
    bool shown;
    int minimumWidth;
    bool right;
};
constexpr FieldLook NameLook{true, 20, false};
constexpr FieldLook ClubLook{true, 12, false};
constexpr FieldLook ResultLook{true, 7, true};
constexpr FieldLook BehindLook{true, 8, true};
constexpr FieldLook BibLook{false, 4, true};
// Shown where the list has a score event; least width as the result's.
constexpr FieldLook ScoreLook{true, 5, true};
constexpr FieldLook LegLook{false, 20, false};
constexpr int PersonFields = 6;
constexpr int ScoreField = 5;

// Keeps `text` among the field's longest, distinct texts.
void KeepWidest(QStringList& widest, const QString& text) {
    if (text.isEmpty() || widest.contains(text))
        return;
    if (widest.size() >= WidestTextsKept && widest.back().size() >= text.size())
        return;
    qsizetype at = 0;
    while (at < widest.size() && widest[at].size() >= text.size())
        ++at;
    widest.insert(at, text);
    if (widest.size() > WidestTextsKept)
        widest.removeLast();
}

// A line of the board: key, group, order key (its rank in the class), the place the list gives
// it (0 for none), then the display fields.
QByteArray LineText(const BoardLine& line, std::vector<int>& widest,
                    std::vector<QStringList>& widestTexts) {
    const QString* fields[PersonFields] = {&line.name,   &line.club, &line.result,
                                           &line.behind, &line.bib,  &line.score};
    QString text;
    AppendField(text, line.key);
    text += QLatin1Char('\t');
    AppendField(text, line.group);
    text += QLatin1Char('\t');
    text += RankKey(line.rank);
    text += QLatin1Char('\t');
    text += QString::number(line.place);
    auto add = [&](size_t f, const QString& field) {
        text += QLatin1Char('\t');
        AppendField(text, field);
        if (widest.size() <= f) {
            widest.resize(f + 1, 0);
            widestTexts.resize(f + 1);
        }
        widest[f] = std::max(widest[f], int(field.size()));
        KeepWidest(widestTexts[f], field);
    };
    // A person's line without points ends at its bib: a short line reads as empty fields.
    const size_t count =
        line.legs.isEmpty() && line.score.isEmpty() ? PersonFields - 1 : PersonFields;
    size_t f = 0;
    for (; f < count; ++f)
        add(f, *fields[f]);
    for (const QString& leg : line.legs)
        add(f++, leg);
    text += QLatin1Char('\n');
    return text.toUtf8();
}

// Keys stay apart by class and by what they are made of (a number given as an id never meets
// the same number given as a bib), and never merge two competitors: one without a number of
// its own, or whose number another of the class already has, is told by where it stands among
// the class's elements, which a name (two namesakes in one class) cannot do.
void GiveKeys(std::vector<BoardLine>& lines, const std::vector<int>& elements,
              const std::vector<QString>& ids, const std::vector<bool>& teams) {
    std::unordered_map<QString, int> taken;
    for (size_t i = 0; i < lines.size(); ++i) {
        BoardLine& line = lines[i];
        const QString prefix = line.group + QLatin1Char('/');
        if (!ids[i].isEmpty())
            line.key =
                prefix + (teams[i] ? QStringLiteral("team:") : QStringLiteral("id:")) + ids[i];
        else if (!line.bib.isEmpty())
            line.key = prefix + QStringLiteral("bib:") + line.bib;
        if (line.key.isEmpty() || !taken.emplace(line.key, int(i)).second)
            line.key = prefix + QStringLiteral("entry:") + QString::number(elements[i] + 1);
    }
}

// The order of the class's lines and the place each shows. Where the list ranks its results
// (a Position anywhere in it), the places are the list's own: ties share one and stand in the
// list's order, and an OK result the list does not rank keeps its place in the list's order,
// after the ranked result before it, without a place. Where the list ranks nothing, places come
// from the points of a score event and then the times, to the list's own precision, ties
// sharing. Every other line follows, in the list's order. An unordered class has no places.
void RankLines(std::vector<BoardLine>& lines, bool unordered, bool listRanks, bool scoreEvent) {
    struct Standing {
        size_t line;
        // What the line is ranked by: its place (or the place of the ranked line before it),
        // then the list's order.
        qint64 place;
        size_t order;
    };
    std::vector<Standing> ranked;
    std::vector<size_t> rest;
    if (unordered) {
        for (size_t i = 0; i < lines.size(); ++i)
            rest.push_back(i);
    } else if (listRanks) {
        qint64 before = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            BoardLine& line = lines[i];
            if (!line.ok) {
                rest.push_back(i);
                continue;
            }
            if (line.position) {
                line.place = *line.position;
                before = line.place;
            }
            ranked.push_back({i, line.position.value_or(before), i});
        }
        std::stable_sort(ranked.begin(), ranked.end(), [](const Standing& a, const Standing& b) {
            return std::pair(a.place, a.order) < std::pair(b.place, b.order);
        });
    } else {
        std::vector<size_t> unranked;
        for (size_t i = 0; i < lines.size(); ++i) {
            const BoardLine& line = lines[i];
            if (line.ok && (line.time || (scoreEvent && !line.score.isEmpty())))
                ranked.push_back({i, 0, i});
            else if (line.ok)
                unranked.push_back(i);
            else
                rest.push_back(i);
        }
        // Better first: more points, then the shorter time (none after every time).
        auto better = [&](const Standing& a, const Standing& b) {
            const BoardLine& x = lines[a.line];
            const BoardLine& y = lines[b.line];
            if (scoreEvent && x.points != y.points)
                return x.points > y.points;
            const qint64 tx = x.time ? x.time->ms : std::numeric_limits<qint64>::max();
            const qint64 ty = y.time ? y.time->ms : std::numeric_limits<qint64>::max();
            return tx < ty;
        };
        std::stable_sort(ranked.begin(), ranked.end(), better);
        for (size_t r = 0; r < ranked.size(); ++r) {
            const bool tied = r > 0 && !better(ranked[r - 1], ranked[r]);
            lines[ranked[r].line].place = tied ? lines[ranked[r - 1].line].place : int(r + 1);
        }
        rest.insert(rest.begin(), unranked.begin(), unranked.end());
    }
    std::vector<BoardLine> ordered;
    ordered.reserve(lines.size());
    for (const Standing& s : ranked)
        ordered.push_back(std::move(lines[s.line]));
    for (const size_t i : rest)
        ordered.push_back(std::move(lines[i]));
    lines = std::move(ordered);
    for (size_t i = 0; i < lines.size(); ++i)
        lines[i].rank = int(i);
    if (unordered) {
        for (BoardLine& line : lines)
            if (line.ok)
                line.result.clear();
    }
}

// The group lines and the Settings lines that open the board's lines, for the longest text of
// each display field.
QByteArray BoardHead(const std::vector<const QString*>& groups, std::vector<int> widths) {
    auto look = [](size_t field) {
        switch (field) {
        case 0:
            return NameLook;
        case 1:
            return ClubLook;
        case 2:
            return ResultLook;
        case 3:
            return BehindLook;
        case 4:
            return BibLook;
        case ScoreField:
            return ScoreLook;
        default:
            return LegLook;
        }
    };
    if (widths.size() < size_t(PersonFields))
        widths.resize(PersonFields, 0);

    QString head;
    for (const QString* group : groups) {
        // A class of that name would read as a Settings line: its results name it all the same.
        if (*group == u"Settings")
            continue;
        head += QStringLiteral("0\t");
        AppendField(head, *group);
        head += QLatin1Char('\n');
    }
    for (size_t f = 0; f < widths.size(); ++f) {
        FieldLook fieldLook = look(f);
        // Points are shown where the list has any.
        if (f == size_t(ScoreField))
            fieldLook.shown = widths[f] > 0;
        head += QStringLiteral("0\tSettings\t%1\t%2\t%3\t%4\tнет\n")
                    .arg(f + 1)
                    .arg(fieldLook.shown ? QStringLiteral("да") : QStringLiteral("нет"))
                    .arg(std::max(widths[f], fieldLook.minimumWidth))
                    .arg(fieldLook.right ? QStringLiteral("справа") : QStringLiteral("слева"));
    }
    return head.toUtf8();
}

} // namespace

namespace EventEntries {

// Whether the list gives a place to any result of the race.
bool ListRanks(const std::vector<const ClassEntry*>& classes, int race) {
    for (const ClassEntry* entry : classes)
        for (const Entry& e : entry->entries) {
            if (const RaceResult* result = ResultOfRace(e.results, race))
                if (result->position || result->overallPosition)
                    return true;
            for (const Member& member : e.members)
                if (const RaceResult* result = ResultOfRace(member.results, race))
                    if (result->position || result->overallPosition)
                        return true;
        }
    return false;
}

ClassLines BuildClassLines(const ClassEntry& entry, int race, bool listRanks) {
    ClassLines built;
    built.group = entry.name.isEmpty() ? entry.shortName : entry.name;
    std::vector<BoardLine>& lines = built.lines;
    int classLegs = 0;
    for (const Entry& e : entry.entries)
        for (const Member& member : e.members)
            if (const RaceResult* result = ResultOfRace(member.results, race))
                classLegs = std::max(classLegs, result->leg);
    std::vector<int> elements;
    std::vector<QString> ids;
    std::vector<bool> teams;
    for (size_t i = 0; i < entry.entries.size(); ++i) {
        const Entry& e = entry.entries[i];
        std::optional<BoardLine> line = e.team ? TeamLine(e, race, classLegs) : PersonLine(e, race);
        if (!line)
            continue;
        line->group = built.group;
        lines.push_back(std::move(*line));
        elements.push_back(e.element);
        ids.push_back(e.id);
        teams.push_back(e.team);
    }
    GiveKeys(lines, elements, ids, teams);
    const bool scoreEvent = std::any_of(
        lines.begin(), lines.end(), [](const BoardLine& l) { return l.ok && !l.score.isEmpty(); });
    RankLines(lines, entry.unordered, listRanks, scoreEvent);

    // Behind the class's winner: as the list gives it, else counted from the winner's time (in
    // a score event the time does not rank, and only the list's own is shown).
    std::optional<Duration> winner;
    for (const BoardLine& line : lines)
        if (line.place > 0 && line.time) {
            winner = line.time;
            break;
        }
    for (BoardLine& line : lines) {
        if (line.place <= 0 || !line.time)
            continue;
        std::optional<Duration> behind = line.givenBehind;
        if (!behind && winner && !scoreEvent && line.time->ms >= winner->ms)
            behind = Duration{line.time->ms - winner->ms, line.time->digits};
        if (behind)
            line.behind = QLatin1Char('+') + FormatTime(*behind);
    }
    built.texts.reserve(lines.size());
    for (const BoardLine& line : lines)
        built.texts.push_back(LineText(line, built.widest, built.widestTexts));
    return built;
}

// The board's lines of the classes: groups in list order, Settings lines, then the results,
// the latest finisher last.
QByteArray WriteBoardLines(const std::vector<const ClassLines*>& classes,
                           std::vector<QStringList>& widestTexts) {
    struct Placed {
        const BoardLine* line;
        const QByteArray* text;
    };
    std::vector<Placed> lines;
    std::vector<int> widths;
    qsizetype size = 0;
    for (const ClassLines* c : classes) {
        for (size_t i = 0; i < c->lines.size(); ++i) {
            lines.push_back({&c->lines[i], &c->texts[i]});
            size += c->texts[i].size();
        }
        if (widths.size() < c->widest.size())
            widths.resize(c->widest.size(), 0);
        for (size_t f = 0; f < c->widest.size(); ++f)
            widths[f] = std::max(widths[f], c->widest[f]);
        if (widestTexts.size() < c->widestTexts.size())
            widestTexts.resize(c->widestTexts.size());
        for (size_t f = 0; f < c->widestTexts.size(); ++f)
            for (const QString& text : c->widestTexts[f])
                KeepWidest(widestTexts[f], text);
    }
    // As a timing program appends: the board takes the end of its lines for the newest
    // results. Results without a finish time come first, in list order.
    std::stable_sort(lines.begin(), lines.end(), [](const Placed& a, const Placed& b) {
        if (a.line->finishMs.has_value() != b.line->finishMs.has_value())
            return !a.line->finishMs.has_value();
        return a.line->finishMs.value_or(0) < b.line->finishMs.value_or(0);
    });

    std::vector<const QString*> groups;
    groups.reserve(classes.size());
    for (const ClassLines* c : classes)
        groups.push_back(&c->group);
    QByteArray out = BoardHead(groups, std::move(widths));
    out.reserve(out.size() + size);
    for (const Placed& line : lines)
        out += *line.text;
    return out;
}

} // namespace EventEntries

QString EventEntries::EventText(QString text) {
    text = text.simplified();
    if (text.size() > MaxTextUnits) {
        qsizetype size = MaxTextUnits;
        if (text[size - 1].isHighSurrogate())
            --size;
        text.truncate(size);
    }
    return text;
}

QByteArray EventEntries::WriteEventLines(const std::vector<ClassEntry>& classes, int race) {
    std::vector<const ClassEntry*> entries;
    entries.reserve(classes.size());
    for (const ClassEntry& entry : classes)
        entries.push_back(&entry);
    const bool listRanks = ListRanks(entries, race);
    std::vector<ClassLines> built;
    built.reserve(classes.size());
    for (const ClassEntry& entry : classes)
        built.push_back(BuildClassLines(entry, race, listRanks));
    std::vector<const ClassLines*> shown;
    shown.reserve(built.size());
    for (const ClassLines& c : built)
        shown.push_back(&c);
    std::vector<QStringList> widestTexts;
    return WriteBoardLines(shown, widestTexts);
}

namespace {

// A result line's group (field 1), order key (field 2) and place (field 3), as the writer puts
// them: none of these holds a TAB of its own. Group and Settings lines, beginning with the field
// "0", have none.
struct PlaceFields {
    QByteArrayView group;
    qsizetype keyAt = -1;
    qsizetype keyEnd = -1;
    qsizetype placeAt = -1;
    qsizetype placeEnd = -1;
};

std::optional<PlaceFields> PlaceFieldsOf(QByteArrayView line) {
    if (line.startsWith("0\t"))
        return std::nullopt;
    qsizetype tabs[3];
    qsizetype tab = -1;
    for (qsizetype& at : tabs) {
        tab = line.indexOf('\t', tab + 1);
        if (tab < 0)
            return std::nullopt;
        at = tab;
    }
    PlaceFields f;
    f.group = line.sliced(tabs[0] + 1, tabs[1] - tabs[0] - 1);
    f.keyAt = tabs[1] + 1;
    f.keyEnd = tabs[2];
    f.placeAt = tabs[2] + 1;
    f.placeEnd = line.indexOf('\t', f.placeAt);
    if (f.placeEnd < 0)
        f.placeEnd = line.endsWith('\n') ? line.size() - 1 : line.size();
    return f;
}

} // namespace

QByteArray EventEntries::WithPlaceFlags(const QByteArray& lines) {
    auto eachLine = [&lines](auto&& take) {
        qsizetype at = 0;
        while (at < lines.size()) {
            qsizetype end = lines.indexOf('\n', at);
            end = end < 0 ? lines.size() : end + 1;
            take(QByteArrayView(lines.constData() + at, end - at));
            at = end;
        }
    };
    // Lines that share a place share the order key of the first of them, so that a board
    // counting places from the keys gives them one place, and the next line the place after
    // them all (1, 1, 3), as the source does.
    std::map<std::pair<QByteArrayView, QByteArrayView>, QByteArrayView> keyOfPlace;
    eachLine([&keyOfPlace](QByteArrayView line) {
        const std::optional<PlaceFields> f = PlaceFieldsOf(line);
        if (!f)
            return;
        const QByteArrayView place = line.sliced(f->placeAt, f->placeEnd - f->placeAt);
        if (GivenPlace(place) <= 0)
            return;
        const QByteArrayView key = line.sliced(f->keyAt, f->keyEnd - f->keyAt);
        const auto [it, added] = keyOfPlace.try_emplace({f->group, place}, key);
        if (!added && key < it->second)
            it->second = key;
    });
    QByteArray out;
    out.reserve(lines.size());
    eachLine([&out, &keyOfPlace](QByteArrayView line) {
        const std::optional<PlaceFields> f = PlaceFieldsOf(line);
        if (!f) {
            out += line;
            return;
        }
        const QByteArrayView place = line.sliced(f->placeAt, f->placeEnd - f->placeAt);
        out += line.first(f->keyAt);
        out += GivenPlace(place) > 0 ? keyOfPlace.at({f->group, place})
                                     : line.sliced(f->keyAt, f->keyEnd - f->keyAt);
        out += '\t';
        out += place == "0" || place.isEmpty() ? '0' : '1';
        out += line.sliced(f->placeEnd);
    });
    return out;
}

namespace {

// One entry's line as far as it is the entry's own: what ranks it, and the UTF-8 texts of its
// fields but the order key, the place and the time behind, which its class gives it.
struct LinePart {
    // None: the entry shows no line. Its key is the one the entry gives (see GiveKeys).
    std::optional<BoardLine> line;
    size_t keyHash = 0;
    // Key TAB group TAB, then from midAt TAB name TAB club TAB result, then from tailAt TAB bib
    // and what follows it, LF.
    QByteArray text;
    qsizetype midAt = 0;
    qsizetype tailAt = 0;
    // The length of each display field the line writes, as LineText counts them; the time
    // behind's is its class's to give.
    std::vector<int> widths;
};

LinePart MakePart(const Entry& entry, const QString& group, int classLegs) {
    LinePart part;
    part.line = entry.team ? TeamLine(entry, 1, classLegs) : PersonLine(entry, 1);
    if (!part.line)
        return part;
    BoardLine& line = *part.line;
    line.group = group;
    const QString prefix = group + QLatin1Char('/');
    if (!entry.id.isEmpty())
        line.key =
            prefix + (entry.team ? QStringLiteral("team:") : QStringLiteral("id:")) + entry.id;
    else if (!line.bib.isEmpty())
        line.key = prefix + QStringLiteral("bib:") + line.bib;
    part.keyHash = qHash(line.key);
    QString head;
    AppendField(head, line.key);
    head += QLatin1Char('\t');
    AppendField(head, group);
    head += QLatin1Char('\t');
    QString mid;
    QString tail;
    const QString* fields[PersonFields] = {&line.name,   &line.club, &line.result,
                                           &line.behind, &line.bib,  &line.score};
    const size_t count =
        line.legs.isEmpty() && line.score.isEmpty() ? PersonFields - 1 : PersonFields;
    for (size_t f = 0; f < count; ++f) {
        part.widths.push_back(f == 3 ? 0 : int(fields[f]->size()));
        if (f == 3)
            continue;
        QString& out = f < 3 ? mid : tail;
        out += QLatin1Char('\t');
        AppendField(out, *fields[f]);
    }
    for (const QString& leg : line.legs) {
        part.widths.push_back(int(leg.size()));
        tail += QLatin1Char('\t');
        AppendField(tail, leg);
    }
    tail += QLatin1Char('\n');
    part.text = head.toUtf8();
    part.midAt = part.text.size();
    part.text += mid.toUtf8();
    part.tailAt = part.text.size();
    part.text += tail.toUtf8();
    return part;
}

void Append(QByteArray& out, const char* data, qsizetype size) {
    out.append(data, size);
}

} // namespace

struct EventEntries::EventLinesWriter::Kept {
    QString name;
    // The group field of its lines, as written.
    QByteArray groupField;
    // The parts of its persons, by revision.
    std::unordered_map<quint64, LinePart> parts;
    // Its lines in rank order, with their place flags, one after another.
    QByteArray text;
    struct Line {
        qsizetype at = 0;
        qsizetype size = 0;
        // Where the order key starts and where the place flag ends, within the line.
        qsizetype keyAt = 0;
        qsizetype flagEnd = 0;
        int rank = 0;
        int place = 0;
        std::optional<qint64> finishMs;
    };
    std::vector<Line> lines;
    std::vector<int> widest;
};

EventEntries::EventLinesWriter::EventLinesWriter() = default;
EventEntries::EventLinesWriter::~EventLinesWriter() = default;

bool EventEntries::EventLinesWriter::knows(const QString& name) const {
    return std::any_of(m_kept.begin(), m_kept.end(),
                       [&name](const Kept& k) { return k.name == name; });
}

void EventEntries::EventLinesWriter::clear() {
    m_kept.clear();
}

namespace {

using Kept = EventEntries::EventLinesWriter::Kept;

// A class's lines as BuildClassLines ranks and writes them, with the place flags WithPlaceFlags
// gives them, from the parts of `old` where the revisions match.
Kept BuildKept(const EventLinesWriter::Class& c, Kept* old) {
    Kept k;
    k.name = c.name;
    {
        QString field;
        AppendField(field, c.name);
        k.groupField = field.toUtf8();
    }
    int classLegs = 0;
    for (const EventLinesWriter::Given& given : c.entries)
        for (const Member& member : given.entry->members)
            if (const RaceResult* result = ResultOfRace(member.results, 1))
                classLegs = std::max(classLegs, result->leg);
    struct Shown {
        const LinePart* part;
        int element;
    };
    std::vector<LinePart> unkept;
    unkept.reserve(c.entries.size());
    std::vector<Shown> shown;
    shown.reserve(c.entries.size());
    for (const EventLinesWriter::Given& given : c.entries) {
        const LinePart* part = nullptr;
        if (given.revision != 0 && !given.entry->team) {
            auto it = k.parts.find(given.revision);
            if (it == k.parts.end() && old) {
                auto node = old->parts.extract(given.revision);
                if (!node.empty())
                    it = k.parts.insert(std::move(node)).position;
            }
            if (it == k.parts.end())
                it = k.parts.emplace(given.revision, MakePart(*given.entry, c.name, classLegs))
                         .first;
            part = &it->second;
        } else {
            part = &unkept.emplace_back(MakePart(*given.entry, c.name, classLegs));
        }
        if (part->line)
            shown.push_back({part, given.element});
    }

    // The keys the entries give, unless one is missing or given twice: then as GiveKeys gives
    // them, each line whose key is not its own written with the one it gets.
    std::vector<QString> ownKeys;
    {
        std::vector<size_t> hashes;
        hashes.reserve(shown.size());
        bool own = true;
        for (const Shown& s : shown) {
            own = own && !s.part->line->key.isEmpty();
            hashes.push_back(s.part->keyHash);
        }
        std::sort(hashes.begin(), hashes.end());
        own = own && std::adjacent_find(hashes.begin(), hashes.end()) == hashes.end();
        if (!own) {
            ownKeys.resize(shown.size());
            std::unordered_map<QString, int> taken;
            const QString prefix = c.name + QLatin1Char('/');
            for (size_t i = 0; i < shown.size(); ++i) {
                const QString& key = shown[i].part->line->key;
                if (key.isEmpty() || !taken.emplace(key, int(i)).second)
                    ownKeys[i] =
                        prefix + QStringLiteral("entry:") + QString::number(shown[i].element + 1);
            }
        }
    }

    // As RankLines ranks a class whose source gives no places.
    auto lineOf = [&shown](size_t i) -> const BoardLine& { return *shown[i].part->line; };
    const bool scoreEvent = std::any_of(shown.begin(), shown.end(), [](const Shown& s) {
        return s.part->line->ok && !s.part->line->score.isEmpty();
    });
    std::vector<size_t> order;
    order.reserve(shown.size());
    std::vector<size_t> unranked;
    std::vector<size_t> rest;
    for (size_t i = 0; i < shown.size(); ++i) {
        const BoardLine& line = lineOf(i);
        if (line.ok && (line.time || (scoreEvent && !line.score.isEmpty())))
            order.push_back(i);
        else if (line.ok)
            unranked.push_back(i);
        else
            rest.push_back(i);
    }
    auto better = [&](size_t a, size_t b) {
        const BoardLine& x = lineOf(a);
        const BoardLine& y = lineOf(b);
        if (scoreEvent && x.points != y.points)
            return x.points > y.points;
        const qint64 tx = x.time ? x.time->ms : std::numeric_limits<qint64>::max();
        const qint64 ty = y.time ? y.time->ms : std::numeric_limits<qint64>::max();
        return tx < ty;
    };
    std::stable_sort(order.begin(), order.end(), better);
    std::vector<int> places(shown.size(), 0);
    for (size_t r = 0; r < order.size(); ++r) {
        const bool tied = r > 0 && !better(order[r - 1], order[r]);
        places[order[r]] = tied ? places[order[r - 1]] : int(r + 1);
    }
    order.insert(order.end(), unranked.begin(), unranked.end());
    order.insert(order.end(), rest.begin(), rest.end());

    std::optional<Duration> winner;
    for (const size_t i : order)
        if (places[i] > 0 && lineOf(i).time) {
            winner = lineOf(i).time;
            break;
        }
    // The heads of lines whose key is not their own.
    std::vector<QByteArray> heads(ownKeys.size());
    // Room for every line: its own texts, an order key, a flag and a time behind (none of them
    // longer than 20 characters; a time behind, even one below 0, than 40).
    qsizetype room = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (!ownKeys.empty() && !ownKeys[i].isEmpty()) {
            QString head;
            AppendField(head, ownKeys[i]);
            heads[i] = head.toUtf8() + '\t' + k.groupField + '\t';
            room += heads[i].size();
        }
        room += shown[i].part->text.size() + 64;
    }
    k.text.resize(room);
    char* const start = k.text.data();
    char* at = start;
    auto put = [&at](const char* data, qsizetype size) {
        std::memcpy(at, data, size_t(size));
        at += size;
    };
    k.lines.reserve(shown.size());
    int keyPlace = 0;
    int keyRank = 0;
    for (size_t r = 0; r < order.size(); ++r) {
        const size_t i = order[r];
        const LinePart& part = *shown[i].part;
        const BoardLine& line = *part.line;
        const int place = places[i];
        Kept::Line& written = k.lines.emplace_back();
        char* const lineStart = at;
        written.at = at - start;
        written.rank = int(r);
        written.place = place;
        written.finishMs = line.finishMs;
        if (!heads.empty() && !heads[i].isEmpty())
            put(heads[i].constData(), heads[i].size());
        else
            put(part.text.constData(), part.midAt);
        written.keyAt = at - lineStart;
        // Lines that share a place share the order key of the first of them.
        if (place <= 0 || place != keyPlace) {
            keyPlace = place;
            keyRank = int(r);
        }
        at += WriteRankKey(at, place > 0 ? keyRank : int(r));
        *at++ = '\t';
        *at++ = place > 0 ? '1' : '0';
        written.flagEnd = at - lineStart;
        put(part.text.constData() + part.midAt, part.tailAt - part.midAt);
        *at++ = '\t';
        int behindSize = 0;
        if (place > 0 && line.time) {
            std::optional<Duration> behind = line.givenBehind;
            if (!behind && winner && !scoreEvent && line.time->ms >= winner->ms)
                behind = Duration{line.time->ms - winner->ms, line.time->digits};
            if (behind) {
                char text[32];
                text[0] = '+';
                if (const int size = WriteTime(text + 1, *behind); size >= 0) {
                    put(text, size + 1);
                    behindSize = size + 1;
                } else {
                    const QByteArray text = (QLatin1Char('+') + FormatTime(*behind)).toUtf8();
                    put(text.constData(), text.size());
                    behindSize = int(text.size());
                }
            }
        }
        put(part.text.constData() + part.tailAt, part.text.size() - part.tailAt);
        written.size = at - lineStart;
        if (k.widest.size() < part.widths.size())
            k.widest.resize(part.widths.size(), 0);
        for (size_t f = 0; f < part.widths.size(); ++f)
            k.widest[f] = std::max(k.widest[f], f == 3 ? behindSize : part.widths[f]);
    }
    k.text.truncate(at - start);
    return k;
}

} // namespace

QByteArray EventEntries::EventLinesWriter::write(const std::vector<Class>& classes) {
    std::unordered_map<QString, size_t> byName;
    for (size_t i = 0; i < m_kept.size(); ++i)
        byName.emplace(m_kept[i].name, i);
    std::vector<Kept> kept;
    kept.reserve(classes.size());
    for (const Class& c : classes) {
        const auto old = byName.find(c.name);
        if (c.unchanged && old != byName.end())
            kept.push_back(std::move(m_kept[old->second]));
        else
            kept.push_back(BuildKept(c, old == byName.end() ? nullptr : &m_kept[old->second]));
    }
    m_kept = std::move(kept);

    std::vector<int> widths;
    std::vector<const QString*> groups;
    groups.reserve(m_kept.size());
    std::vector<const QByteArray*> groupFields;
    groupFields.reserve(m_kept.size());
    struct Placed {
        const Kept* kept;
        const Kept::Line* line;
    };
    std::vector<Placed> lines;
    qsizetype size = 0;
    for (const Kept& k : m_kept) {
        groups.push_back(&k.name);
        groupFields.push_back(&k.groupField);
        if (widths.size() < k.widest.size())
            widths.resize(k.widest.size(), 0);
        for (size_t f = 0; f < k.widest.size(); ++f)
            widths[f] = std::max(widths[f], k.widest[f]);
        for (const Kept::Line& line : k.lines)
            lines.push_back({&k, &line});
        size += k.text.size();
    }
    // As WriteBoardLines orders them: the latest finisher last.
    std::stable_sort(lines.begin(), lines.end(), [](const Placed& a, const Placed& b) {
        const std::optional<qint64>& x = a.line->finishMs;
        const std::optional<qint64>& y = b.line->finishMs;
        if (x.has_value() != y.has_value())
            return !x.has_value();
        return x.value_or(0) < y.value_or(0);
    });
    // The flags of each class were given within it: right unless two classes write one group
    // field (names that differ only where a field cannot hold them), which share their places.
    std::sort(groupFields.begin(), groupFields.end(),
              [](const QByteArray* a, const QByteArray* b) { return *a < *b; });
    const bool apart = std::adjacent_find(groupFields.begin(), groupFields.end(),
                                          [](const QByteArray* a, const QByteArray* b) {
                                              return *a == *b;
                                          }) == groupFields.end();
    QByteArray out = BoardHead(groups, std::move(widths));
    if (apart) {
        const qsizetype headSize = out.size();
        out.resize(headSize + size);
        char* at = out.data() + headSize;
        for (const Placed& p : lines) {
            std::memcpy(at, p.kept->text.constData() + p.line->at, size_t(p.line->size));
            at += p.line->size;
        }
        return out;
    }
    out.reserve(out.size() + size + size / 8);
    for (const Placed& p : lines) {
        const char* text = p.kept->text.constData() + p.line->at;
        Append(out, text, p.line->keyAt);
        char digits[32];
        Append(out, digits, WriteRankKey(digits, p.line->rank));
        out += '\t';
        out += QByteArray::number(p.line->place);
        Append(out, text + p.line->flagEnd, p.line->size - p.line->flagEnd);
    }
    return WithPlaceFlags(out);
}

std::vector<QStringList> WidestTextsOf(const ResultsSnapshot& lines) {
    std::vector<QStringList> widest;
    for (qsizetype i = 0; i < lines.lineCount(); ++i) {
        // The grid has no more rows than this, however many fields a line has.
        const qsizetype fields = std::min<qsizetype>(lines.fieldCount(i), MaxFieldCount + 4);
        if (fields > 4 && size_t(fields - 4) > widest.size())
            widest.resize(size_t(fields - 4));
        for (qsizetype f = 4; f < fields; ++f)
            KeepWidest(widest[size_t(f - 4)], lines.fieldText(i, f));
    }
    return widest;
}
