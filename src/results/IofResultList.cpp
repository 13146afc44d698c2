// SPDX-License-Identifier: GPL-3.0-or-later
#include "IofResultList.h"

#include "EventEntries.h"
#include "EventLines.h"
#include "ResultsFile.h"
#include "ResultsLoader.h"
#include "ResultsSnapshot.h"
#include "platform/LegacyEncoding.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <libxml/parser.h>
#include <libxml/valid.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

using namespace EventEntries;

namespace {

// Far more competitors than any event has (the largest have tens of thousands), whose lines
// still fit the board's: a list of more is refused before its entries take memory without
// bound (a few hundred bytes each, for a few tens of bytes of the list).
constexpr qsizetype MaxListEntries = MaxResultsFileBytes / 64;

QString TooManyResults() {
    return QStringLiteral("в списке больше результатов, чем табло может показать");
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
    time.ms = ((colons > 0 ? seconds * 60 : 0) + part) * 1000;
    if (i < text.size() && (text[i] == u'.' || text[i] == u',')) {
        ++i;
        int scale = 100;
        while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128) {
            if (scale > 0) {
                time.ms += (text[i].unicode() - '0') * scale;
                scale /= 10;
                ++time.digits;
            }
            ++i;
        }
        time.digits = std::max(time.digits, 1);
    }
    if (i != text.size())
        return std::nullopt;
    return time;
}

// A place the list gives: a whole number from 1 on; none for anything else (a list may write
// 0 or leave it empty for a competitor it does not rank).
std::optional<int> ParsePosition(QStringView text) {
    bool ok = false;
    const int position = text.trimmed().toInt(&ok);
    if (!ok || position <= 0 || position > 10'000'000)
        return std::nullopt;
    return position;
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

QString JoinName(const QString& family, const QString& given) {
    if (family.isEmpty())
        return given;
    if (given.isEmpty())
        return family;
    return family + QLatin1Char(' ') + given;
}

// The encoding the XML declaration at the start of the bytes names; empty where there is none.
QByteArrayView DeclaredEncoding(QByteArrayView xml) {
    if (xml.startsWith("\xEF\xBB\xBF"))
        xml = xml.sliced(3);
    xml = xml.first(std::min<qsizetype>(xml.size(), 256));
    if (!xml.startsWith("<?xml"))
        return {};
    const qsizetype end = xml.indexOf("?>");
    const qsizetype name = xml.indexOf("encoding");
    if (end < 0 || name < 0 || name > end)
        return {};
    qsizetype at = name + 8;
    const auto skipSpace = [&] {
        while (at < end &&
               (xml[at] == ' ' || xml[at] == '\t' || xml[at] == '\r' || xml[at] == '\n'))
            ++at;
    };
    skipSpace();
    if (at >= end || xml[at] != '=')
        return {};
    ++at;
    skipSpace();
    if (at >= end || (xml[at] != '"' && xml[at] != '\''))
        return {};
    const char quote = xml[at++];
    const qsizetype close = xml.indexOf(quote, at);
    return close < 0 || close > end ? QByteArrayView() : xml.sliced(at, close - at);
}

// The text of a list in a legacy encoding the toolkit's converters lack (Qt for Windows has no
// ICU), decoded by the system; nothing where the toolkit decodes the list itself.
std::optional<QString> LegacyDecoded(QByteArrayView xml) {
    const QByteArrayView encoding = DeclaredEncoding(xml);
    if (encoding.isEmpty() || QStringDecoder(encoding.toByteArray().constData()).isValid())
        return std::nullopt;
    return DecodeLegacyText(xml, encoding);
}

// Qt's own reasons for a document it cannot parse, in the operator's language; any other (a
// later Qt's) is named by its kind alone.
struct ParserReason {
    QStringView english;
    QStringView russian;
};
constexpr ParserReason ParserReasons[] = {
    {u"Premature end of document.", u"документ оборван"},
    {u"Extra content at end of document.", u"после конца документа есть ещё текст"},
    {u"Opening and ending tag mismatch.", u"открывающий и закрывающий теги не совпадают"},
    {u"Invalid XML character.", u"недопустимый символ XML"},
    {u"Invalid XML name.", u"недопустимое имя XML"},
    {u"Invalid XML version string.", u"недопустимая версия XML"},
    {u"Invalid attribute in XML declaration.", u"недопустимый атрибут в объявлении XML"},
    {u"Invalid character reference.", u"недопустимая ссылка на символ"},
    {u"Invalid document.", u"недопустимый документ"},
    {u"Invalid entity value.", u"недопустимое значение сущности"},
    {u"Invalid processing instruction name.", u"недопустимое имя инструкции обработки"},
    {u"Encountered incorrectly encoded content.", u"текст не в той кодировке, что объявлена"},
    {u"Entity '%1' not declared.", u"сущность «%1» не объявлена"},
    {u"Entity expands to more characters than the entity expansion limit.",
     u"сущность раскрывается в слишком длинный текст"},
    {u"Attribute '%1' redefined.", u"атрибут «%1» повторён"},
    {u"Namespace prefix '%1' not declared", u"префикс пространства имён «%1» не объявлен"},
    {u"Illegal namespace declaration.", u"недопустимое объявление пространства имён"},
    {u"Sequence ']]>' not allowed in content.", u"последовательность «]]>» в тексте недопустима"},
    {u"Start tag expected.", u"ожидался открывающий тег"},
    {u"Expected character data.", u"ожидался текст"},
    {u"Expected %1, but got '%2'.", u"ожидалось %1, а стоит «%2»"},
    {u"Unexpected '%1'.", u"неожиданное «%1»"},
    {u"Unexpected character '%1' in public id literal.",
     u"неожиданный символ «%1» в публичном идентификаторе"},
    {u"%1 is an invalid encoding name.", u"«%1» — недопустимое имя кодировки"},
    {u"Encoding %1 is unsupported", u"кодировка %1 не поддерживается"},
    {u"Standalone accepts only yes or no.", u"standalone может быть только yes или no"},
    {u"The standalone pseudo attribute must appear after the encoding.",
     u"атрибут standalone должен стоять после encoding"},
    {u"Reference to unparsed entity '%1'.", u"ссылка на неразбираемую сущность «%1»"},
    {u"Reference to external entity '%1' in attribute value.",
     u"ссылка на внешнюю сущность «%1» в значении атрибута"},
    {u"NDATA in parameter entity declaration.", u"NDATA в объявлении параметрической сущности"},
};

// Whether `text` is `pattern` with its "%1" and "%2" filled in; what they were filled with.
bool MatchReason(QStringView pattern, QStringView text, QStringList& filled) {
    filled.clear();
    qsizetype p = 0;
    qsizetype t = 0;
    while (p < pattern.size()) {
        if (pattern[p] == u'%' && p + 1 < pattern.size() && pattern[p + 1].isDigit()) {
            p += 2;
            // Up to where the rest of the pattern's text (to its next hole or end) stands.
            qsizetype literalEnd = p;
            while (literalEnd < pattern.size() && pattern[literalEnd] != u'%')
                ++literalEnd;
            const QStringView literal = pattern.sliced(p, literalEnd - p);
            const qsizetype at = literalEnd == pattern.size() ? text.size() - literal.size()
                                                              : text.indexOf(literal, t);
            if (at < t || !text.sliced(at).startsWith(literal))
                return false;
            filled.append(text.sliced(t, at - t).toString());
            t = at;
        } else {
            if (t >= text.size() || text[t] != pattern[p])
                return false;
            ++p;
            ++t;
        }
    }
    return t == text.size();
}

QString ParserReasonInRussian(const QXmlStreamReader& reader) {
    const QString english = reader.errorString();
    QStringList filled;
    for (const ParserReason& reason : ParserReasons) {
        if (!MatchReason(reason.english, english, filled))
            continue;
        QString russian = reason.russian.toString();
        for (qsizetype i = 0; i < filled.size(); ++i) {
            QString part = filled[i];
            part.replace(QStringLiteral(" or "), QStringLiteral(" или "));
            russian.replace(QStringLiteral("%") + QString::number(i + 1), part);
        }
        return russian;
    }
    return reader.error() == QXmlStreamReader::PrematureEndOfDocumentError
               ? QStringLiteral("документ оборван")
               : QStringLiteral("разметка XML нарушена");
}

// Whether a DOCTYPE (its whole text) has an internal subset: a '[' outside its quoted literals
// (a SYSTEM address may hold one).
bool HasInternalSubset(QStringView doctype) {
    QChar quote;
    for (const QChar c : doctype) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'[') {
            return true;
        }
    }
    return false;
}

// Bounds on a list's markup, far beyond what any timing program writes, within which the
// parser's cost stays linear in the file (each element's names are looked up among the
// namespaces in scope, each attribute compared with the element's others) and its memory a
// few times the file (a stack entry per open element).
constexpr int MaxElementDepth = 256;
constexpr int MaxAttributes = 64;
constexpr int MaxNamespacesInScope = 32;

// Looks at the markup of a list before it is parsed, in one pass over its characters (`unit(i)`
// of `size`), and says why it is refused when it goes beyond the bounds. Comments, CDATA,
// processing instructions and quoted values are passed over as the parser does; what is not
// well-formed is the parser's to judge, so nothing stops the pass but its end, an unended
// comment or the like (beyond which the parser stops as well), or an internal subset (which
// the parse refuses before it reads on).
template <typename Unit> std::optional<QString> MarkupBeyondBounds(qsizetype size, Unit unit) {
    auto startsWith = [&](qsizetype at, std::string_view text) {
        if (at + qsizetype(text.size()) > size)
            return false;
        for (size_t k = 0; k < text.size(); ++k)
            if (unit(at + qsizetype(k)) != char16_t(text[k]))
                return false;
        return true;
    };
    auto find = [&](qsizetype from, std::string_view text) -> qsizetype {
        for (qsizetype at = from; at + qsizetype(text.size()) <= size; ++at)
            if (unit(at) == char16_t(text[0]) && startsWith(at, text))
                return at;
        return -1;
    };
    auto lineAt = [&](qsizetype at) {
        qint64 line = 1;
        for (qsizetype k = 0; k < at; ++k)
            line += unit(k) == u'\n';
        return line;
    };
    auto isBlank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    std::vector<int> declared; // per open element, the namespaces it declares
    int inScope = 0;
    qsizetype i = 0;
    while (i < size) {
        if (unit(i) != u'<') {
            ++i;
            continue;
        }
        qsizetype end = -1;
        if (startsWith(i, "<!--")) {
            end = find(i + 4, "-->");
            end = end < 0 ? -1 : end + 3;
        } else if (startsWith(i, "<![CDATA[")) {
            end = find(i + 9, "]]>");
            end = end < 0 ? -1 : end + 3;
        } else if (startsWith(i, "<?")) {
            end = find(i + 2, "?>");
            end = end < 0 ? -1 : end + 2;
        } else if (startsWith(i, "<!")) {
            char16_t quote = 0;
            for (qsizetype k = i + 2; k < size; ++k) {
                const char16_t c = unit(k);
                if (quote) {
                    quote = c == quote ? 0 : quote;
                } else if (c == u'"' || c == u'\'') {
                    quote = c;
                } else if (c == u'[') {
                    return std::nullopt;
                } else if (c == u'>') {
                    end = k + 1;
                    break;
                }
            }
        } else if (startsWith(i, "</")) {
            end = i + 2;
            while (end < size && unit(end) != u'>')
                ++end;
            end = end < size ? end + 1 : -1;
            if (!declared.empty()) {
                inScope -= declared.back();
                declared.pop_back();
            }
        } else {
            int attributes = 0;
            int declarations = 0;
            char16_t quote = 0;
            bool empty = false;
            bool afterBlank = false;
            for (qsizetype k = i + 1; k < size; ++k) {
                const char16_t c = unit(k);
                if (quote) {
                    quote = c == quote ? 0 : quote;
                    continue;
                }
                if (c == u'"' || c == u'\'') {
                    quote = c;
                } else if (c == u'>') {
                    end = k + 1;
                    empty = unit(k - 1) == u'/';
                    break;
                } else if (c == u'=') {
                    if (++attributes > MaxAttributes)
                        return QStringLiteral("у элемента XML в строке %1 больше %2 атрибутов; "
                                              "такой список результатов не читается")
                            .arg(lineAt(i))
                            .arg(MaxAttributes);
                } else if (afterBlank && c == u'x' && startsWith(k, "xmlns") && k + 5 < size &&
                           (unit(k + 5) == u'=' || unit(k + 5) == u':' || isBlank(unit(k + 5)))) {
                    ++declarations;
                }
                afterBlank = isBlank(c);
            }
            inScope += declarations;
            if (inScope > MaxNamespacesInScope)
                return QStringLiteral("в строке %1 объявлено больше %2 пространств имён XML; "
                                      "такой список результатов не читается")
                    .arg(lineAt(i))
                    .arg(MaxNamespacesInScope);
            if (end >= 0 && !empty) {
                declared.push_back(declarations);
                if (int(declared.size()) > MaxElementDepth)
                    return QStringLiteral("элементы XML в строке %1 вложены глубже %2 уровней; "
                                          "такой список результатов не читается")
                        .arg(lineAt(i))
                        .arg(MaxElementDepth);
            } else {
                inScope -= declarations;
            }
        }
        if (end < 0)
            return std::nullopt;
        i = end;
    }
    return std::nullopt;
}

// The same for the bytes of a list: UTF-16 after its byte-order mark, else an encoding in
// which ASCII stands for itself.
std::optional<QString> MarkupBeyondBounds(QByteArrayView xml) {
    const uchar* b = reinterpret_cast<const uchar*>(xml.data());
    if (xml.size() >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        const bool little = b[0] == 0xFF;
        return MarkupBeyondBounds((xml.size() - 2) / 2, [b, little](qsizetype i) {
            const uchar* u = b + 2 + 2 * i;
            return char16_t(little ? u[0] | u[1] << 8 : u[0] << 8 | u[1]);
        });
    }
    return MarkupBeyondBounds(xml.size(), [b](qsizetype i) { return char16_t(b[i]); });
}

// The bytes of a list, in up to three pieces read one after another: a class is read between
// the list's own opening and its end tag without being copied between them.
struct ListPieces {
    QByteArrayView first;
    QByteArrayView second = {};
    QByteArrayView third = {};
};

// What the list's reader meets next in the markup.
enum class XmlToken : quint8 { Start, End, Text, Other, None };

// The toolkit's XML reader, as the list's reader walks it. It reads every list a faster parser
// does not take, and says why a list is not taken.
class ToolkitXml {
public:
    // Read through a device, which the parser takes a block at a time: given the bytes, it
    // would decode them whole first, twice the file again. A list the system decodes is given
    // as its text.
    explicit ToolkitXml(const ListPieces& xml)
        : m_bytes(xml.second.isEmpty() && xml.third.isEmpty()
                      ? QByteArray::fromRawData(xml.first.data(), xml.first.size())
                      : xml.first.toByteArray().append(xml.second).append(xml.third)),
          m_device(&m_bytes) {
        if (const std::optional<QString> text = LegacyDecoded(m_bytes)) {
            m_reader.addData(*text);
        } else {
            m_device.open(QIODevice::ReadOnly);
            m_reader.setDevice(&m_device);
        }
        m_reader.setNamespaceProcessing(true);
    }

    // On to the root's start tag, past what comes before it.
    bool toRoot() {
        while (!m_reader.atEnd()) {
            switch (m_reader.readNext()) {
            case QXmlStreamReader::DTD:
                // A DOCTYPE that only names its DTD is how 2.0.3 lists begin, and is never
                // fetched; one that declares anything (entities that expand a thousandfold,
                // entities that name other files) is no result list.
                if (HasInternalSubset(m_reader.text()) ||
                    !m_reader.entityDeclarations().isEmpty() ||
                    !m_reader.notationDeclarations().isEmpty()) {
                    m_reader.raiseError(
                        QStringLiteral("в файле объявлены сущности XML (DTD); такой список "
                                       "результатов не читается"));
                    return false;
                }
                break;
            case QXmlStreamReader::StartElement:
                return true;
            default:
                break;
            }
        }
        return false;
    }

    QString name() const { return m_reader.name().toString(); }
    void takeNamespace() { m_namespace = m_reader.namespaceUri().toString(); }
    bool is(QStringView local) const {
        return m_reader.name() == local && m_reader.namespaceUri() == m_namespace;
    }
    QString attribute(QLatin1StringView name) const {
        return m_reader.attributes().value(name).toString();
    }
    bool readNextStartElement() { return m_reader.readNextStartElement(); }
    void skipCurrentElement() { m_reader.skipCurrentElement(); }
    QString elementText() { return m_reader.readElementText(QXmlStreamReader::SkipChildElements); }
    XmlToken readNext() {
        switch (m_reader.readNext()) {
        case QXmlStreamReader::StartElement:
            return XmlToken::Start;
        case QXmlStreamReader::EndElement:
            return XmlToken::End;
        case QXmlStreamReader::Characters:
            return XmlToken::Text;
        default:
            return XmlToken::Other;
        }
    }
    QString text() const { return m_reader.text().toString(); }
    bool atEnd() const { return m_reader.atEnd(); }
    bool hasError() const { return m_reader.hasError(); }
    void raiseError(const QString& reason) { m_reader.raiseError(reason); }

    // Why the list was not taken.
    ResultListLines failure() const {
        ResultListLines lines;
        if (m_reader.error() == QXmlStreamReader::CustomError) {
            lines.outcome = ResultListOutcome::Refused;
            lines.reason = m_reader.errorString();
        } else {
            lines.outcome = ResultListOutcome::Unfinished;
            lines.reason = QStringLiteral("XML с ошибкой в строке %1: %2")
                               .arg(m_reader.lineNumber())
                               .arg(ParserReasonInRussian(m_reader));
        }
        return lines;
    }

private:
    QByteArray m_bytes;
    QBuffer m_device;
    QXmlStreamReader m_reader;
    QString m_namespace;
};

// How many bytes libxml2 is given at a time: the events of one block are queued at once.
#ifdef BOARD_FUZZ_BUILD
// Inputs of a fuzz run are a few kilobytes: what runs across blocks is fuzzed too.
constexpr qsizetype ParserBlock = 256;
#else
constexpr qsizetype ParserBlock = 64 * 1024;
#endif

// Every element name the list's reader reads (below the root), in order: libxml2's reading
// passes over the others whole.
constexpr std::string_view ReadElementNames[] = {
    "BibNumber",
    "Class",
    "ClassResult",
    "ClassShortName",
    "Clock",
    "Club",
    "CompetitorStatus",
    "Date",
    "EntryId",
    "Family",
    "FinishTime",
    "Given",
    "Id",
    "Leg",
    "LegOrder",
    "Name",
    "Organisation",
    "OverallResult",
    "Person",
    "PersonId",
    "PersonName",
    "PersonResult",
    "Position",
    "RaceResult",
    "Result",
    "ResultPosition",
    "Score",
    "ShortName",
    "Status",
    "TeamMemberResult",
    "TeamName",
    "TeamResult",
    "TeamSequence",
    "TeamStatus",
    "Time",
    "TimeBehind",
};
static_assert(std::is_sorted(std::begin(ReadElementNames), std::end(ReadElementNames)));

// libxml2's parser, fed a block at a time, its events queued for the list's reader to walk as
// it walks the toolkit's. It takes only what it can vouch reads as the toolkit reads it: UTF-8,
// no declaration in a DOCTYPE, no entity but XML's own, the markup within the bounds; at
// anything else (a parse error or a warning of any kind, a refusal of the list's reader
// included) it gives up, and the toolkit's reader reads the list instead, for its reasons. No
// DTD is loaded, nothing is fetched, no entity is substituted: the parser never leaves the
// bytes.
class LibxmlXml {
public:
    explicit LibxmlXml(const ListPieces& xml) : m_pieces{xml.first, xml.second, xml.third} {
        static std::once_flag initialised;
        std::call_once(initialised, [] { xmlInitParser(); });
        if (!Takes(xml.first)) {
            m_failed = true;
            return;
        }
        xmlSAXHandler sax{};
        sax.initialized = XML_SAX2_MAGIC;
        sax.startElementNs = &LibxmlXml::onStart;
        sax.endElementNs = &LibxmlXml::onEnd;
        sax.characters = &LibxmlXml::onText;
        sax.cdataBlock = &LibxmlXml::onText;
        sax.internalSubset = &LibxmlXml::onDoctype;
        sax.entityDecl = &LibxmlXml::onEntity;
        sax.unparsedEntityDecl = &LibxmlXml::onUnparsedEntity;
        sax.notationDecl = &LibxmlXml::onNotation;
        sax.attributeDecl = &LibxmlXml::onAttributeDeclaration;
        sax.elementDecl = &LibxmlXml::onElementDeclaration;
        sax.reference = &LibxmlXml::onReference;
        sax.serror = &LibxmlXml::onError;
        sax.warning = &LibxmlXml::onMessage;
        sax.error = &LibxmlXml::onMessage;
        sax.fatalError = &LibxmlXml::onMessage;
        m_context = xmlCreatePushParserCtxt(&sax, this, nullptr, 0, nullptr);
        if (!m_context) {
            m_failed = true;
            return;
        }
        xmlCtxtUseOptions(m_context, XML_PARSE_NONET);
    }
    ~LibxmlXml() {
        if (m_context)
            xmlFreeParserCtxt(m_context);
    }
    LibxmlXml(const LibxmlXml&) = delete;
    LibxmlXml& operator=(const LibxmlXml&) = delete;

    bool toRoot() {
        for (;;) {
            const XmlToken token = readNext();
            if (token == XmlToken::Start)
                return true;
            if (token == XmlToken::End || token == XmlToken::None)
                return false;
        }
    }

    QString name() const { return QString::fromUtf8(current().local); }
    void takeNamespace() {
        m_namespaceName = current().uri;
        m_namespace = current().uri ? current().uri : "";
    }
    bool is(QStringView local) const {
        const Event& e = current();
        // The parser keeps one copy of each name: the same pointer is the same namespace.
        return Equals(e.local, local) &&
               (e.uri == m_namespaceName ||
                (e.uri ? std::strcmp(e.uri, m_namespace.constData()) == 0 : m_namespace.isEmpty()));
    }
    QString attribute(QLatin1StringView name) const {
        const Event& e = current();
        for (quint32 a = e.firstAttribute; a < e.firstAttribute + e.attributes; ++a) {
            const Attribute& attribute = m_attributes[a];
            if (!attribute.prefix && QLatin1StringView(attribute.local) == name)
                return AttributeValue(arena(attribute.value, attribute.size));
        }
        return QString();
    }
    bool readNextStartElement() {
        for (;;) {
            const XmlToken token = readNext();
            if (token == XmlToken::Start)
                return true;
            if (token == XmlToken::End || token == XmlToken::None)
                return false;
        }
    }
    void skipCurrentElement() {
        const int outside = m_readDepth - 1;
        while (m_readDepth > outside)
            if (readNext() == XmlToken::None)
                return;
    }
    QString elementText() {
        std::string text;
        int depth = 0;
        for (;;) {
            const XmlToken token = readNext();
            if (token == XmlToken::None)
                break;
            if (token == XmlToken::Text && depth == 0)
                text += arena(current().text, current().size);
            else if (token == XmlToken::Start)
                ++depth;
            else if (token == XmlToken::End && depth-- == 0)
                break;
        }
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }
    XmlToken readNext() {
        // A list the reader refused is read no further, as by the toolkit's reader.
        if (m_refused)
            return XmlToken::None;
        while (m_at + 1 >= m_events.size()) {
            if (!refill()) {
                m_at = m_events.size();
                return XmlToken::None;
            }
        }
        const XmlToken token = m_events[++m_at].kind;
        m_readDepth += token == XmlToken::Start ? 1 : token == XmlToken::End ? -1 : 0;
        return token;
    }
    QString text() const { return QString::fromUtf8(arena(current().text, current().size)); }
    bool atEnd() const {
        return m_refused || ((m_ended || m_failed) && m_at + 1 >= m_events.size());
    }
    bool hasError() const { return m_failed || m_refused; }
    void raiseError(const QString&) { m_refused = true; }
    // Whether the whole list was parsed, well-formed, with nothing given up on.
    bool taken() const { return !m_failed && !m_refused && m_ended; }

private:
    struct Event {
        XmlToken kind;
        const char* local = nullptr;
        const char* uri = nullptr;
        quint32 text = 0; // where its text stands in the arena
        quint32 size = 0;
        quint32 firstAttribute = 0;
        quint32 attributes = 0;
    };
    struct Attribute {
        const char* local;
        const char* prefix;
        quint32 value;
        quint32 size;
    };

public:
    // Whether the bytes are UTF-8 that begins with markup (after a byte-order mark), declaring
    // UTF-8 if anything: the lists libxml2 is given.
    static bool Takes(QByteArrayView xml) {
        const QByteArrayView body = xml.startsWith("\xEF\xBB\xBF") ? xml.sliced(3) : xml;
        if (body.startsWith("<?xml")) {
            const qsizetype end = body.first(std::min<qsizetype>(body.size(), 256)).indexOf("?>");
            if (end < 0)
                return false;
            const QByteArrayView encoding = DeclaredEncoding(xml);
            if (body.first(end).contains("encoding") &&
                encoding.compare("UTF-8", Qt::CaseInsensitive) != 0)
                return false;
        }
        return body.size() >= 2 && body[0] == '<' && body[1] != '\0';
    }

private:
    // Whether a name of ASCII letters is these bytes.
    static bool Equals(const char* bytes, QStringView name) {
        if (!bytes)
            return false;
        for (const QChar c : name)
            if (*bytes++ != char(c.unicode()))
                return false;
        return *bytes == '\0';
    }
    // The parser leaves an ampersand in a value as a reference to itself; nothing else.
    static QString AttributeValue(std::string_view value) {
        std::string decoded;
        decoded.reserve(value.size());
        for (size_t i = 0; i < value.size(); ++i) {
            decoded += value[i];
            if (value.compare(i, 5, "&#38;") == 0)
                i += 4;
        }
        return QString::fromUtf8(decoded.data(), qsizetype(decoded.size()));
    }

    const Event& current() const {
        static const Event none{XmlToken::None};
        return m_at < m_events.size() ? m_events[m_at] : none;
    }
    std::string_view arena(quint32 at, quint32 size) const {
        return std::string_view(m_arena).substr(at, size);
    }

    // The next block to the parser; false when there is nothing more to read.
    bool refill() {
        if (m_failed || m_ended)
            return false;
        // Every event queued has been read: the queue starts again with the current one.
        Event kept = m_events.empty() ? Event{XmlToken::None} : m_events.back();
        kept.attributes = 0;
        kept.text = kept.size = 0;
        m_events.clear();
        m_events.push_back(kept);
        m_at = 0;
        m_arena.clear();
        m_attributes.clear();
        while (m_piece + 1 < std::size(m_pieces) && m_pieces[m_piece].isEmpty())
            ++m_piece;
        QByteArrayView& rest = m_pieces[m_piece];
        const qsizetype size = std::min(ParserBlock, rest.size());
        bool last = size == rest.size();
        for (size_t p = m_piece + 1; p < std::size(m_pieces); ++p)
            last = last && m_pieces[p].isEmpty();
        const int status = xmlParseChunk(m_context, rest.data(), int(size), last);
        rest = rest.sliced(size);
        if (status != 0 || !m_context->wellFormed || !m_context->nsWellFormed)
            m_failed = true;
        if (last)
            m_ended = true;
        return !m_failed;
    }

    void fail() {
        m_failed = true;
        xmlStopParser(m_context);
    }
    quint32 store(const char* bytes, size_t size) {
        const size_t at = m_arena.size();
        if (at + size > std::numeric_limits<quint32>::max()) {
            fail();
            return 0;
        }
        m_arena.append(bytes, size);
        return quint32(at);
    }

    // Whether the list's reader reads elements of this name anywhere; one it never reads is
    // skipped whole wherever it stands (splits, courses, extensions), so nothing in it is
    // queued. Names repeat: the parser's one copy of each is looked up once.
    bool read(const char* name) {
        auto& [known, reads] = m_names[(quintptr(name) >> 3) % std::size(m_names)];
        if (known != name) {
            known = name;
            reads = std::binary_search(std::begin(ReadElementNames), std::end(ReadElementNames),
                                       std::string_view(name));
        }
        return reads;
    }

    static LibxmlXml& of(void* context) { return *static_cast<LibxmlXml*>(context); }
    static void onStart(void* context, const xmlChar* local, const xmlChar*, const xmlChar* uri,
                        int namespaces, const xmlChar**, int attributes, int defaulted,
                        const xmlChar** values) {
        LibxmlXml& x = of(context);
        // Markup the bounds refuse is the toolkit's reader's to refuse, with its reasons.
        x.m_declared.push_back(namespaces);
        x.m_inScope += namespaces;
        if (defaulted != 0 || attributes + namespaces > MaxAttributes ||
            x.m_inScope > MaxNamespacesInScope || int(x.m_declared.size()) > MaxElementDepth) {
            x.fail();
            return;
        }
        if (x.m_dropDepth > 0)
            return;
        const auto* name = reinterpret_cast<const char*>(local);
        if (x.m_declared.size() > 1 && !x.read(name)) {
            x.m_dropDepth = int(x.m_declared.size());
            return;
        }
        Event& e = x.m_events.emplace_back();
        e.kind = XmlToken::Start;
        e.local = reinterpret_cast<const char*>(local);
        e.uri = reinterpret_cast<const char*>(uri);
        e.firstAttribute = quint32(x.m_attributes.size());
        e.attributes = quint32(attributes);
        for (int a = 0; a < attributes; ++a) {
            const xmlChar* const* at = values + 5 * a;
            const auto* begin = reinterpret_cast<const char*>(at[3]);
            const auto* end = reinterpret_cast<const char*>(at[4]);
            const quint32 value = x.store(begin, size_t(end - begin));
            x.m_attributes.push_back({reinterpret_cast<const char*>(at[0]),
                                      reinterpret_cast<const char*>(at[1]), value,
                                      quint32(end - begin)});
        }
    }
    static void onEnd(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
        LibxmlXml& x = of(context);
        const int depth = int(x.m_declared.size());
        if (!x.m_declared.empty()) {
            x.m_inScope -= x.m_declared.back();
            x.m_declared.pop_back();
        }
        if (x.m_dropDepth == 0)
            x.m_events.push_back({XmlToken::End});
        else if (x.m_dropDepth == depth)
            x.m_dropDepth = 0;
    }
    static void onText(void* context, const xmlChar* text, int size) {
        LibxmlXml& x = of(context);
        if (x.m_dropDepth > 0)
            return;
        const quint32 at = x.store(reinterpret_cast<const char*>(text), size_t(size));
        // One event for text the parser hands over in pieces.
        if (x.m_events.size() > size_t(x.m_at + 1) && x.m_events.back().kind == XmlToken::Text &&
            x.m_events.back().text + x.m_events.back().size == at) {
            x.m_events.back().size += quint32(size);
            return;
        }
        Event& e = x.m_events.emplace_back();
        e.kind = XmlToken::Text;
        e.text = at;
        e.size = quint32(size);
    }
    // A DOCTYPE that only names its DTD is taken (and the DTD never loaded); one with an
    // internal subset, which the parser is about to read, is given up on.
    static void onDoctype(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
        LibxmlXml& x = of(context);
        const xmlChar* at = x.m_context->input ? x.m_context->input->cur : nullptr;
        while (at && (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r'))
            ++at;
        if (!at || *at != '>')
            x.fail();
    }
    static void onEntity(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*,
                         xmlChar*) {
        of(context).fail();
    }
    static void onUnparsedEntity(void* context, const xmlChar*, const xmlChar*, const xmlChar*,
                                 const xmlChar*) {
        of(context).fail();
    }
    static void onNotation(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
        of(context).fail();
    }
    static void onAttributeDeclaration(void* context, const xmlChar*, const xmlChar*, int, int,
                                       const xmlChar*, xmlEnumerationPtr tree) {
        if (tree)
            xmlFreeEnumeration(tree);
        of(context).fail();
    }
    static void onElementDeclaration(void* context, const xmlChar*, int, xmlElementContentPtr) {
        of(context).fail();
    }
    static void onReference(void* context, const xmlChar*) { of(context).fail(); }
    static void onError(void* context, xmlErrorPtr) {
        if (context)
            of(context).fail();
    }
    static void onMessage(void* context, const char*, ...) { of(context).fail(); }

    QByteArrayView m_pieces[3];
    size_t m_piece = 0;
    xmlParserCtxtPtr m_context = nullptr;
    std::vector<Event> m_events;
    std::vector<Attribute> m_attributes;
    std::string m_arena;
    size_t m_at = 0;
    std::vector<int> m_declared;
    int m_inScope = 0;
    // How deep the reader stands.
    int m_readDepth = 0;
    // The depth of the element not queued that the parser is in, or 0.
    int m_dropDepth = 0;
    std::pair<const char*, bool> m_names[64] = {};
    QByteArray m_namespace;
    const char* m_namespaceName = nullptr;
    bool m_failed = false;
    bool m_refused = false;
    bool m_ended = false;
};

// Reads a list's classes and competitors out of its markup, walked by `Xml` (the toolkit's
// reader or libxml2's) the same way.
template <typename Xml> class ListReader {
public:
    explicit ListReader(const ListPieces& xml) : m_xml(xml) {}

    // Whether the list was read whole; `m_xml` says why not.
    bool read() { return readDocument(); }
    const Xml& xml() const { return m_xml; }

    std::vector<ClassEntry> classes;
    int lastRace = 1;

private:
    bool is(QStringView local) const { return m_xml.is(local); }

    QString text() { return cut(m_xml.elementText()); }

    static QString cut(QString t) { return EventText(std::move(t)); }

    bool readDocument() { return m_xml.toRoot() && readRoot(); }

    bool readRoot() {
        const QString root = m_xml.name();
        if (root != u"ResultList") {
            m_xml.raiseError(
                QStringLiteral("это не список результатов IOF XML (в начале <%1>)").arg(cut(root)));
            return false;
        }
        m_xml.takeNamespace();
        if (m_xml.attribute(QLatin1StringView("status")) == u"Delta") {
            m_xml.raiseError(QStringLiteral("это список одних изменений (Delta); табло нужен "
                                            "полный список результатов"));
            return false;
        }
        while (m_xml.readNextStartElement()) {
            if (is(u"ClassResult"))
                readClassResult();
            else
                m_xml.skipCurrentElement();
        }
        // Whatever follows the list must be well-formed too: bytes of an older, longer list
        // left behind by a rewrite in place are a list caught mid-write.
        while (!m_xml.atEnd())
            m_xml.readNext();
        return !m_xml.hasError();
    }

    void readClassResult() {
        ClassEntry entry;
        int elements = 0;
        while (m_xml.readNextStartElement()) {
            if (is(u"Class")) {
                const QString mode = m_xml.attribute(QLatin1StringView("resultListMode"));
                entry.unordered = mode == u"Unordered" || mode == u"UnorderedNoTimes";
                while (m_xml.readNextStartElement()) {
                    if (is(u"Name"))
                        entry.name = text();
                    else if (is(u"ShortName") || is(u"ClassShortName"))
                        entry.shortName = text();
                    else
                        m_xml.skipCurrentElement();
                }
            } else if (is(u"ClassShortName")) {
                entry.shortName = text();
            } else if (is(u"PersonResult") || is(u"TeamResult")) {
                Entry read = is(u"PersonResult") ? readPersonResult() : readTeamResult();
                read.element = elements++;
                // One with no result at all is never shown, and costs no memory.
                if (read.results.empty() && read.members.empty())
                    continue;
                if (++m_entries > MaxListEntries) {
                    m_xml.raiseError(TooManyResults());
                    return;
                }
                entry.entries.push_back(std::move(read));
            } else {
                m_xml.skipCurrentElement();
            }
        }
        classes.push_back(std::move(entry));
    }

    Entry readPersonResult() {
        Entry entry;
        int races = 0;
        while (m_xml.readNextStartElement()) {
            if (is(u"Person")) {
                readPerson(entry.name, entry.id);
            } else if (is(u"PersonId")) {
                if (entry.id.isEmpty())
                    entry.id = text();
                else
                    m_xml.skipCurrentElement();
            } else if (is(u"Organisation") || is(u"Club")) {
                readOrganisation(entry.club);
            } else if (is(u"Result")) {
                entry.results.push_back(readResult(++races));
            } else if (is(u"RaceResult")) {
                // 2.0.3: one per race of a multi-race event, its result inside.
                ++races;
                while (m_xml.readNextStartElement()) {
                    if (is(u"Result"))
                        entry.results.push_back(readResult(races));
                    else
                        m_xml.skipCurrentElement();
                }
            } else {
                m_xml.skipCurrentElement();
            }
        }
        return entry;
    }

    Entry readTeamResult() {
        Entry entry;
        entry.team = true;
        RaceResult own; // 2.0.3 gives the team's time and status on the team
        bool hasOwn = false;
        while (m_xml.readNextStartElement()) {
            if (is(u"Name") || is(u"TeamName")) {
                entry.name = text();
            } else if (is(u"EntryId") || is(u"Id")) {
                if (entry.id.isEmpty())
                    entry.id = text();
                else
                    m_xml.skipCurrentElement();
            } else if (is(u"BibNumber")) {
                entry.bib = text();
            } else if (is(u"Organisation") || is(u"Club")) {
                if (entry.club.isEmpty())
                    readOrganisation(entry.club);
                else
                    m_xml.skipCurrentElement();
            } else if (is(u"TeamMemberResult") || is(u"PersonResult")) {
                entry.members.push_back(readMember());
            } else if (is(u"FinishTime")) {
                own.finishMs = readFinishTime();
                hasOwn = true;
            } else if (is(u"Time")) {
                own.time = ParseTime(text());
                hasOwn = true;
            } else if (is(u"ResultPosition") || is(u"Position")) {
                own.position = ParsePosition(text());
                hasOwn = true;
            } else if (is(u"TeamStatus")) {
                own.status = cut(m_xml.attribute(QLatin1StringView("value")));
                m_xml.skipCurrentElement();
                hasOwn = true;
            } else {
                m_xml.skipCurrentElement();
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
        while (m_xml.readNextStartElement()) {
            if (is(u"Person"))
                readPerson(member.name, id);
            else if (is(u"Result"))
                member.results.push_back(readResult(++races));
            else
                m_xml.skipCurrentElement();
        }
        return member;
    }

    void readPerson(QString& name, QString& id) {
        while (m_xml.readNextStartElement()) {
            if (is(u"Name") || is(u"PersonName")) {
                QString family;
                QString given;
                while (m_xml.readNextStartElement()) {
                    if (is(u"Family")) {
                        family = text();
                    } else if (is(u"Given")) {
                        const QString part = text();
                        given = given.isEmpty() ? part : given + QLatin1Char(' ') + part;
                    } else {
                        m_xml.skipCurrentElement();
                    }
                }
                name = cut(JoinName(family, given));
            } else if ((is(u"Id") || is(u"PersonId")) && id.isEmpty()) {
                id = text();
            } else {
                m_xml.skipCurrentElement();
            }
        }
    }

    void readOrganisation(QString& club) {
        QString name;
        QString shortName;
        while (m_xml.readNextStartElement()) {
            if (is(u"Name"))
                name = text();
            else if (is(u"ShortName"))
                shortName = text();
            else
                m_xml.skipCurrentElement();
        }
        club = shortName.isEmpty() ? name : shortName;
    }

    // 3.0 gives a finish as a date and time; 2.0.3 as a Clock and perhaps a Date inside.
    std::optional<qint64> readFinishTime() {
        QString own;
        QString date;
        QString clock;
        while (!m_xml.atEnd()) {
            const XmlToken token = m_xml.readNext();
            if (token == XmlToken::Text) {
                // The first so many units, however the parser cuts the text into pieces.
                if (own.size() < MaxTextUnits)
                    own += m_xml.text().first(
                        std::min(m_xml.text().size(), MaxTextUnits - own.size()));
            } else if (token == XmlToken::Start) {
                if (is(u"Clock"))
                    clock = text();
                else if (is(u"Date"))
                    date = text();
                else
                    m_xml.skipCurrentElement();
            } else if (token == XmlToken::End || token == XmlToken::None) {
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
        const QString raceNumber = m_xml.attribute(QLatin1StringView("raceNumber"));
        if (!raceNumber.isEmpty()) {
            bool ok = false;
            const int race = raceNumber.toInt(&ok);
            result.race = ok && race > 0 ? race : 1;
        }
        lastRace = std::max(lastRace, result.race);
        while (m_xml.readNextStartElement()) {
            if (is(u"BibNumber")) {
                result.bib = text();
            } else if (is(u"FinishTime")) {
                result.finishMs = readFinishTime();
            } else if (is(u"Time")) {
                result.time = ParseTime(text());
            } else if (is(u"TimeBehind")) {
                // A relay member's time behind is per leg or per course: neither is the team's.
                const QString type = m_xml.attribute(QLatin1StringView("type"));
                if (type.isEmpty())
                    result.behind = ParseTime(text());
                else
                    m_xml.skipCurrentElement();
            } else if (is(u"Position") || is(u"ResultPosition")) {
                result.position = ParsePosition(text());
            } else if (is(u"Score")) {
                // Points of the event itself, not of a ranking the list also gives.
                const QString type = m_xml.attribute(QLatin1StringView("type"));
                const QString points = text();
                bool ok = false;
                const double value = QString(points).replace(u',', u'.').toDouble(&ok);
                if (ok && std::isfinite(value) &&
                    (result.score.isEmpty() || type.isEmpty() || type == u"Score")) {
                    result.score = points;
                    result.points = value;
                }
            } else if (is(u"Status")) {
                result.status = text();
            } else if (is(u"CompetitorStatus")) {
                result.status = cut(m_xml.attribute(QLatin1StringView("value")));
                m_xml.skipCurrentElement();
            } else if (is(u"Leg") || is(u"TeamSequence")) {
                result.leg = std::clamp(text().toInt(), 0, 1000);
            } else if (is(u"LegOrder")) {
                result.legOrder = std::clamp(text().toInt(), 0, 1000);
            } else if (is(u"OverallResult")) {
                result.hasOverall = true;
                while (m_xml.readNextStartElement()) {
                    if (is(u"Time"))
                        result.overallTime = ParseTime(text());
                    else if (is(u"Position"))
                        result.overallPosition = ParsePosition(text());
                    else if (is(u"TimeBehind"))
                        result.overallBehind = ParseTime(text());
                    else if (is(u"Status"))
                        result.overallStatus = text();
                    else
                        m_xml.skipCurrentElement();
                }
            } else {
                m_xml.skipCurrentElement();
            }
        }
        return result;
    }

    Xml m_xml;
    qsizetype m_entries = 0;
};

// Where the classes of a list stand in its bytes, so that a class whose bytes did not change
// since the last read need not be parsed again: an exporter rewrites the whole list every few
// seconds while a few classes gain a finisher.
struct ClassChunks {
    // Everything up to and including the root's start tag: what each class is parsed after.
    qsizetype prologueEnd = 0;
    QByteArray rootEndTag;
    // What stands in for each class in the list without them: an empty class of the same tag.
    QByteArray classTag;
    // What the parsing of a class depends on besides its own bytes: the declaration (its
    // encoding) and the root's namespaces.
    size_t context = 0;
    std::vector<std::pair<qsizetype, qsizetype>> chunks; // [begin, end) of each ClassResult
};

// A hash of a class's bytes, 32 at a time in four independent lanes, folded into two: to tell
// whether a class is the one read before, as fast as the bytes come from memory.
std::pair<quint64, quint64> ContentHash(QByteArrayView bytes) {
    quint64 lane[4] = {0x9E3779B97F4A7C15ULL ^ quint64(bytes.size()),
                       0xC2B2AE3D27D4EB4FULL + quint64(bytes.size()), 0x165667B19E3779F9ULL,
                       0x27D4EB2F165667C5ULL};
    constexpr quint64 Keys[4] = {0x87C37B91114253D5ULL, 0x4CF5AD432745937FULL,
                                 0x9FB21C651E98DF25ULL, 0xFF51AFD7ED558CCDULL};
    auto mix = [](quint64 h, quint64 w, quint64 k) {
        h ^= w * k;
        h = (h << 31) | (h >> 33);
        return h * 0x9FB21C651E98DF25ULL;
    };
    const char* p = bytes.data();
    qsizetype left = bytes.size();
    for (; left >= 32; p += 32, left -= 32) {
        for (int l = 0; l < 4; ++l) {
            quint64 w;
            std::memcpy(&w, p + 8 * l, 8);
            lane[l] = mix(lane[l], w, Keys[l]);
        }
    }
    for (int l = 0; left > 0; l = (l + 1) % 4) {
        quint64 w = 0;
        const size_t n = size_t(std::min<qsizetype>(left, 8));
        std::memcpy(&w, p, n);
        lane[l] = mix(lane[l], w ^ n, Keys[l]);
        p += n;
        left -= qsizetype(n);
    }
    const quint64 a = mix(mix(mix(lane[0], lane[1], Keys[2]), lane[2], Keys[3]), lane[3], Keys[0]);
    const quint64 b = mix(mix(lane[3], lane[2], Keys[0]), lane[1] ^ lane[0], Keys[1]);
    return {a ^ (a >> 32), b ^ (b >> 29)};
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Where the tag that opens at `from` ends (its '>'), past quoted attribute values; -1 if never,
// or where a '<' stands in it outside a value (no tag the parser takes).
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
        } else if (c == '<') {
            return -1;
        }
    }
    return -1;
}

// The name of the tag at `from` (past its '<' or "</").
QByteArrayView TagName(QByteArrayView xml, qsizetype from, qsizetype tagEnd) {
    qsizetype end = from;
    while (end < tagEnd && !IsBlank(xml[end]) && xml[end] != '/' && xml[end] != '>')
        ++end;
    return xml.sliced(from, end - from);
}

// The namespaces a start tag declares, by prefix ("" for the default one); false where its
// attributes are not name="value" pairs (the parse is left to judge it).
bool DeclaredNamespaces(QByteArrayView tag, std::vector<std::pair<QByteArray, QByteArray>>& out) {
    qsizetype i = 0;
    while (i < tag.size()) {
        while (i < tag.size() && IsBlank(tag[i]))
            ++i;
        if (i >= tag.size() || tag[i] == '/')
            return true;
        const qsizetype nameStart = i;
        while (i < tag.size() && !IsBlank(tag[i]) && tag[i] != '=')
            ++i;
        const QByteArrayView name = tag.sliced(nameStart, i - nameStart);
        while (i < tag.size() && IsBlank(tag[i]))
            ++i;
        if (i >= tag.size() || tag[i] != '=')
            return false;
        ++i;
        while (i < tag.size() && IsBlank(tag[i]))
            ++i;
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\''))
            return false;
        const char quote = tag[i];
        const qsizetype valueEnd = tag.indexOf(quote, i + 1);
        if (valueEnd < 0)
            return false;
        const QByteArrayView value = tag.sliced(i + 1, valueEnd - i - 1);
        // A value with a reference in it is the parser's to resolve.
        if (name.startsWith("xmlns") && value.contains('&'))
            return false;
        if (name == "xmlns")
            out.emplace_back(QByteArray(), value.toByteArray());
        else if (name.startsWith("xmlns:"))
            out.emplace_back(name.sliced(6).toByteArray(), value.toByteArray());
        i = valueEnd + 1;
    }
    return true;
}

// Where "ClassResult" next stands from `from`, or -1: found by its 'R', which a list has a few
// times for each competitor, where its 'C' stands in every split's "ControlCode".
qsizetype FindClassWord(QByteArrayView xml, qsizetype from) {
    constexpr std::string_view Word = "ClassResult";
    constexpr qsizetype Pivot = 5;
    const char* const base = xml.data();
    const char* const end = base + xml.size();
    const char* p = base + from + Pivot;
    while (p < end) {
        p = static_cast<const char*>(std::memchr(p, 'R', size_t(end - p)));
        if (!p)
            return -1;
        const char* const start = p - Pivot;
        if (end - start >= qsizetype(Word.size()) &&
            std::memcmp(start, Word.data(), Word.size()) == 0)
            return start - base;
        ++p;
    }
    return -1;
}

// Finds the classes by their tags alone: each ClassResult that is a child of the root, by the
// root's own prefix, in an ASCII-based encoding, with no namespace declared on a class's own
// tag. Anything else is left to the whole parse, which also judges whether the list is whole:
// the list without its classes is parsed at every read, each class in the list's own
// declaration and root, and wherever either is not taken, the whole list is parsed instead.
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
            // A DOCTYPE: its end past quoted literals; an internal subset is the parse's.
            end = TagEnd(xml, i);
            if (end >= 0 && HasInternalSubset(QString::fromLatin1(xml.sliced(i, end - i))))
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
    const QByteArrayView rootName = TagName(xml, rootStart + 1, rootTagEnd);
    std::vector<std::pair<QByteArray, QByteArray>> namespaces;
    const qsizetype rootAttributes = rootStart + 1 + rootName.size();
    if (rootName.isEmpty() ||
        !DeclaredNamespaces(xml.sliced(rootAttributes, rootTagEnd - rootAttributes), namespaces))
        return std::nullopt;
    auto namespaceOf = [&](QByteArrayView prefix) -> std::optional<QByteArray> {
        std::optional<QByteArray> uri;
        for (const auto& [declared, value] : namespaces)
            if (declared == prefix)
                uri = value;
        if (!uri && prefix.isEmpty())
            uri = QByteArray();
        return uri;
    };
    auto prefixOf = [](QByteArrayView name) {
        const qsizetype colon = name.indexOf(':');
        return colon < 0 ? QByteArrayView() : name.first(colon);
    };
    const std::optional<QByteArray> rootNamespace = namespaceOf(prefixOf(rootName));
    if (!rootNamespace)
        return std::nullopt;
    found.prologueEnd = rootTagEnd + 1;
    found.rootEndTag = "</" + rootName.toByteArray() + '>';
    // What a class's parse depends on: the declaration and all before the root (the encoding),
    // and the namespaces the root declares; not its other attributes (an export's time stamp).
    size_t context = qHashBits(xml.data(), size_t(rootStart), 1);
    for (const auto& [prefix, uri] : namespaces)
        context = qHashMulti(context, prefix, uri);
    found.context = context;

    // The classes by their own tags, searched for as bytes: every "ClassResult" of the body
    // must be the root prefix's start or end tag of a class, one class after another. Where
    // each class stood, the skeleton the reader parses holds an empty class of the same tag:
    // only if it reads every one as a class of the list did the tags stand where they seem to
    // (not in a comment, a value, a CDATA section or a deeper element).
    const QByteArrayView word = "ClassResult";
    const QByteArrayView rootPrefix = prefixOf(rootName);
    const QByteArray className =
        rootPrefix.isEmpty() ? word.toByteArray() : rootPrefix.toByteArray() + ":ClassResult";
    found.classTag = '<' + className + "/>";
    const qsizetype prefixSize = className.size() - word.size();
    const char* const base = xml.data();
    qsizetype from = found.prologueEnd;
    qsizetype classStart = -1;
    for (;;) {
        const qsizetype at = FindClassWord(xml, from);
        if (at < 0)
            break;
        const qsizetype nameEnd = at + word.size();
        const bool nameEnds = nameEnd < xml.size() &&
                              (IsBlank(xml[nameEnd]) || xml[nameEnd] == '>' || xml[nameEnd] == '/');
        const qsizetype nameStart = at - prefixSize;
        if (!nameEnds || nameStart < 2 || xml.sliced(nameStart, className.size()) != className)
            return std::nullopt;
        if (xml[nameStart - 1] == '<') {
            const qsizetype start = nameStart - 1;
            const qsizetype tagEnd = TagEnd(xml, start);
            if (classStart >= 0 || tagEnd < 0 ||
                xml.sliced(start, tagEnd - start).contains("xmlns"))
                return std::nullopt;
            if (base[tagEnd - 1] == '/')
                found.chunks.emplace_back(start, tagEnd + 1);
            else
                classStart = start;
            from = tagEnd + 1;
        } else if (xml[nameStart - 1] == '/' && xml[nameStart - 2] == '<') {
            const qsizetype tagEnd = xml.indexOf('>', nameEnd);
            if (classStart < 0 || tagEnd < 0)
                return std::nullopt;
            found.chunks.emplace_back(classStart, tagEnd + 1);
            classStart = -1;
            from = tagEnd + 1;
        } else {
            return std::nullopt;
        }
    }
    if (classStart >= 0)
        return std::nullopt;
    return found;
}

} // namespace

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

std::optional<QString> NotAResultsFile(QByteArrayView bytes) {
    const uchar* b = reinterpret_cast<const uchar*>(bytes.data());
    const qsizetype n = bytes.size();
    auto refused = [](const char* kind) {
        return QStringLiteral("это не файл результатов табло и не список результатов IOF XML: "
                              "похоже на %1")
            .arg(QString::fromUtf8(kind));
    };
    // UTF-32 by its mark or by the NULs around its first two characters, then UTF-16 without
    // its mark by the NULs beside them (a text of the board's own kind begins with a key and
    // TAB, an XML document with '<').
    if (n >= 4 && ((b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) ||
                   (b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF)))
        return refused("текст в кодировке UTF-32");
    if (n >= 8 && ((b[0] && !b[1] && !b[2] && !b[3] && b[4] && !b[5] && !b[6] && !b[7]) ||
                   (!b[0] && !b[1] && !b[2] && b[3] && !b[4] && !b[5] && !b[6] && b[7])))
        return refused("текст в кодировке UTF-32");
    if (n >= 4 && ((b[0] && !b[1] && b[2] && !b[3]) || (!b[0] && b[1] && !b[2] && b[3])))
        return refused("текст в кодировке UTF-16 без метки порядка байтов");
    QByteArrayView rest = bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes;
    qsizetype blanks = 0;
    while (blanks < rest.size() && IsBlank(rest[blanks]))
        ++blanks;
    rest = rest.sliced(blanks);
    // The first line, once it is whole: a writer may be at it still.
    qsizetype lineEnd = 0;
    while (lineEnd < rest.size() && rest[lineEnd] != '\n' && rest[lineEnd] != '\r')
        ++lineEnd;
    const QByteArrayView line = rest.first(lineEnd);
    if (line.isEmpty() || line.contains('\t'))
        return std::nullopt;
    if (line.front() == '{' || line.front() == '[')
        return refused("данные JSON");
    if (line.front() == '<' && line.size() > 1 &&
        (std::isalpha(uchar(line[1])) || line[1] == '!' || line[1] == '?'))
        return refused("документ XML другого рода");
    if (lineEnd == rest.size() && rest.size() < 4096)
        return std::nullopt;
    if (line.count(';') >= 2 || line.count(',') >= 2)
        return refused("таблицу CSV (поля через «;» или «,», а не через табуляцию)");
    return std::nullopt;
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
    // Whether the list ranked its results when they were built.
    bool builtRanked = false;
    ClassLines built;
};

ResultListReader::ResultListReader() = default;
ResultListReader::~ResultListReader() = default;

namespace {

// The board's lines of the classes as read, for the latest race of the list; refused when they
// would not fit a file of the board's own kind.
void WriteClasses(std::vector<ResultListReader::KeptClass>& kept, int race,
                  ResultListLines& converted) {
    // As a whole parse counts them, so that classes found apart are refused alike.
    qsizetype entryCount = 0;
    for (const ResultListReader::KeptClass& k : kept)
        entryCount += qsizetype(k.entry.entries.size());
    if (entryCount > MaxListEntries) {
        converted = ResultListLines();
        converted.reason = TooManyResults();
        return;
    }
    std::vector<const ClassEntry*> entries;
    entries.reserve(kept.size());
    for (const ResultListReader::KeptClass& k : kept)
        entries.push_back(&k.entry);
    const bool listRanks = ListRanks(entries, race);
    std::vector<const ClassLines*> classes;
    classes.reserve(kept.size());
    for (ResultListReader::KeptClass& k : kept) {
        if (k.builtRace != race || k.builtRanked != listRanks) {
            k.built = BuildClassLines(k.entry, race, listRanks);
            k.builtRace = race;
            k.builtRanked = listRanks;
        }
        classes.push_back(&k.built);
    }
    converted.lines = WriteBoardLines(classes, converted.widestTexts);
    if (converted.lines.size() > MaxResultsFileBytes) {
        converted.outcome = ResultListOutcome::Refused;
        converted.reason = TooManyResults();
        converted.lines.clear();
        converted.widestTexts.clear();
    }
}

ResultListLines Refusal(const QString& reason) {
    ResultListLines refused;
    refused.outcome = ResultListOutcome::Refused;
    refused.reason = reason;
    return refused;
}

// The lines of the classes a reader read whole.
template <typename Xml> ResultListLines LinesOf(ListReader<Xml>& read) {
    ResultListLines converted;
    converted.outcome = ResultListOutcome::Converted;
    std::vector<ResultListReader::KeptClass> kept(read.classes.size());
    for (size_t i = 0; i < kept.size(); ++i)
        kept[i].entry = std::move(read.classes[i]);
    WriteClasses(kept, read.lastRace, converted);
    return converted;
}

// The whole list by the toolkit's reader, after its markup was found within bounds.
ResultListLines ParseWholeByToolkit(QByteArrayView xml) {
    if (const std::optional<QString> beyond = MarkupBeyondBounds(xml))
        return Refusal(*beyond);
    ListReader<ToolkitXml> whole({xml});
    if (!whole.read())
        return whole.xml().failure();
    return LinesOf(whole);
}

// The whole list, by libxml2 where it takes it.
ResultListLines ParseWhole(QByteArrayView xml) {
    if (LibxmlXml::Takes(xml)) {
        ListReader<LibxmlXml> whole({xml});
        if (whole.read() && whole.xml().taken())
            return LinesOf(whole);
    }
    return ParseWholeByToolkit(xml);
}

// Whether a read of bytes gave what the whole parse would: by libxml2, taken; by the toolkit's
// reader, read.
bool Read(ListReader<LibxmlXml>& reader) {
    return reader.read() && reader.xml().taken();
}
bool Read(ListReader<ToolkitXml>& reader) {
    return reader.read();
}

// The list class by class, a class whose bytes did not change taken from the last read;
// nothing where the classes found apart do not give what the whole parse gives.
template <typename Xml>
std::optional<ResultListLines> ConvertByClasses(QByteArrayView xml, const ClassChunks& layout,
                                                std::vector<ResultListReader::KeptClass>& last) {
    // The list without its classes is parsed every time: it tells whether the list is one.
    QByteArray skeleton;
    qsizetype from = 0;
    for (const auto& [begin, end] : layout.chunks) {
        skeleton += xml.sliced(from, begin - from);
        skeleton += layout.classTag;
        from = end;
    }
    skeleton += xml.sliced(from);
    ListReader<Xml> top({skeleton});
    if (!Read(top) || top.classes.size() != layout.chunks.size())
        return std::nullopt;

    std::vector<ResultListReader::KeptClass> kept;
    int race = top.lastRace;
    // The classes kept from the last read, by their bytes.
    std::unordered_multimap<quint64, size_t> byHash;
    for (size_t i = 0; i < last.size(); ++i)
        byHash.emplace(last[i].hash, i);
    for (const auto& [begin, end] : layout.chunks) {
        const QByteArrayView chunk = xml.sliced(begin, end - begin);
        const auto [hash, altHash] = ContentHash(chunk);
        ResultListReader::KeptClass* reused = nullptr;
        for (auto [it, stop] = byHash.equal_range(hash); it != stop; ++it) {
            ResultListReader::KeptClass& old = last[it->second];
            if (old.altHash == altHash && old.size == chunk.size() &&
                old.context == layout.context && old.size >= 0) {
                reused = &old;
                break;
            }
        }
        ResultListReader::KeptClass& k = kept.emplace_back();
        if (reused) {
            k = std::move(*reused);
            reused->size = -1; // taken: a second equal class is parsed on its own
        } else {
            // The class alone, in the list's own declaration and root, so that its encoding
            // and namespaces are the list's.
            ListReader<Xml> one({xml.first(layout.prologueEnd), chunk, layout.rootEndTag});
            if (!Read(one) || one.classes.size() != 1)
                return std::nullopt;
            k.hash = hash;
            k.altHash = altHash;
            k.size = chunk.size();
            k.context = layout.context;
            k.lastRace = one.lastRace;
            k.entry = std::move(one.classes.front());
        }
        race = std::max(race, k.lastRace);
    }
    ResultListLines converted;
    converted.outcome = ResultListOutcome::Converted;
    WriteClasses(kept, race, converted);
    last = std::move(kept);
    return converted;
}

} // namespace

ResultListLines ResultListReader::convert(QByteArrayView xml) {
    const std::lock_guard lock(m_mutex);
    const std::optional<ClassChunks> layout = FindClassChunks(xml);
    std::optional<ResultListLines> converted;
    // libxml2 keeps the markup within the bounds itself; the toolkit's reader is given only
    // markup found within them.
    if (layout && LibxmlXml::Takes(xml)) {
        converted = ConvertByClasses<LibxmlXml>(xml, *layout, m_kept);
    } else if (layout) {
        if (const std::optional<QString> beyond = MarkupBeyondBounds(xml)) {
            m_kept.clear();
            return Refusal(*beyond);
        }
        converted = ConvertByClasses<ToolkitXml>(xml, *layout, m_kept);
    }
    // Whatever the classes found apart do not make, the whole list is parsed for: its lines,
    // or its reason, are what a reading of the whole gives.
    if (!converted) {
        m_kept.clear();
        return ParseWhole(xml);
    }
    return *converted;
}

void ConvertReadResultList(ResultsFileRead& read, const QByteArray& bytes,
                           const ReadConfirmation& confirmation) {
    if (!confirmation.listReader || !read.ok || read.afterShown || !LooksLikeResultList(bytes))
        return;
    read.list = std::make_shared<ResultListLines>(confirmation.listReader->convert(bytes));
}

ResultListLines ParseWholeResultList(QByteArrayView xml) {
    return ParseWhole(xml);
}

ResultListLines ParseWholeResultListByToolkit(QByteArrayView xml) {
    return ParseWholeByToolkit(xml);
}

bool LibxmlTakesResultList(QByteArrayView xml) {
    if (!LibxmlXml::Takes(xml))
        return false;
    ListReader<LibxmlXml> whole({xml});
    return Read(whole);
}

ResultListLines ConvertResultList(QByteArrayView xml) {
    ResultListReader reader;
    return reader.convert(xml);
}
