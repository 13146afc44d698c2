// SPDX-License-Identifier: GPL-3.0-or-later
#include "MeosInfoServer.h"

#include <QDateTime>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// No name on a board is longer; a hostile answer cannot make one field megabytes long.
constexpr qsizetype MaxTextUnits = 200;
// Times beyond this many tenths (a hundred days) are no race's: left out.
constexpr qint64 MaxTenths = 100LL * 24 * 3600 * 10;

struct MeosClass {
    QString id;
    QString name;
    qint64 order = 0;
    qsizetype listed = 0;
};

struct MeosRunner {
    QString id;
    QString name;
    QString club;
    QString classId;
    int stat = 0;
    std::optional<qint64> start;
    std::optional<qint64> running;
    QString place;
    int leg = 0;
    bool team = false;
    std::vector<MeosRunner> members;
};

std::optional<qint64> TenthsOf(QStringView text) {
    bool ok = false;
    const qint64 tenths = text.toLongLong(&ok);
    if (!ok || tenths < 0 || tenths > MaxTenths)
        return std::nullopt;
    return tenths;
}

// A place as MeOS gives it: a positive whole number, or none.
QString PlaceOf(QStringView text) {
    bool ok = false;
    const int place = text.toInt(&ok);
    return ok && place > 0 ? QString::number(place) : QString();
}

class AnswerReader {
public:
    explicit AnswerReader(QByteArrayView xml)
        : m_reader(QByteArray::fromRawData(xml.data(), xml.size())) {}

    // Reads up to the root element; false, with the reason, when it is not MeOS's answer.
    bool openRoot(const QString& what) {
        while (!m_reader.atEnd()) {
            switch (m_reader.readNext()) {
            case QXmlStreamReader::DTD:
                m_reason = QStringLiteral("ответ MeOS (%1) объявляет сущности XML").arg(what);
                return false;
            case QXmlStreamReader::StartElement:
                if (m_reader.name() == u"MOPComplete" || m_reader.name() == u"MOPDiff")
                    return true;
                m_reason = QStringLiteral("по адресу не сервер MeOS: на запрос %1 пришёл <%2>")
                               .arg(what, m_reader.name().left(40).toString());
                return false;
            default:
                break;
            }
        }
        m_reason = QStringLiteral("по адресу не сервер MeOS: ответ на запрос %1 не XML").arg(what);
        return false;
    }

    bool finish(const QString& what) {
        while (!m_reader.atEnd())
            m_reader.readNext();
        if (!m_reader.hasError())
            return true;
        m_reason = QStringLiteral("ответ MeOS на запрос %1 оборван или испорчен").arg(what);
        return false;
    }

    QString text() {
        return m_reader.readElementText(QXmlStreamReader::SkipChildElements)
            .trimmed()
            .left(MaxTextUnits);
    }
    QStringView attribute(QLatin1StringView name) const {
        return m_reader.attributes().value(name);
    }

    std::vector<MeosClass> readClasses() {
        std::vector<MeosClass> classes;
        while (m_reader.readNextStartElement()) {
            if (m_reader.name() != u"cls") {
                m_reader.skipCurrentElement();
                continue;
            }
            MeosClass c;
            c.id = attribute(QLatin1StringView("id")).left(MaxTextUnits).toString();
            c.order = attribute(QLatin1StringView("ord")).toLongLong();
            c.listed = qsizetype(classes.size());
            c.name = text();
            classes.push_back(std::move(c));
        }
        return classes;
    }

    // `person` and `team` elements, wherever the root puts them (inside `results`).
    void readResults(std::vector<MeosRunner>& runners) {
        while (m_reader.readNextStartElement()) {
            if (m_reader.name() == u"person" || m_reader.name() == u"team")
                runners.push_back(readRunner());
            else if (m_reader.name() == u"results")
                readResults(runners);
            else
                m_reader.skipCurrentElement();
        }
    }

    const QString& reason() const { return m_reason; }

private:
    MeosRunner readRunner() {
        MeosRunner r;
        r.team = m_reader.name() == u"team";
        r.classId = attribute(QLatin1StringView("cls")).left(MaxTextUnits).toString();
        r.stat = attribute(QLatin1StringView("stat")).toInt();
        r.start = TenthsOf(attribute(QLatin1StringView("st")));
        r.running = TenthsOf(attribute(QLatin1StringView("rt")));
        r.place = PlaceOf(attribute(QLatin1StringView("place")));
        r.leg = std::clamp(attribute(QLatin1StringView("leg")).toInt(), 0, 1000);
        while (m_reader.readNextStartElement()) {
            if (m_reader.name() == u"name") {
                r.id = attribute(QLatin1StringView("id")).left(MaxTextUnits).toString();
                r.name = text();
            } else if (m_reader.name() == u"org") {
                r.club = text();
            } else if (r.team && m_reader.name() == u"person") {
                r.members.push_back(readRunner());
            } else {
                m_reader.skipCurrentElement();
            }
        }
        return r;
    }

    QXmlStreamReader m_reader;
    QString m_reason;
};

// Seconds, with a tenth where there is one: how a 3.0 list gives a time.
QString SecondsText(qint64 tenths) {
    return tenths % 10 == 0 ? QString::number(tenths / 10)
                            : QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
}

// MeOS's times are tenths after the day's midnight; a list's finish is a date and time. Any one
// day serves: the finish only orders the finishers.
QString FinishText(qint64 tenthsAfterMidnight) {
    static const qint64 base =
        QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    return QDateTime::fromMSecsSinceEpoch(base + tenthsAfterMidnight * 100, Qt::UTC)
        .toString(Qt::ISODateWithMs);
}

void WriteResult(QXmlStreamWriter& out, const MeosRunner& r) {
    out.writeStartElement(QStringLiteral("Result"));
    if (r.leg > 0)
        out.writeTextElement(QStringLiteral("Leg"), QString::number(r.leg));
    const bool finished = r.stat != 0 && r.running && *r.running > 0;
    if (finished && r.start)
        out.writeTextElement(QStringLiteral("FinishTime"), FinishText(*r.start + *r.running));
    if (finished)
        out.writeTextElement(QStringLiteral("Time"), SecondsText(*r.running));
    if (!r.place.isEmpty())
        out.writeTextElement(QStringLiteral("Position"), r.place);
    out.writeTextElement(QStringLiteral("Status"), MeosStatusWord(r.stat).toString());
    out.writeEndElement();
}

void WritePersonName(QXmlStreamWriter& out, const MeosRunner& r) {
    out.writeStartElement(QStringLiteral("Person"));
    if (!r.id.isEmpty())
        out.writeTextElement(QStringLiteral("Id"), r.id);
    out.writeStartElement(QStringLiteral("Name"));
    // MeOS gives the name whole, as it is shown: the family field carries it as it is.
    out.writeTextElement(QStringLiteral("Family"), r.name);
    out.writeEndElement();
    out.writeEndElement();
}

void WriteClub(QXmlStreamWriter& out, const QString& club) {
    if (club.isEmpty())
        return;
    out.writeStartElement(QStringLiteral("Organisation"));
    out.writeTextElement(QStringLiteral("Name"), club);
    out.writeEndElement();
}

void WriteRunner(QXmlStreamWriter& out, const MeosRunner& r) {
    if (!r.team) {
        out.writeStartElement(QStringLiteral("PersonResult"));
        WritePersonName(out, r);
        WriteClub(out, r.club);
        WriteResult(out, r);
        out.writeEndElement();
        return;
    }
    out.writeStartElement(QStringLiteral("TeamResult"));
    if (!r.id.isEmpty())
        out.writeTextElement(QStringLiteral("EntryId"), r.id);
    out.writeTextElement(QStringLiteral("Name"), r.name);
    WriteClub(out, r.club);
    // The team's own outcome, as the older lists give it on the team: MeOS's stands for the
    // team whatever its members' say.
    const bool finished = r.stat != 0 && r.running && *r.running > 0;
    if (finished && r.start)
        out.writeTextElement(QStringLiteral("FinishTime"), FinishText(*r.start + *r.running));
    if (finished)
        out.writeTextElement(QStringLiteral("Time"), SecondsText(*r.running));
    if (!r.place.isEmpty())
        out.writeTextElement(QStringLiteral("Position"), r.place);
    out.writeEmptyElement(QStringLiteral("TeamStatus"));
    out.writeAttribute(QStringLiteral("value"), MeosStatusWord(r.stat).toString());
    for (const MeosRunner& member : r.members) {
        out.writeStartElement(QStringLiteral("TeamMemberResult"));
        WritePersonName(out, member);
        WriteResult(out, member);
        out.writeEndElement();
    }
    out.writeEndElement();
}

} // namespace

QStringView MeosStatusWord(int stat) {
    switch (stat) {
    case 1:
        return u"OK";
    case 2:
        return u"Finished";
    case 3:
        return u"MissingPunch";
    case 4:
        return u"DidNotFinish";
    case 5:
        return u"Disqualified";
    case 6:
        return u"OverTime";
    case 15:
        return u"NotCompeting";
    case 20:
        return u"DidNotStart";
    case 21:
        return u"Cancelled";
    case 99:
        return u"DidNotEnter";
    default:
        return u"Inactive";
    }
}

MeosResultList MeosAnswersToResultList(QByteArrayView classAnswer, QByteArrayView resultAnswer) {
    MeosResultList list;
    const QString classWhat = QStringLiteral("классов");
    const QString resultWhat = QStringLiteral("результатов");
    AnswerReader classReader(classAnswer);
    if (!classReader.openRoot(classWhat)) {
        list.reason = classReader.reason();
        return list;
    }
    std::vector<MeosClass> classes = classReader.readClasses();
    if (!classReader.finish(classWhat)) {
        list.reason = classReader.reason();
        return list;
    }
    AnswerReader resultReader(resultAnswer);
    if (!resultReader.openRoot(resultWhat)) {
        list.reason = resultReader.reason();
        return list;
    }
    std::vector<MeosRunner> runners;
    resultReader.readResults(runners);
    if (!resultReader.finish(resultWhat)) {
        list.reason = resultReader.reason();
        return list;
    }
    std::stable_sort(classes.begin(), classes.end(),
                     [](const MeosClass& a, const MeosClass& b) { return a.order < b.order; });

    QXmlStreamWriter out(&list.xml);
    out.writeStartDocument();
    out.writeDefaultNamespace(QStringLiteral("http://www.orienteering.org/datastandard/3.0"));
    out.writeStartElement(QStringLiteral("ResultList"));
    out.writeAttribute(QStringLiteral("iofVersion"), QStringLiteral("3.0"));
    out.writeAttribute(QStringLiteral("status"), QStringLiteral("Complete"));
    for (const MeosClass& c : classes) {
        out.writeStartElement(QStringLiteral("ClassResult"));
        out.writeStartElement(QStringLiteral("Class"));
        out.writeTextElement(QStringLiteral("Id"), c.id);
        out.writeTextElement(QStringLiteral("Name"), c.name.isEmpty() ? c.id : c.name);
        out.writeEndElement();
        // A competitor of a class the class list did not have yet comes at the next poll.
        for (const MeosRunner& r : runners)
            if (r.classId == c.id)
                WriteRunner(out, r);
        out.writeEndElement();
    }
    out.writeEndElement();
    out.writeEndDocument();
    list.ok = true;
    return list;
}
