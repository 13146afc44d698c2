#include "IofResultList.h"

#include "EventEntries.h"
#include "ResultsFile.h"

#include <QDate>
#include <QDateTime>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

using namespace EventEntries;

namespace {

// Texts taken from the list are cut to this many UTF-16 units: no name or club on a board is
// longer, and a hostile list cannot make one field of the board megabytes long.
constexpr qsizetype MaxTextUnits = 200;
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

// Up to this many digits before the point: 999,999,999 s, far more than any race, far less
// than overflows.
constexpr int MaxWholeDigits = 9;

// "2710", "2710.3" (seconds, 3.0) or "45:10", "00:45:10", "1:02:03.4" (2.0.3).
std::optional<Duration> ParseTime(QStringView text) {
    qint64 seconds = 0;
    qint64 part = 0;
    int digits = 0;
    int colons = 0;
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isDigit() && c.unicode() < 128) {
            if (++digits > MaxWholeDigits)
                return std::nullopt;
            part = part * 10 + (c.unicode() - '0');
        } else if (c == u':') {
            if (digits == 0 || ++colons > 2)
                return std::nullopt;
            seconds = seconds * 60 + part;
            part = 0;
            digits = 0;
        } else {
            break;
        }
    }
    if (digits == 0 || (colons > 0 && part >= 60))
        return std::nullopt;
    Duration time;
    time.tenths = ((colons > 0 ? seconds * 60 : 0) + part) * 10;
    if (i < text.size() && (text[i] == u'.' || text[i] == u',')) {
        ++i;
        if (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
            time.tenths += text[i].unicode() - '0';
        time.withTenths = true;
        while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
            ++i;
    }
    if (i != text.size())
        return std::nullopt;
    return time;
}

int TwoDigits(QStringView text, qsizetype at) {
    if (at + 2 > text.size() || !text[at].isDigit() || !text[at + 1].isDigit() ||
        text[at].unicode() > 127 || text[at + 1].unicode() > 127)
        return -1;
    return (text[at].unicode() - '0') * 10 + (text[at + 1].unicode() - '0');
}

// Milliseconds of a time of day "HH:MM:SS[.fff]" at `at`; -1 when it is not one. `end` gets
// where it stops.
qint64 ClockMs(QStringView text, qsizetype at, qsizetype* end) {
    const int h = TwoDigits(text, at);
    const int m = TwoDigits(text, at + 3);
    const int s = TwoDigits(text, at + 6);
    if (h < 0 || m < 0 || s < 0 || text[at + 2] != u':' || text[at + 5] != u':' || h > 23 ||
        m > 59 || s > 60)
        return -1;
    qint64 ms = (qint64(h) * 3600 + m * 60 + s) * 1000;
    qsizetype i = at + 8;
    if (i < text.size() && (text[i] == u'.' || text[i] == u',')) {
        ++i;
        int scale = 100;
        while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128) {
            ms += (text[i].unicode() - '0') * scale;
            scale /= 10;
            ++i;
        }
    }
    *end = i;
    return ms;
}

// "2026-02-21T12:45:10[.3][Z|+03:00]" as milliseconds since the epoch; the time zone of the
// machine when the list names none, as the timing program's clock was that of the venue.
std::optional<qint64> ParseDateTime(QStringView text) {
    if (text.size() < 19 || text[4] != u'-' || text[7] != u'-' || text[10] != u'T')
        return std::nullopt;
    const int century = TwoDigits(text, 0);
    const int year = TwoDigits(text, 2);
    const int month = TwoDigits(text, 5);
    const int day = TwoDigits(text, 8);
    if (century < 0 || year < 0 || month < 0 || day < 0)
        return std::nullopt;
    const QDate date(century * 100 + year, month, day);
    qsizetype end = 0;
    const qint64 clock = ClockMs(text, 11, &end);
    if (!date.isValid() || clock < 0)
        return std::nullopt;
    const qint64 local = (date.toJulianDay() - QDate(1970, 1, 1).toJulianDay()) * 86400000 + clock;
    if (end == text.size())
        return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(clock))).toMSecsSinceEpoch();
    if (text[end] == u'Z' && end + 1 == text.size())
        return local;
    if ((text[end] == u'+' || text[end] == u'-') && end + 6 == text.size() &&
        text[end + 3] == u':') {
        const int zh = TwoDigits(text, end + 1);
        const int zm = TwoDigits(text, end + 4);
        if (zh < 0 || zm < 0)
            return std::nullopt;
        const qint64 offset = (qint64(zh) * 60 + zm) * 60000;
        return text[end] == u'+' ? local - offset : local + offset;
    }
    return std::nullopt;
}

// 2.0.3's finish: a time of day, on a date if one is given.
std::optional<qint64> ParseDateAndClock(QStringView date, QStringView clock) {
    qsizetype end = 0;
    const qint64 ms = clock.size() >= 8 ? ClockMs(clock, 0, &end) : -1;
    if (ms < 0 || end != clock.size())
        return std::nullopt;
    const QDate day = QDate::fromString(date.toString(), Qt::ISODate);
    const qint64 days = day.isValid() ? day.toJulianDay() - QDate(1970, 1, 1).toJulianDay() : 0;
    return days * 86400000 + ms;
}

// "45:10" under an hour, "1:02:03" from one on, a tenth after a point when the list gave one.
QString FormatTime(const Duration& time) {
    const qint64 seconds = time.tenths / 10;
    const qint64 h = seconds / 3600;
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    QString text = h > 0 ? QStringLiteral("%1:%2:%3")
                               .arg(h)
                               .arg(m, 2, 10, QLatin1Char('0'))
                               .arg(s, 2, 10, QLatin1Char('0'))
                         : QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
    if (time.withTenths)
        text += QLatin1Char('.') + QString::number(time.tenths % 10);
    return text;
}

// The board orders a group's lines by this text: fixed width, so that text order is time order.
QString OrderKey(const Duration& time) {
    const qint64 seconds = std::min<qint64>(time.tenths / 10, 99 * 3600 + 59 * 60 + 59);
    return QStringLiteral("%1:%2:%3.%4")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'))
        .arg(time.tenths % 10);
}
// After every time the key above can give.
const QString UnplacedOrderKey = QStringLiteral("99:99:99");
// Before a time's key on a score event's line: more points first, as text. A line without a
// place gets no points, so it still sorts after every placed one.
QString ScoreOrderKey(qint64 score) {
    return QStringLiteral("%1").arg(999'999 - std::clamp<qint64>(score, 0, 999'999), 6, 10,
                                    QLatin1Char('0'));
}

// A line of the board, before it is written.
struct BoardLine {
    QString key;
    QString group;
    bool placed = false;
    std::optional<Duration> time;
    std::optional<Duration> givenBehind;
    QString result;
    QString behind;
    QString name;
    QString club;
    QString bib;
    QStringList legs;
    std::optional<qint64> finishMs;
    std::optional<qint64> score;
    int order = 0;
};

QString JoinName(const QString& family, const QString& given) {
    if (family.isEmpty())
        return given;
    if (given.isEmpty())
        return family;
    return family + QLatin1Char(' ') + given;
}

class ListReader {
public:
    explicit ListReader(QByteArrayView xml)
        : m_reader(QByteArray::fromRawData(xml.data(), xml.size())) {
        m_reader.setNamespaceProcessing(true);
    }

    ResultListLines read() {
        ResultListLines lines;
        if (readDocument()) {
            lines.outcome = ResultListOutcome::Converted;
            return lines;
        }
        if (m_reader.error() == QXmlStreamReader::CustomError) {
            lines.outcome = ResultListOutcome::Refused;
            lines.reason = m_reader.errorString();
        } else {
            lines.outcome = ResultListOutcome::Unfinished;
            lines.reason = QStringLiteral("XML с ошибкой в строке %1: %2")
                               .arg(m_reader.lineNumber())
                               .arg(m_reader.errorString());
        }
        return lines;
    }

    std::vector<ClassEntry> classes;
    int lastRace = 1;

private:
    bool is(QStringView local) const {
        return m_reader.name() == local && m_reader.namespaceUri() == m_namespace;
    }

    QString text() {
        QString t = m_reader.readElementText(QXmlStreamReader::SkipChildElements);
        return cut(t);
    }

    static QString cut(QString t) { return EventText(std::move(t)); }

    bool readDocument() {
        while (!m_reader.atEnd()) {
            switch (m_reader.readNext()) {
            case QXmlStreamReader::DTD:
                // A DOCTYPE that only names its DTD is how 2.0.3 lists begin, and is never
                // fetched; one that declares anything (entities that expand a thousandfold,
                // entities that name other files) is no result list.
                if (m_reader.text().contains(u'[') || !m_reader.entityDeclarations().isEmpty() ||
                    !m_reader.notationDeclarations().isEmpty()) {
                    m_reader.raiseError(
                        QStringLiteral("в файле объявлены сущности XML (DTD); такой список "
                                       "результатов не читается"));
                    return false;
                }
                break;
            case QXmlStreamReader::StartElement:
                return readRoot();
            default:
                break;
            }
        }
        return false;
    }

    bool readRoot() {
        if (m_reader.name() != u"ResultList") {
            m_reader.raiseError(QStringLiteral("это не список результатов IOF XML (в начале <%1>)")
                                    .arg(cut(m_reader.name().toString())));
            return false;
        }
        m_namespace = m_reader.namespaceUri().toString();
        if (m_reader.attributes().value(QLatin1StringView("status")) == u"Delta") {
            m_reader.raiseError(QStringLiteral("это список одних изменений (Delta); табло нужен "
                                               "полный список результатов"));
            return false;
        }
        while (m_reader.readNextStartElement()) {
            if (is(u"ClassResult"))
                readClassResult();
            else
                m_reader.skipCurrentElement();
        }
        // Whatever follows the list must be well-formed too: bytes of an older, longer list
        // left behind by a rewrite in place are a list caught mid-write.
        while (!m_reader.atEnd())
            m_reader.readNext();
        return !m_reader.hasError();
    }

    void readClassResult() {
        ClassEntry entry;
        while (m_reader.readNextStartElement()) {
            if (is(u"Class")) {
                while (m_reader.readNextStartElement()) {
                    if (is(u"Name"))
                        entry.name = text();
                    else if (is(u"ShortName") || is(u"ClassShortName"))
                        entry.shortName = text();
                    else
                        m_reader.skipCurrentElement();
                }
            } else if (is(u"ClassShortName")) {
                entry.shortName = text();
            } else if (is(u"PersonResult")) {
                entry.entries.push_back(readPersonResult());
            } else if (is(u"TeamResult")) {
                entry.entries.push_back(readTeamResult());
            } else {
                m_reader.skipCurrentElement();
            }
        }
        classes.push_back(std::move(entry));
    }

    Entry readPersonResult() {
        Entry entry;
        entry.order = m_order++;
        int races = 0;
        while (m_reader.readNextStartElement()) {
            if (is(u"Person")) {
                readPerson(entry.name, entry.id);
            } else if (is(u"PersonId")) {
                if (entry.id.isEmpty())
                    entry.id = text();
                else
                    m_reader.skipCurrentElement();
            } else if (is(u"Organisation") || is(u"Club")) {
                readOrganisation(entry.club);
            } else if (is(u"Result")) {
                entry.results.push_back(readResult(++races));
            } else if (is(u"RaceResult")) {
                // 2.0.3: one per race of a multi-race event, its result inside.
                ++races;
                while (m_reader.readNextStartElement()) {
                    if (is(u"Result"))
                        entry.results.push_back(readResult(races));
                    else
                        m_reader.skipCurrentElement();
                }
            } else {
                m_reader.skipCurrentElement();
            }
        }
        return entry;
    }

    Entry readTeamResult() {
        Entry entry;
        entry.team = true;
        entry.order = m_order++;
        RaceResult own; // 2.0.3 gives the team's time and status on the team
        bool hasOwn = false;
        while (m_reader.readNextStartElement()) {
            if (is(u"Name") || is(u"TeamName")) {
                entry.name = text();
            } else if (is(u"EntryId") || is(u"Id")) {
                if (entry.id.isEmpty())
                    entry.id = text();
                else
                    m_reader.skipCurrentElement();
            } else if (is(u"BibNumber")) {
                entry.bib = text();
            } else if (is(u"Organisation") || is(u"Club")) {
                if (entry.club.isEmpty())
                    readOrganisation(entry.club);
                else
                    m_reader.skipCurrentElement();
            } else if (is(u"TeamMemberResult") || is(u"PersonResult")) {
                entry.members.push_back(readMember());
            } else if (is(u"FinishTime")) {
                own.finishMs = readFinishTime();
                hasOwn = true;
            } else if (is(u"Time")) {
                own.time = ParseTime(text());
                hasOwn = true;
            } else if (is(u"TeamStatus")) {
                own.status =
                    cut(m_reader.attributes().value(QLatin1StringView("value")).toString());
                m_reader.skipCurrentElement();
                hasOwn = true;
            } else {
                m_reader.skipCurrentElement();
            }
        }
        if (hasOwn)
            entry.results.push_back(std::move(own));
        return entry;
    }

    Member readMember() {
        Member member;
        QString id;
        int races = 0;
        while (m_reader.readNextStartElement()) {
            if (is(u"Person"))
                readPerson(member.name, id);
            else if (is(u"Result"))
                member.results.push_back(readResult(++races));
            else
                m_reader.skipCurrentElement();
        }
        return member;
    }

    void readPerson(QString& name, QString& id) {
        while (m_reader.readNextStartElement()) {
            if (is(u"Name") || is(u"PersonName")) {
                QString family;
                QString given;
                while (m_reader.readNextStartElement()) {
                    if (is(u"Family")) {
                        family = text();
                    } else if (is(u"Given")) {
                        const QString part = text();
                        given = given.isEmpty() ? part : given + QLatin1Char(' ') + part;
                    } else {
                        m_reader.skipCurrentElement();
                    }
                }
                name = cut(JoinName(family, given));
            } else if ((is(u"Id") || is(u"PersonId")) && id.isEmpty()) {
                id = text();
            } else {
                m_reader.skipCurrentElement();
            }
        }
    }

    void readOrganisation(QString& club) {
        QString name;
        QString shortName;
        while (m_reader.readNextStartElement()) {
            if (is(u"Name"))
                name = text();
            else if (is(u"ShortName"))
                shortName = text();
            else
                m_reader.skipCurrentElement();
        }
        club = shortName.isEmpty() ? name : shortName;
    }

    // 3.0 gives a finish as a date and time; 2.0.3 as a Clock and perhaps a Date inside.
    std::optional<qint64> readFinishTime() {
        QString own;
        QString date;
        QString clock;
        while (!m_reader.atEnd()) {
            const QXmlStreamReader::TokenType token = m_reader.readNext();
            if (token == QXmlStreamReader::Characters) {
                if (own.size() < MaxTextUnits)
                    own += m_reader.text();
            } else if (token == QXmlStreamReader::StartElement) {
                if (is(u"Clock"))
                    clock = text();
                else if (is(u"Date"))
                    date = text();
                else
                    m_reader.skipCurrentElement();
            } else if (token == QXmlStreamReader::EndElement) {
                break;
            }
        }
        if (!clock.isEmpty())
            return ParseDateAndClock(date, clock);
        return ParseDateTime(QStringView(own).trimmed());
    }

    RaceResult readResult(int ordinal) {
        RaceResult result;
        result.race = ordinal;
        const QStringView raceNumber = m_reader.attributes().value(QLatin1StringView("raceNumber"));
        if (!raceNumber.isEmpty()) {
            bool ok = false;
            const int race = raceNumber.toInt(&ok);
            result.race = ok && race > 0 ? race : 1;
        }
        lastRace = std::max(lastRace, result.race);
        while (m_reader.readNextStartElement()) {
            if (is(u"BibNumber")) {
                result.bib = text();
            } else if (is(u"FinishTime")) {
                result.finishMs = readFinishTime();
            } else if (is(u"Time")) {
                result.time = ParseTime(text());
            } else if (is(u"TimeBehind")) {
                // A relay member's time behind is per leg or per course: neither is the team's.
                const QStringView type = m_reader.attributes().value(QLatin1StringView("type"));
                if (type.isEmpty())
                    result.behind = ParseTime(text());
                else
                    m_reader.skipCurrentElement();
            } else if (is(u"Status")) {
                result.status = text();
            } else if (is(u"CompetitorStatus")) {
                result.status =
                    cut(m_reader.attributes().value(QLatin1StringView("value")).toString());
                m_reader.skipCurrentElement();
            } else if (is(u"Leg") || is(u"TeamSequence")) {
                result.leg = std::clamp(text().toInt(), 0, 1000);
            } else if (is(u"LegOrder")) {
                result.legOrder = std::clamp(text().toInt(), 0, 1000);
            } else if (is(u"OverallResult")) {
                result.hasOverall = true;
                while (m_reader.readNextStartElement()) {
                    if (is(u"Time"))
                        result.overallTime = ParseTime(text());
                    else if (is(u"TimeBehind"))
                        result.overallBehind = ParseTime(text());
                    else if (is(u"Status"))
                        result.overallStatus = text();
                    else
                        m_reader.skipCurrentElement();
                }
            } else {
                m_reader.skipCurrentElement();
            }
        }
        return result;
    }

    QXmlStreamReader m_reader;
    QString m_namespace;
    int m_order = 0;
};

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
};

Outcome OutcomeOf(const RaceResult& result) {
    Outcome outcome;
    if (result.status.isEmpty() && !result.time && result.hasOverall) {
        outcome.status = result.overallStatus;
        outcome.time = result.overallTime;
        outcome.behind = result.overallBehind;
    } else {
        outcome.status = result.status;
        outcome.time = result.time;
        outcome.behind = result.behind;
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
                    sum.tenths += t->tenths;
                    sum.withTenths = sum.withTenths || t->withTenths;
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
    line.placed = IsPlaced(outcome.status) && outcome.time;
    line.time = outcome.time;
    line.givenBehind = outcome.behind;
    line.result = line.placed ? FormatTime(*line.time) : WordOf(outcome.status);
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
    line.placed = IsPlaced(outcome.status) && outcome.time;
    line.time = outcome.time;
    line.givenBehind = outcome.behind;
    line.result = line.placed ? FormatTime(*line.time) : WordOf(outcome.status);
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
constexpr FieldLook LegLook{false, 20, false};
constexpr int PersonFields = 5;

// The lines of one class, behind times counted, in list order.
struct ClassLines {
    QString group;
    std::vector<BoardLine> lines;
    // Each line as the board reads it, UTF-8 and ended by LF, in the order of `lines`.
    std::vector<QByteArray> texts;
    // The longest text of each display field among the lines.
    std::vector<int> widest;
};

// A line of the board: key, group, order key, place flag, then the display fields.
QByteArray LineText(const BoardLine& line, std::vector<int>& widest) {
    const QString* fields[PersonFields] = {&line.name, &line.club, &line.result, &line.behind,
                                           &line.bib};
    QString text;
    AppendField(text, line.key);
    text += QLatin1Char('\t');
    AppendField(text, line.group);
    text += QLatin1Char('\t');
    if (line.placed && line.score)
        text += ScoreOrderKey(*line.score) + QLatin1Char(' ');
    text += line.placed ? OrderKey(*line.time) : UnplacedOrderKey;
    text += line.placed ? QStringLiteral("\t1") : QStringLiteral("\t0");
    auto add = [&](size_t f, const QString& field) {
        text += QLatin1Char('\t');
        AppendField(text, field);
        if (widest.size() <= f)
            widest.resize(f + 1, 0);
        widest[f] = std::max(widest[f], int(field.size()));
    };
    size_t f = 0;
    for (const QString* field : fields)
        add(f++, *field);
    for (const QString& leg : line.legs)
        add(f++, leg);
    text += QLatin1Char('\n');
    return text.toUtf8();
}

ClassLines BuildClassLines(const ClassEntry& entry, int race) {
    ClassLines built;
    built.group = entry.name.isEmpty() ? entry.shortName : entry.name;
    const QString& group = built.group;
    std::vector<BoardLine>& lines = built.lines;
    int classLegs = 0;
    for (const Entry& e : entry.entries)
        for (const Member& member : e.members)
            if (const RaceResult* result = ResultOfRace(member.results, race))
                classLegs = std::max(classLegs, result->leg);
    for (const Entry& e : entry.entries) {
        std::optional<BoardLine> line = e.team ? TeamLine(e, race, classLegs) : PersonLine(e, race);
        if (!line)
            continue;
        line->group = group;
        line->order = e.order;
        // Keys stay apart by class and by what they are made of: a number given as an id
        // never meets the same number given as a bib.
        const QString prefix = group + QLatin1Char('/');
        if (!e.id.isEmpty())
            line->key = prefix + (e.team ? QStringLiteral("team:") : QStringLiteral("id:")) + e.id;
        else if (!line->bib.isEmpty())
            line->key = prefix + QStringLiteral("bib:") + line->bib;
        else
            line->key = prefix + QStringLiteral("name:") + line->name;
        lines.push_back(std::move(*line));
    }
    // Behind the class's best time: as the list gives it, else counted from that time.
    std::optional<qint64> best;
    for (const BoardLine& line : lines)
        if (line.placed)
            best = std::min(best.value_or(line.time->tenths), line.time->tenths);
    for (BoardLine& line : lines) {
        if (!line.placed)
            continue;
        // A score event's time behind the fastest says nothing: its points are shown there.
        if (line.score) {
            line.behind = QStringLiteral("%1 оч.").arg(*line.score);
            continue;
        }
        Duration behind =
            line.givenBehind.value_or(Duration{line.time->tenths - *best, line.time->withTenths});
        if (!line.givenBehind)
            behind.withTenths = line.time->withTenths;
        line.behind = QLatin1Char('+') + FormatTime(behind);
    }
    built.texts.reserve(lines.size());
    for (const BoardLine& line : lines)
        built.texts.push_back(LineText(line, built.widest));
    return built;
}

// Where the classes of a list stand in its bytes, so that a class whose bytes did not change
// since the last read need not be parsed again: an exporter rewrites the whole list every few
// seconds while a few classes gain a finisher.
struct ClassChunks {
    // Everything up to and including the root's start tag: what each class is parsed after.
    qsizetype prologueEnd = 0;
    QByteArray rootEndTag;
    // What the parsing of a class depends on besides its own bytes: the declaration (its
    // encoding) and the root's namespaces.
    size_t context = 0;
    std::vector<std::pair<qsizetype, qsizetype>> chunks; // [begin, end) of each ClassResult
};

// A hash of a class's bytes, eight at a time in two independent lanes: to tell whether a class
// is the one read before, as fast as the bytes come from memory.
std::pair<quint64, quint64> ContentHash(QByteArrayView bytes) {
    quint64 a = 0x9E3779B97F4A7C15ULL ^ quint64(bytes.size());
    quint64 b = 0xC2B2AE3D27D4EB4FULL + quint64(bytes.size());
    const char* p = bytes.data();
    qsizetype left = bytes.size();
    auto mix = [](quint64 h, quint64 w, quint64 k) {
        h ^= w * k;
        h = (h << 31) | (h >> 33);
        return h * 0x9FB21C651E98DF25ULL;
    };
    for (; left >= 8; p += 8, left -= 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        a = mix(a, w, 0x87C37B91114253D5ULL);
        b = mix(b, w ^ (w >> 29), 0x4CF5AD432745937FULL);
    }
    quint64 tail = 0;
    std::memcpy(&tail, p, size_t(left));
    a = mix(a, tail, 0x87C37B91114253D5ULL);
    b = mix(b, tail ^ 0xFF51AFD7ED558CCDULL, 0x4CF5AD432745937FULL);
    return {a ^ (a >> 32), b ^ (b >> 29)};
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Where the tag that opens at `from` ends (its '>'), past quoted attribute values; -1 if never.
qsizetype TagEnd(QByteArrayView xml, qsizetype from) {
    char quote = 0;
    for (qsizetype i = from + 1; i < xml.size(); ++i) {
        const char c = xml[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return -1;
}

// Finds the classes by their tags alone. Only where that cannot be mistaken: an ASCII-based
// encoding, and no comment, CDATA section or processing instruction after the root's start
// tag, the only places where "<ClassResult" could stand without being a tag. Anything else is
// left to the whole parse, which also judges whether the list is whole.
std::optional<ClassChunks> FindClassChunks(QByteArrayView xml) {
    ClassChunks found;
    qsizetype i = xml.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    for (;;) {
        while (i < xml.size() && IsBlank(xml[i]))
            ++i;
        if (i >= xml.size() || xml[i] != '<')
            return std::nullopt;
        const QByteArrayView rest = xml.sliced(i);
        qsizetype end = -1;
        if (rest.startsWith("<?")) {
            end = xml.indexOf("?>", i + 2);
            if (end >= 0)
                end += 2;
        } else if (rest.startsWith("<!--")) {
            end = xml.indexOf("-->", i + 4);
            if (end >= 0)
                end += 3;
        } else if (rest.startsWith("<!")) {
            end = xml.indexOf('>', i);
            if (end >= 0 && xml.sliced(i, end - i).contains('['))
                return std::nullopt;
            if (end >= 0)
                ++end;
        } else {
            break;
        }
        if (end < 0)
            return std::nullopt;
        i = end;
    }
    const qsizetype rootStart = i;
    const qsizetype rootTagEnd = TagEnd(xml, rootStart);
    if (rootTagEnd < 0 || xml[rootTagEnd - 1] == '/')
        return std::nullopt;
    qsizetype nameEnd = rootStart + 1;
    while (nameEnd < rootTagEnd && !IsBlank(xml[nameEnd]) && xml[nameEnd] != '/')
        ++nameEnd;
    const QByteArrayView rootName = xml.sliced(rootStart + 1, nameEnd - rootStart - 1);
    found.prologueEnd = rootTagEnd + 1;
    found.rootEndTag = "</" + rootName.toByteArray() + '>';

    // The namespaces the root declares, and the declaration before it.
    size_t context = qHashBits(xml.data(), size_t(rootStart), 1);
    const QByteArrayView rootTag = xml.sliced(rootStart, rootTagEnd - rootStart);
    for (qsizetype at = rootTag.indexOf("xmlns"); at >= 0; at = rootTag.indexOf("xmlns", at + 5)) {
        const qsizetype open = rootTag.indexOf('"', at) >= 0 ? rootTag.indexOf('"', at) : at;
        const qsizetype close = rootTag.indexOf('"', open + 1);
        const qsizetype stop = close >= 0 ? close + 1 : rootTag.size();
        context = qHashMulti(context, QByteArrayView(rootTag.sliced(at, stop - at)));
    }
    found.context = context;

    const qsizetype colon = rootName.lastIndexOf(':');
    const QByteArray className =
        (colon >= 0 ? rootName.first(colon + 1).toByteArray() : QByteArray()) + "ClassResult";
    // One pass over every '<' of the body: a class opens or closes, or the body holds a comment,
    // CDATA, a DOCTYPE or a processing instruction, and the classes are not found apart.
    const char* const base = xml.data();
    const char* const stop = base + xml.size();
    const char* p = base + found.prologueEnd;
    qsizetype classStart = -1;
    while ((p = static_cast<const char*>(std::memchr(p, '<', size_t(stop - p)))) != nullptr) {
        const qsizetype at = p - base;
        if (stop - p < 2)
            return std::nullopt;
        const char next = p[1];
        if (next == '!' || next == '?')
            return std::nullopt;
        const bool closing = next == '/';
        const char* name = p + (closing ? 2 : 1);
        const qsizetype nameEnd = (name - base) + className.size();
        if (nameEnd < xml.size() &&
            std::memcmp(name, className.data(), size_t(className.size())) == 0 &&
            (IsBlank(base[nameEnd]) || base[nameEnd] == '>' || base[nameEnd] == '/')) {
            const qsizetype tagEnd = TagEnd(xml, at);
            if (tagEnd < 0)
                return std::nullopt;
            if (closing) {
                if (classStart < 0)
                    return std::nullopt;
                found.chunks.emplace_back(classStart, tagEnd + 1);
                classStart = -1;
            } else {
                // Classes do not nest: one that seems to is no list to take apart.
                if (classStart >= 0)
                    return std::nullopt;
                if (base[tagEnd - 1] == '/')
                    found.chunks.emplace_back(at, tagEnd + 1);
                else
                    classStart = at;
            }
            p = base + tagEnd;
        }
        ++p;
    }
    if (classStart >= 0)
        return std::nullopt;
    return found;
}

// The board's lines of the classes: groups in list order, Settings lines, then the results,
// the latest finisher last.
QByteArray WriteBoardLines(const std::vector<const ClassLines*>& classes) {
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
    }
    // As a timing program appends: the board takes the end of its lines for the newest
    // results. Results without a finish time come first, in list order.
    std::stable_sort(lines.begin(), lines.end(), [](const Placed& a, const Placed& b) {
        if (a.line->finishMs.has_value() != b.line->finishMs.has_value())
            return !a.line->finishMs.has_value();
        return a.line->finishMs.value_or(0) < b.line->finishMs.value_or(0);
    });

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
        default:
            return LegLook;
        }
    };
    if (widths.size() < size_t(PersonFields))
        widths.resize(PersonFields, 0);

    QString head;
    for (const ClassLines* c : classes) {
        // A class of that name would read as a Settings line: its results name it all the same.
        if (c->group == u"Settings")
            continue;
        head += QStringLiteral("0\t");
        AppendField(head, c->group);
        head += QLatin1Char('\n');
    }
    for (size_t f = 0; f < widths.size(); ++f) {
        const FieldLook fieldLook = look(f);
        head += QStringLiteral("0\tSettings\t%1\t%2\t%3\t%4\tнет\n")
                    .arg(f + 1)
                    .arg(fieldLook.shown ? QStringLiteral("да") : QStringLiteral("нет"))
                    .arg(std::max(widths[f], fieldLook.minimumWidth))
                    .arg(fieldLook.right ? QStringLiteral("справа") : QStringLiteral("слева"));
    }
    QByteArray out = head.toUtf8();
    out.reserve(out.size() + size);
    for (const Placed& line : lines)
        out += *line.text;
    return out;
}

} // namespace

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
    std::vector<ClassLines> built;
    built.reserve(classes.size());
    for (const ClassEntry& entry : classes)
        built.push_back(BuildClassLines(entry, race));
    std::vector<const ClassLines*> shown;
    shown.reserve(built.size());
    for (const ClassLines& c : built)
        shown.push_back(&c);
    return WriteBoardLines(shown);
}

struct EventEntries::EventLinesWriter::Kept {
    QString name;
    ClassLines built;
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

QByteArray EventEntries::EventLinesWriter::write(const std::vector<Class>& classes) {
    std::unordered_map<QString, size_t> byName;
    for (size_t i = 0; i < m_kept.size(); ++i)
        byName.emplace(m_kept[i].name, i);
    std::vector<Kept> kept;
    kept.reserve(classes.size());
    for (const Class& c : classes) {
        Kept& k = kept.emplace_back();
        k.name = c.name;
        const auto old = byName.find(c.name);
        if (c.entry || old == byName.end())
            k.built = BuildClassLines(c.entry ? *c.entry : ClassEntry{c.name, {}, {}}, 1);
        else
            k.built = std::move(m_kept[old->second].built);
    }
    m_kept = std::move(kept);
    std::vector<const ClassLines*> shown;
    shown.reserve(m_kept.size());
    for (const Kept& k : m_kept)
        shown.push_back(&k.built);
    return WriteBoardLines(shown);
}

bool LooksLikeResultList(QByteArrayView bytes) {
    // UTF-16 after its byte-order mark: the same test on every other byte.
    if (bytes.size() >= 2 && ((uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE) ||
                              (uchar(bytes[0]) == 0xFE && uchar(bytes[1]) == 0xFF))) {
        const bool little = uchar(bytes[0]) == 0xFF;
        QByteArray narrow;
        for (qsizetype i = 2; i + 1 < bytes.size() && narrow.size() < 64; i += 2) {
            const char high = little ? bytes[i + 1] : bytes[i];
            if (high != 0)
                return false;
            narrow += little ? bytes[i] : bytes[i + 1];
        }
        return LooksLikeResultList(narrow);
    }
    QByteArrayView rest = bytes;
    if (rest.startsWith("\xEF\xBB\xBF"))
        rest = rest.sliced(3);
    qsizetype i = 0;
    while (i < rest.size() &&
           (rest[i] == ' ' || rest[i] == '\t' || rest[i] == '\n' || rest[i] == '\r'))
        ++i;
    rest = rest.sliced(i);
    return rest.startsWith("<?xml") || rest.startsWith("<ResultList");
}

bool ResultListHeadOpen(QByteArrayView bytes) {
    constexpr QByteArrayView Mark("\xEF\xBB\xBF");
    constexpr QByteArrayView Openings[] = {"<?xml", "<ResultList"};
    if (bytes.size() < 2 || (uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE) ||
        (uchar(bytes[0]) == 0xFE && uchar(bytes[1]) == 0xFF))
        return true;
    if (bytes.size() < Mark.size() && Mark.startsWith(bytes))
        return true;
    QByteArrayView rest = bytes.startsWith(Mark) ? bytes.sliced(Mark.size()) : bytes;
    qsizetype i = 0;
    while (i < rest.size() &&
           (rest[i] == ' ' || rest[i] == '\t' || rest[i] == '\n' || rest[i] == '\r'))
        ++i;
    rest = rest.sliced(i);
    return std::ranges::any_of(Openings, [rest](QByteArrayView opening) {
        return rest.size() < opening.size() && opening.startsWith(rest);
    });
}

// One class as the last read found it, kept for the next.
struct ResultListReader::KeptClass {
    quint64 hash = 0;
    quint64 altHash = 0;
    qsizetype size = 0;
    size_t context = 0;
    ClassEntry entry;
    int lastRace = 1;
    // Its lines for the race they were built for; 0 for none yet.
    int builtRace = 0;
    ClassLines built;
};

ResultListReader::ResultListReader() = default;
ResultListReader::~ResultListReader() = default;

ResultListLines ResultListReader::convert(QByteArrayView xml) {
    const std::optional<ClassChunks> layout = FindClassChunks(xml);
    // The list without its classes (or whole, when they could not be found apart) is parsed
    // every time: it tells whether the list is one, and whole.
    QByteArray skeleton;
    if (layout && !layout->chunks.empty()) {
        qsizetype from = 0;
        for (const auto& [begin, end] : layout->chunks) {
            skeleton += xml.sliced(from, begin - from);
            from = end;
        }
        skeleton += xml.sliced(from);
    } else {
        skeleton = QByteArray::fromRawData(xml.data(), xml.size());
    }
    ListReader top(skeleton);
    ResultListLines converted = top.read();
    if (converted.outcome != ResultListOutcome::Converted) {
        m_kept.clear();
        return converted;
    }

    std::vector<KeptClass> kept;
    int race = top.lastRace;
    for (ClassEntry& entry : top.classes) {
        KeptClass& k = kept.emplace_back();
        k.entry = std::move(entry);
    }
    if (layout) {
        // The classes kept from the last read, by their bytes.
        std::unordered_multimap<quint64, size_t> byHash;
        for (size_t i = 0; i < m_kept.size(); ++i)
            byHash.emplace(m_kept[i].hash, i);
        QByteArray wrapped = xml.first(layout->prologueEnd).toByteArray();
        for (const auto& [begin, end] : layout->chunks) {
            const QByteArrayView chunk = xml.sliced(begin, end - begin);
            const auto [hash, altHash] = ContentHash(chunk);
            KeptClass* reused = nullptr;
            for (auto [it, stop] = byHash.equal_range(hash); it != stop; ++it) {
                KeptClass& old = m_kept[it->second];
                if (old.altHash == altHash && old.size == chunk.size() &&
                    old.context == layout->context && old.size >= 0) {
                    reused = &old;
                    break;
                }
            }
            KeptClass& k = kept.emplace_back();
            if (reused) {
                k = std::move(*reused);
                reused->size = -1; // taken: a second equal class is parsed on its own
            } else {
                // The class alone, in the list's own declaration and root, so that its
                // encoding and namespaces are the list's.
                wrapped.truncate(layout->prologueEnd);
                wrapped += chunk;
                wrapped += layout->rootEndTag;
                ListReader one(wrapped);
                ResultListLines parsed = one.read();
                if (parsed.outcome != ResultListOutcome::Converted) {
                    m_kept.clear();
                    return parsed;
                }
                k.hash = hash;
                k.altHash = altHash;
                k.size = chunk.size();
                k.context = layout->context;
                k.lastRace = one.lastRace;
                if (!one.classes.empty())
                    k.entry = std::move(one.classes.front());
            }
            race = std::max(race, k.lastRace);
        }
    }

    std::vector<const ClassLines*> classes;
    classes.reserve(kept.size());
    for (KeptClass& k : kept) {
        if (k.builtRace != race) {
            k.built = BuildClassLines(k.entry, race);
            k.builtRace = race;
        }
        classes.push_back(&k.built);
    }
    converted.lines = WriteBoardLines(classes);
    m_kept = std::move(kept);
    // Only classes found apart can be told again by their bytes.
    if (!layout)
        m_kept.clear();
    if (converted.lines.size() > MaxResultsFileBytes) {
        converted.outcome = ResultListOutcome::Refused;
        converted.reason = QStringLiteral("в списке больше результатов, чем табло может показать");
        converted.lines.clear();
    }
    return converted;
}

ResultListLines ConvertResultList(QByteArrayView xml) {
    ResultListReader reader;
    return reader.convert(xml);
}
