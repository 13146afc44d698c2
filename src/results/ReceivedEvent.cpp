// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReceivedEvent.h"

#include "EventEntries.h"
#include "IofResultList.h"
#include "MeosInfoServer.h"
#include "ResultsFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>
#include <list>
#include <map>
#include <set>

using namespace EventEntries;

namespace {

// An id is a key of the board's lines, not a text shown: kept short.
constexpr qsizetype MaxIdUnits = 64;
// No race lasts this long (tenths of a second, over 11 days), no start is later than midnight
// plus it, and nothing beyond it is a time.
constexpr qint64 MaxTenths = 10'000'000;

// Taken again from a kept event, an id is read as it was first read: what its cut leaves at its
// end (a blank, half of a character) goes with the cut.
QString IdText(QString text) {
    text = text.trimmed();
    if (text.size() > MaxIdUnits) {
        text.truncate(text[MaxIdUnits - 1].isHighSurrogate() ? MaxIdUnits - 1 : MaxIdUnits);
        text = text.trimmed();
    }
    return text;
}

// A whole number from JSON: a number or a text of digits, within 0…max.
std::optional<qint64> WholeOf(const QJsonValue& value, qint64 max) {
    double number = 0;
    if (value.isDouble()) {
        number = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        number = double(value.toString().trimmed().toLongLong(&ok));
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!(number >= 0 && number <= double(max)))
        return std::nullopt;
    return qint64(number);
}

// A number sent where a text belongs (a group or an id written as a number): a whole one as
// digits, any other (a fraction, one beyond any whole number's range) as the number it is.
QString NumberText(double number) {
    if (std::isfinite(number) && std::fabs(number) < 1e15 && number == std::trunc(number))
        return QString::number(qint64(number));
    return QString::number(number, 'g', 17);
}

QString TextOf(const QJsonValue& value) {
    if (value.isString())
        return EventText(value.toString());
    if (value.isDouble())
        return EventText(NumberText(value.toDouble()));
    return {};
}

QString IdOf(const QJsonObject& person) {
    QJsonValue id = person.value(QLatin1StringView("ref_id"));
    if (id.isNull() || id.isUndefined())
        id = person.value(QLatin1StringView("id"));
    if (id.isString())
        return IdText(id.toString());
    if (id.isDouble())
        return NumberText(id.toDouble());
    return {};
}

// SportOrg's status names in the IOF words the board's rules are written for.
QString SportOrgStatus(const QString& status) {
    static const QHash<QString, QString> Words{
        {QStringLiteral("OK"), QStringLiteral("OK")},
        {QStringLiteral("FINISHED"), QStringLiteral("Finished")},
        {QStringLiteral("DISQUALIFIED"), QStringLiteral("Disqualified")},
        {QStringLiteral("MISSING_PUNCH"), QStringLiteral("MissingPunch")},
        {QStringLiteral("DID_NOT_FINISH"), QStringLiteral("DidNotFinish")},
        {QStringLiteral("ACTIVE"), QStringLiteral("Active")},
        {QStringLiteral("INACTIVE"), QStringLiteral("Inactive")},
        {QStringLiteral("OVERTIME"), QStringLiteral("OverTime")},
        {QStringLiteral("SPORTING_WITHDRAWAL"), QStringLiteral("SportingWithdrawal")},
        {QStringLiteral("NOT_COMPETING"), QStringLiteral("NotCompeting")},
        {QStringLiteral("MOVED"), QStringLiteral("Moved")},
        {QStringLiteral("MOVED_UP"), QStringLiteral("MovedUp")},
        {QStringLiteral("DID_NOT_START"), QStringLiteral("DidNotStart")},
        {QStringLiteral("DID_NOT_ENTER"), QStringLiteral("DidNotEnter")},
        {QStringLiteral("CANCELLED"), QStringLiteral("Cancelled")},
    };
    // NONE, and anything this board does not know: not a result yet.
    return Words.value(status, QStringLiteral("Inactive"));
}

// A placed status with no time is no result yet: the line waits for one. `time` of `unit`
// milliseconds (100: tenths, 10: hundredths), below 0: none given; a fraction is shown only where
// the time has one.
void SetResult(RaceResult& result, QString status, qint64 time, qint64 unit) {
    if (time > 0)
        result.time = Duration{time * unit, time * unit % 1000 == 0 ? 0 : unit == 10 ? 2 : 1};
    if (status == u"OK" && !result.time)
        status = QStringLiteral("Inactive");
    result.status = std::move(status);
}

} // namespace

struct SportOrgPerson {
    QString group;
    Entry entry;
    RaceResult result;
    qint64 team = 0;
    qint64 lap = 0;
};

namespace {

SportOrgPerson ReadPerson(const QJsonObject& o, const QString& id) {
    SportOrgPerson p;
    p.group = TextOf(o.value(QLatin1StringView("group_name")));
    p.entry.id = id;
    p.entry.name = TextOf(o.value(QLatin1StringView("name")));
    p.entry.club = TextOf(o.value(QLatin1StringView("organization")));
    const std::optional<qint64> bib = WholeOf(o.value(QLatin1StringView("bib")), 999'999'999);
    RaceResult& r = p.result;
    if (bib && *bib > 0)
        r.bib = QString::number(*bib);
    // result_ms is in hundredths of a second, whatever its name says.
    const std::optional<qint64> hundredths =
        WholeOf(o.value(QLatin1StringView("result_ms")), MaxTenths * 10);
    const QJsonValue status = o.value(QLatin1StringView("result_status"));
    SetResult(r, status.isString() ? SportOrgStatus(status.toString()) : QStringLiteral("Inactive"),
              hundredths ? *hundredths : -1, 10);
    if (o.value(QLatin1StringView("out_of_competition")).toBool() && r.status == u"OK")
        r.status = QStringLiteral("NotCompeting");
    const std::optional<qint64> start =
        WholeOf(o.value(QLatin1StringView("start")), MaxTenths / 10);
    if (start && hundredths)
        r.finishMs = *start * 1000 + *hundredths * 10;
    if (const QJsonValue score = o.value(QLatin1StringView("score")); !score.isUndefined())
        if (const std::optional<qint64> points = WholeOf(score, 999'999)) {
            r.score = QString::number(*points);
            r.points = double(*points);
        }
    p.team = WholeOf(o.value(QLatin1StringView("relay_team")), 999'999).value_or(0);
    p.lap = WholeOf(o.value(QLatin1StringView("lap")), 1000).value_or(0);
    if (p.team > 0 && p.lap > 0)
        r.leg = int(p.lap);
    else
        p.team = 0;
    p.entry.results.push_back(r);
    return p;
}

// A person's message that names nothing but the person: a deletion.
bool IsDeletion(const QJsonObject& person) {
    return std::all_of(person.begin(), person.end(),
                       [](const QJsonValueConstRef& value) {
                           return value.isNull() || value.isUndefined();
                       }) ||
           (person.size() == 1 && person.contains(QLatin1StringView("ref_id")));
}

// Reads one MOP element's attribute as a whole number within 0…max.
std::optional<qint64> Attribute(const QXmlStreamAttributes& attributes, QLatin1StringView name,
                                qint64 max) {
    const QStringView text = attributes.value(name);
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok || value < 0 || value > max)
        return std::nullopt;
    return value;
}

struct MopMessage {
    bool complete = false;
    QHash<QString, std::optional<ReceivedEvent::MopClass>> classes;
    QHash<QString, std::optional<QString>> orgs;
    QHash<QString, std::optional<ReceivedEvent::MopRunner>> runners;
    QHash<QString, std::optional<ReceivedEvent::MopTeam>> teams;
    int objects = 0;
};

// An id from a MOP attribute. A tab or a line break given there by a character reference
// would be read back as a blank from the kept event, where it is written as it is: it is a
// blank from the start, so that two ids that differ only there are one id whenever they are read.
QString MopId(QStringView attribute) {
    QString id = attribute.toString();
    for (QChar& c : id)
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    return IdText(std::move(id));
}

// A MOP text as the board keeps it, without the blank its cut may leave at its end, which the
// kept event would not give back.
QString MopText(const QString& text) {
    return EventText(text).trimmed();
}

ReceivedEvent::MopRunner ReadBase(QXmlStreamReader& xml) {
    ReceivedEvent::MopRunner base;
    const QXmlStreamAttributes a = xml.attributes();
    base.org = MopId(a.value(QLatin1StringView("org")));
    base.cls = MopId(a.value(QLatin1StringView("cls")));
    base.bib = MopText(a.value(QLatin1StringView("bib")).toString());
    base.stat = int(Attribute(a, QLatin1StringView("stat"), 1000).value_or(0));
    base.start = Attribute(a, QLatin1StringView("st"), MaxTenths).value_or(-1);
    base.time = Attribute(a, QLatin1StringView("rt"), MaxTenths).value_or(-1);
    base.name = MopText(xml.readElementText(QXmlStreamReader::SkipChildElements));
    return base;
}

// The whole message read before any of it is applied: one that breaks off changes nothing.
std::optional<MopMessage> ReadMop(QXmlStreamReader& xml, QString& reason) {
    MopMessage message;
    message.complete = xml.name() == u"MOPComplete";
    while (xml.readNextStartElement()) {
        const QXmlStreamAttributes a = xml.attributes();
        const QString id = MopId(a.value(QLatin1StringView("id")));
        const bool gone = a.value(QLatin1StringView("delete")) == u"true";
        const QStringView name = xml.name();
        ++message.objects;
        if (name == u"cls" && !id.isEmpty()) {
            if (gone) {
                message.classes[id].reset();
                xml.skipCurrentElement();
                continue;
            }
            ReceivedEvent::MopClass c;
            c.order = Attribute(a, QLatin1StringView("ord"), 1'000'000'000).value_or(0);
            c.name = MopText(xml.readElementText(QXmlStreamReader::SkipChildElements));
            message.classes[id] = c;
        } else if (name == u"org" && !id.isEmpty()) {
            if (gone) {
                message.orgs[id].reset();
                xml.skipCurrentElement();
                continue;
            }
            message.orgs[id] = MopText(xml.readElementText(QXmlStreamReader::SkipChildElements));
        } else if ((name == u"cmp" || name == u"tm") && !id.isEmpty()) {
            const bool team = name == u"tm";
            if (gone) {
                if (team)
                    message.teams[id].reset();
                else
                    message.runners[id].reset();
                xml.skipCurrentElement();
                continue;
            }
            ReceivedEvent::MopTeam t;
            while (xml.readNextStartElement()) {
                if (xml.name() == u"base") {
                    t.base = ReadBase(xml);
                } else if (team && xml.name() == u"r") {
                    const QString r = xml.readElementText(QXmlStreamReader::SkipChildElements);
                    t.legs = r.split(QLatin1Char(';'));
                    if (t.legs.size() > 100)
                        t.legs.resize(100);
                    for (QString& leg : t.legs)
                        leg = leg.left(MaxIdUnits * 4);
                } else {
                    xml.skipCurrentElement();
                }
            }
            if (team)
                message.teams[id] = t;
            else
                message.runners[id] = t.base;
        } else {
            --message.objects;
            xml.skipCurrentElement();
        }
    }
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError()) {
        reason = QStringLiteral("XML с ошибкой в строке %1: %2")
                     .arg(xml.lineNumber())
                     .arg(xml.errorString());
        return std::nullopt;
    }
    return message;
}

template <typename Map, typename Changes> void Merge(Map& map, const Changes& changes) {
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.value())
            map.insert(it.key(), *it.value());
        else
            map.remove(it.key());
    }
}

RaceResult MopResult(const ReceivedEvent::MopRunner& base) {
    RaceResult r;
    r.bib = base.bib;
    SetResult(r, MeosStatusWord(base.stat).toString(), base.time, 100);
    if (base.start >= 0 && base.time >= 0)
        r.finishMs = (base.start + base.time) * 100;
    return r;
}

// The event's lines, or why it cannot be taken: more than the board reads from a file.
bool WriteLines(ReceivedEvent& event, ReceiveOutcome& outcome) {
    if (event.makeLines().size() > MaxResultsFileBytes) {
        outcome.reason = QStringLiteral("в событии больше результатов, чем табло может показать");
        return false;
    }
    outcome.taken = true;
    return true;
}

} // namespace

QString ProgramName(TimingProgram program) {
    return program == TimingProgram::SportOrg ? QStringLiteral("SportOrg") : QStringLiteral("MeOS");
}

namespace {

// The persons of a SportOrg message, and whether it is a whole start list; none, with why, for
// a message that cannot be read.
std::optional<QJsonArray> PersonsOf(QByteArrayView json, bool& startList, QString& reason) {
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(json.data(), json.size()), &error);
    if (error.error != QJsonParseError::NoError) {
        reason = QStringLiteral("не JSON: %1 (байт %2)").arg(error.errorString()).arg(error.offset);
        return std::nullopt;
    }
    const QJsonValue persons = document.object().value(QLatin1StringView("persons"));
    if (!document.isObject() || !persons.isArray()) {
        reason = QStringLiteral("в сообщении нет списка persons");
        return std::nullopt;
    }
    startList = document.object()
                    .value(QLatin1StringView("params"))
                    .toObject()
                    .value(QLatin1StringView("start_list"))
                    .toBool();
    return persons.toArray();
}

} // namespace

ReceiveOutcome ReceivedEvent::takeSportOrg(QByteArrayView json) {
    ReceiveOutcome outcome;
    m_stateChange.clear();
    m_undo = {};
    bool startList = false;
    const std::optional<QJsonArray> persons = PersonsOf(json, startList, outcome.reason);
    if (!persons)
        return outcome;
    if (m_program != TimingProgram::SportOrg || startList) {
        ReceivedEvent next;
        next.m_program = TimingProgram::SportOrg;
        next.takePersons(*persons, outcome, nullptr, nullptr);
        if (WriteLines(next, outcome))
            replaceWith(std::move(next));
        return outcome;
    }
    // Taken in place, with what it replaced kept aside until its lines are known to fit: a
    // copy of the whole event at every message would cost more than the message.
    std::vector<std::pair<QString, std::optional<Person>>> replaced;
    const qint64 arrivals = m_arrivals;
    QByteArray change = R"({"persons":[)";
    takePersons(*persons, outcome, &replaced, &change);
    if (!WriteLines(*this, outcome)) {
        putBack(replaced, arrivals);
        return outcome;
    }
    m_stateChange = change + "]}\n";
    m_undo.replaced = std::move(replaced);
    m_undo.arrivals = arrivals;
    m_undo.inPlace = true;
    return outcome;
}

void ReceivedEvent::putBack(const std::vector<std::pair<QString, std::optional<Person>>>& replaced,
                            qint64 arrivals) {
    for (auto it = replaced.rbegin(); it != replaced.rend(); ++it)
        putPerson(it->first, it->second);
    m_arrivals = arrivals;
    // The writer kept what the event given up would have shown: it starts afresh.
    m_writer->clear();
    makeLines();
}

void ReceivedEvent::replaceWith(ReceivedEvent&& next) {
    auto before = std::make_shared<const ReceivedEvent>(std::move(*this));
    *this = std::move(next);
    m_undo = {};
    m_undo.before = std::move(before);
}

void ReceivedEvent::undo() {
    if (const std::shared_ptr<const ReceivedEvent> before = m_undo.before) {
        *this = *before;
    } else if (m_undo.inPlace) {
        const Undo taken = std::move(m_undo);
        putBack(taken.replaced, taken.arrivals);
    }
    m_undo = {};
    m_stateChange.clear();
}

void ReceivedEvent::putPerson(const QString& id, std::optional<Person> person) {
    // A person that was in the event leaves its group's lines, whether it is gone or moved.
    const auto it = m_persons.find(id);
    if (it != m_persons.end()) {
        const QString& group = it->read->group;
        m_changed.insert(group);
        const auto members = m_groups.find(group);
        members->second.erase(it->arrival);
        if (members->second.empty())
            m_groups.erase(members);
        m_persons.erase(it);
    }
    if (!person)
        return;
    m_changed.insert(person->read->group);
    m_groups[person->read->group][person->arrival] = id;
    m_persons.insert(id, std::move(*person));
}

void ReceivedEvent::takePersons(const QJsonArray& persons, ReceiveOutcome& outcome,
                                std::vector<std::pair<QString, std::optional<Person>>>* replaced,
                                QByteArray* change) {
    const qsizetype opening = change ? change->size() : 0;
    for (const QJsonValue& value : persons) {
        const QJsonObject person = value.toObject();
        const QString id = IdOf(person);
        if (id.isEmpty())
            continue;
        ++outcome.objects;
        const auto it = m_persons.find(id);
        if (replaced)
            replaced->emplace_back(id, it == m_persons.end() ? std::nullopt
                                                             : std::optional<Person>(*it));
        QByteArray json = QJsonDocument(person).toJson(QJsonDocument::Compact);
        if (change) {
            if (change->size() > opening)
                *change += ',';
            *change += json;
        }
        if (IsDeletion(person)) {
            putPerson(id, std::nullopt);
            continue;
        }
        const qint64 arrival = it != m_persons.end() ? it->arrival : m_arrivals++;
        putPerson(id, Person{std::move(json),
                             std::make_shared<const SportOrgPerson>(ReadPerson(person, id)),
                             arrival, ++m_revisions});
    }
}

ReceiveOutcome ReceivedEvent::takeMeos(QByteArrayView bytes) {
    ReceiveOutcome outcome;
    m_stateChange.clear();
    m_undo = {};
    QXmlStreamReader xml(QByteArray::fromRawData(bytes.data(), bytes.size()));
    xml.setNamespaceProcessing(true);
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD) {
            outcome.reason = QStringLiteral("в сообщении объявления DTD; оно не читается");
            return outcome;
        }
        if (token == QXmlStreamReader::StartElement)
            break;
    }
    if (xml.hasError() || !xml.isStartElement()) {
        outcome.reason = QStringLiteral("не XML");
        return outcome;
    }
    const QStringView root = xml.name();
    if (root == u"ResultList") {
        ResultListLines list = ConvertResultList(bytes);
        if (list.outcome != ResultListOutcome::Converted) {
            outcome.reason = list.reason;
            return outcome;
        }
        ReceivedEvent next;
        next.m_program = TimingProgram::Meos;
        next.m_list = bytes.toByteArray();
        next.m_listLines = std::move(list.lines);
        if (WriteLines(next, outcome))
            replaceWith(std::move(next));
        return outcome;
    }
    if (root != u"MOPComplete" && root != u"MOPDiff") {
        outcome.reason =
            QStringLiteral("это не сообщение MeOS (в начале <%1>)").arg(EventText(root.toString()));
        return outcome;
    }
    const std::optional<MopMessage> message = ReadMop(xml, outcome.reason);
    if (!message)
        return outcome;
    ReceivedEvent next = *this;
    if (next.m_program != TimingProgram::Meos || message->complete || !next.m_list.isEmpty())
        next = ReceivedEvent();
    next.m_program = TimingProgram::Meos;
    Merge(next.m_classes, message->classes);
    Merge(next.m_orgs, message->orgs);
    Merge(next.m_runners, message->runners);
    Merge(next.m_teams, message->teams);
    outcome.objects = message->objects;
    if (WriteLines(next, outcome))
        replaceWith(std::move(next));
    return outcome;
}

const QByteArray& ReceivedEvent::makeLines() {
    m_lines = composeLines();
    return m_lines;
}

ReceivedEvent::ReceivedEvent() = default;

ReceivedEvent::OwnWriter::OwnWriter() : m_writer(std::make_unique<EventLinesWriter>()) {}
ReceivedEvent::OwnWriter::OwnWriter(const OwnWriter&) : OwnWriter() {}
// What an event moved from writes next is built afresh.
ReceivedEvent::OwnWriter::OwnWriter(OwnWriter&& other)
    : m_writer(std::exchange(other.m_writer, std::make_unique<EventLinesWriter>())) {}
ReceivedEvent::OwnWriter& ReceivedEvent::OwnWriter::operator=(const OwnWriter& other) {
    if (this != &other)
        m_writer = std::make_unique<EventLinesWriter>();
    return *this;
}
ReceivedEvent::OwnWriter& ReceivedEvent::OwnWriter::operator=(OwnWriter&& other) {
    if (this != &other)
        m_writer = std::exchange(other.m_writer, std::make_unique<EventLinesWriter>());
    return *this;
}
ReceivedEvent::OwnWriter::~OwnWriter() = default;

QByteArray ReceivedEvent::composeSportOrg() {
    // Only the groups a message changed are built again; in each, persons in the order they
    // came, so that lines without a finish keep one order.
    std::vector<EventLinesWriter::Class> classes;
    classes.reserve(m_groups.size());
    // Where the relay teams of the groups built stand while they are written.
    std::list<std::map<qint64, Entry>> teamsOf;
    for (const auto& [group, members] : m_groups) {
        EventLinesWriter::Class& c = classes.emplace_back();
        c.name = group;
        if (!m_changed.contains(group) && m_writer->knows(group)) {
            c.unchanged = true;
            continue;
        }
        std::map<qint64, Entry>& teams = teamsOf.emplace_back();
        std::map<qint64, int> teamElements;
        c.entries.reserve(members.size());
        int order = 0;
        for (const auto& [arrival, id] : members) {
            const Person& kept = *m_persons.constFind(id);
            const SportOrgPerson& person = *kept.read;
            if (person.team > 0) {
                Entry& team = teams[person.team];
                if (!team.team) {
                    team.team = true;
                    teamElements[person.team] = order++;
                    team.id = QString::number(person.team);
                    team.bib = team.id;
                    team.name = QStringLiteral("Команда %1").arg(person.team);
                }
                if (person.lap == 1 || team.club.isEmpty())
                    team.club = person.entry.club;
                team.members.push_back({person.entry.name, {person.result}});
                continue;
            }
            c.entries.push_back({&person.entry, order++, kept.revision});
        }
        for (const auto& [number, team] : teams)
            c.entries.push_back({&team, teamElements[number], 0});
    }
    m_changed.clear();
    return m_writer->write(classes);
}

QByteArray ReceivedEvent::composeLines() {
    if (!m_program)
        return {};
    if (!m_list.isEmpty())
        return WithPlaceFlags(m_listLines);
    if (m_program == TimingProgram::SportOrg)
        return composeSportOrg();
    std::vector<ClassEntry> classes;

    // MeOS: classes in its own order of them.
    std::set<QString> inTeams;
    for (const MopTeam& team : m_teams)
        for (const QString& leg : team.legs)
            for (const QString& runner : leg.split(QLatin1Char(',')))
                inTeams.insert(runner.trimmed());
    std::map<std::pair<qint64, QString>, ClassEntry> ordered;
    std::map<QString, std::pair<qint64, QString>> classKey;
    for (auto it = m_classes.begin(); it != m_classes.end(); ++it) {
        classKey[it.key()] = {it->order, it.key()};
        ordered[{it->order, it.key()}].name = it->name;
    }
    auto classOf = [&](const QString& cls) -> ClassEntry* {
        const auto found = classKey.find(cls);
        return found == classKey.end() ? nullptr : &ordered[found->second];
    };
    std::vector<std::pair<QString, const MopRunner*>> runners;
    for (auto it = m_runners.begin(); it != m_runners.end(); ++it)
        if (!inTeams.contains(it.key()))
            runners.emplace_back(it.key(), &*it);
    std::sort(runners.begin(), runners.end());
    int order = 0;
    for (const auto& [id, runner] : runners) {
        ClassEntry* c = classOf(runner->cls);
        if (!c)
            continue;
        Entry entry;
        entry.id = id;
        entry.element = order++;
        entry.name = runner->name;
        entry.club = m_orgs.value(runner->org);
        entry.results.push_back(MopResult(*runner));
        c->entries.push_back(std::move(entry));
    }
    std::vector<std::pair<QString, const MopTeam*>> teams;
    for (auto it = m_teams.begin(); it != m_teams.end(); ++it)
        teams.emplace_back(it.key(), &*it);
    std::sort(teams.begin(), teams.end());
    for (const auto& [id, team] : teams) {
        ClassEntry* c = classOf(team->base.cls);
        if (!c)
            continue;
        Entry entry;
        entry.team = true;
        entry.id = id;
        entry.element = order++;
        entry.name = team->base.name;
        entry.club = m_orgs.value(team->base.org);
        entry.bib = team->base.bib;
        entry.results.push_back(MopResult(team->base));
        for (qsizetype leg = 0; leg < team->legs.size(); ++leg) {
            int parallel = 0;
            for (const QString& runnerId : team->legs[leg].split(QLatin1Char(','))) {
                const auto runner = m_runners.find(runnerId.trimmed());
                if (runner == m_runners.end())
                    continue;
                RaceResult result = MopResult(*runner);
                result.leg = int(leg) + 1;
                result.legOrder = parallel++;
                entry.members.push_back({runner->name, {result}});
            }
        }
        c->entries.push_back(std::move(entry));
    }
    for (auto& [key, c] : ordered)
        classes.push_back(std::move(c));
    return WithPlaceFlags(WriteEventLines(classes));
}

QByteArray ReceivedEvent::state() const {
    if (!m_program)
        return {};
    if (m_program == TimingProgram::SportOrg) {
        std::vector<const Person*> people;
        people.reserve(size_t(m_persons.size()));
        qsizetype size = 64;
        for (const Person& p : m_persons) {
            people.push_back(&p);
            size += p.json.size() + 1;
        }
        std::sort(people.begin(), people.end(),
                  [](const Person* a, const Person* b) { return a->arrival < b->arrival; });
        QByteArray out;
        out.reserve(size);
        out += R"({"params":{"start_list":true},"persons":[)";
        for (const Person* p : people) {
            if (p != people.front())
                out += ',';
            out += p->json;
        }
        return out + "]}";
    }
    if (!m_list.isEmpty())
        return m_list;
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    xml.writeDefaultNamespace(QStringLiteral("http://www.melin.nu/mop"));
    xml.writeStartElement(QStringLiteral("MOPComplete"));
    for (auto it = m_classes.begin(); it != m_classes.end(); ++it) {
        xml.writeStartElement(QStringLiteral("cls"));
        xml.writeAttribute(QStringLiteral("id"), it.key());
        xml.writeAttribute(QStringLiteral("ord"), QString::number(it->order));
        xml.writeCharacters(it->name);
        xml.writeEndElement();
    }
    for (auto it = m_orgs.begin(); it != m_orgs.end(); ++it) {
        xml.writeStartElement(QStringLiteral("org"));
        xml.writeAttribute(QStringLiteral("id"), it.key());
        xml.writeCharacters(*it);
        xml.writeEndElement();
    }
    auto writeBase = [&xml](const MopRunner& base) {
        xml.writeStartElement(QStringLiteral("base"));
        xml.writeAttribute(QStringLiteral("org"), base.org);
        xml.writeAttribute(QStringLiteral("cls"), base.cls);
        xml.writeAttribute(QStringLiteral("stat"), QString::number(base.stat));
        if (base.start >= 0)
            xml.writeAttribute(QStringLiteral("st"), QString::number(base.start));
        if (base.time >= 0)
            xml.writeAttribute(QStringLiteral("rt"), QString::number(base.time));
        xml.writeAttribute(QStringLiteral("bib"), base.bib);
        xml.writeCharacters(base.name);
        xml.writeEndElement();
    };
    for (auto it = m_runners.begin(); it != m_runners.end(); ++it) {
        xml.writeStartElement(QStringLiteral("cmp"));
        xml.writeAttribute(QStringLiteral("id"), it.key());
        writeBase(*it);
        xml.writeEndElement();
    }
    for (auto it = m_teams.begin(); it != m_teams.end(); ++it) {
        xml.writeStartElement(QStringLiteral("tm"));
        xml.writeAttribute(QStringLiteral("id"), it.key());
        writeBase(it->base);
        xml.writeTextElement(QStringLiteral("r"), it->legs.join(QLatin1Char(';')));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

bool ReceivedEvent::restore(QByteArrayView state) {
    ReceivedEvent restored;
    const QByteArrayView trimmed = state.trimmed();
    if (!trimmed.startsWith('{')) {
        if (!restored.takeMeos(state).taken)
            return false;
        *this = std::move(restored);
        return true;
    }
    // SportOrg's: the event, then the changes added after it, a line each. A line not ended
    // was cut short while it was added, and is left out with whatever follows it.
    qsizetype end = state.indexOf('\n');
    ReceiveOutcome outcome;
    bool startList = false;
    const std::optional<QJsonArray> whole =
        PersonsOf(end < 0 ? state : state.first(end), startList, outcome.reason);
    if (!whole)
        return false;
    restored.m_program = TimingProgram::SportOrg;
    restored.takePersons(*whole, outcome, nullptr, nullptr);
    while (end >= 0) {
        const qsizetype from = end + 1;
        end = state.indexOf('\n', from);
        if (end < 0)
            break;
        const std::optional<QJsonArray> change =
            PersonsOf(state.sliced(from, end - from), startList, outcome.reason);
        if (!change || startList)
            break;
        restored.takePersons(*change, outcome, nullptr, nullptr);
    }
    if (!WriteLines(restored, outcome))
        return false;
    *this = std::move(restored);
    return true;
}
