// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/IofResultList.h"
#include "results/ReadStability.h"
#include "results/ResultsLoader.h"
#include "support/TestFiles.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/QtPrinting.h"

using namespace Qt::StringLiterals;

// Result lists as timing programs export them, written here from the public schema, and the
// board's lines they become.

namespace {

// The raw string opens directly with the XML declaration, because XML allows nothing but a byte
// order mark before it. Anything a test wants at the front of the list therefore goes into the
// body, after the ResultList start tag.
const QByteArray Iof3Head = R"(<?xml version="1.0" encoding="UTF-8"?>
<ResultList xmlns="http://www.orienteering.org/datastandard/3.0" iofVersion="3.0" status="Complete">
)";
const QByteArray Tail = "</ResultList>\n";

QByteArray Iof3(const QByteArray& body) {
    return Iof3Head + body + Tail;
}

// A person's result in 3.0: everything but the id optional.
QByteArray Person(const char* id, const char* family, const char* given, const char* club,
                  const QByteArray& result) {
    // All texts are pasted in without escaping. A caller can thus pass character references such
    // as &#9; on purpose, but must not pass a bare & or < by accident.
    QByteArray xml = "<PersonResult><Person>";
    // An empty string leaves the element out altogether, so a test can tell a missing id from an
    // odd one: "" writes no Id, while "0" writes one.
    if (*id)
        xml += "<Id>" + QByteArray(id) + "</Id>";
    xml += "<Name><Family>" + QByteArray(family) + "</Family><Given>" + QByteArray(given) +
           "</Given></Name></Person>";
    if (*club)
        xml += "<Organisation><Name>" + QByteArray(club) + "</Name></Organisation>";
    return xml + result + "</PersonResult>\n";
}

// Empty arguments leave their elements out, status included. Finish is a clock time such as
// 12:45:10; date and zone are the same for every caller, so finishes order by clock alone. Extra
// is raw XML placed between Time and Status, which lets a case add a TimeBehind or splits.
QByteArray Result(const char* status, const char* time = "", const char* finish = "",
                  const char* bib = "", const char* extra = "") {
    QByteArray xml = "<Result>";
    if (*bib)
        xml += "<BibNumber>" + QByteArray(bib) + "</BibNumber>";
    if (*finish)
        xml += "<FinishTime>2026-02-14T" + QByteArray(finish) + "+03:00</FinishTime>";
    if (*time)
        xml += "<Time>" + QByteArray(time) + "</Time>";
    xml += extra;
    if (*status)
        xml += "<Status>" + QByteArray(status) + "</Status>";
    return xml + "</Result>";
}

// Results may be empty, which gives a class without competitors; the first list case uses that to
// show that such a class still gets its group line.
QByteArray Class(const char* name, const QByteArray& results) {
    return "<ClassResult><Class><Name>" + QByteArray(name) + "</Name></Class>\n" + results +
           "</ClassResult>\n";
}

struct Conversion {
    QStringList groups;
    // Settings lines are kept whole, prefix included, while groups are cut down to the text after
    // "0" and the tab.
    QStringList settings;
    QStringList results;
};

// Sorts the converted bytes by how each line begins. Order within each of the three lists is that
// of the output, so comparing a list also checks the order of its lines.
Conversion Lines(const ResultListLines& converted) {
    Conversion lines;
    for (const QString& line : QString::fromUtf8(converted.lines).split(u'\n')) {
        // This test has to come before the next one: a settings line also begins with "0" and a
        // tab and would otherwise be counted as a group.
        if (line.startsWith(u"0\tSettings\t"))
            lines.settings.append(line);
        else if (line.startsWith(u"0\t"))
            lines.groups.append(line.mid(2));
        else if (!line.isEmpty())
            lines.results.append(line);
    }
    return lines;
}

// One list that must convert. The name becomes part of the test's name, so it has to be unique in
// the table and hold only letters, digits and underscores.
struct ListCase {
    const char* name;
    QByteArray xml;
    QStringList results; // the result lines, in the order of the board's lines
    // Left empty, the groups are not compared at all; it does not mean that none are expected.
    QStringList groups = {};
};

// GoogleTest finds this by argument type, so it must stay in the namespace of ListCase. A failing
// case then prints its name instead of its whole XML.
void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.name;
}

class ResultListLinesTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(ResultListLinesTest, becomeTheBoardsLines) {
    const ResultListLines converted = ConvertResultList(GetParam().xml);
    // Stops here when the list did not convert, since the comparisons below would only bury the
    // reason under missing lines.
    ASSERT_EQ(converted.outcome, ResultListOutcome::Converted) << qPrintable(converted.reason);
    const Conversion lines = Lines(converted);
    // The order counts as well. In the first case id:7 has no finish time and leads, the others
    // follow by finish from 12:30 to 13:30, and the ten people give eight lines because
    // DidNotStart and Active make none.
    EXPECT_EQ(lines.results, GetParam().results);
    if (!GetParam().groups.isEmpty()) {
        EXPECT_EQ(lines.groups, GetParam().groups);
    }
    // Read back as the board splits them, every line's fields are those written.
    ResultsLoader loader;
    const LoadReport report = loader.loadBytes(converted.lines, 0);
    // A tab or line break that slipped through from a name or club would shift the fields or add a
    // line. Only the count is compared here; the texts were checked above.
    EXPECT_EQ(report.resultLineCount, GetParam().results.size());
}

const ListCase ListCases[] = {
    {"individualStatusesTiesAndTheLatestFinisherLast",
     Iof3(Class("М21",
                Person("1", "Иванов", "Иван", "Метелица", Result("OK", "2710", "12:45:10", "11")) +
                    Person("2", "Петров", "Пётр", "Вьюга", Result("OK", "2700", "12:46:00", "12")) +
                    Person("3", "Сидоров", "Сидор", "Бор", Result("OK", "2710", "12:40:00")) +
                    Person("4", "Кузнецов", "Козьма", "",
                           Result("MissingPunch", "2500", "12:41:00")) +
                    Person("5", "Смирнов", "Семён", "", Result("DidNotStart")) +
                    Person("6", "Попов", "Павел", "", Result("Active")) +
                    Person("7", "Волков", "Влад", "", Result("DidNotFinish")) +
                    Person("8", "Зайцев", "Захар", "", Result("NotCompeting", "2600", "12:50:00")) +
                    Person("9", "Лисин", "Лев", "", Result("Disqualified", "2400", "12:30:00")) +
                    Person("10", "Орлов", "Олег", "", Result("OverTime", "9999", "13:30:00"))) +
          Class("Ж21", "")),
     {u"М21/id:7\tМ21\t00000005\t0\tВолков Влад\t\tн/финиш\t\t"_s,
      u"М21/id:9\tМ21\t00000007\t0\tЛисин Лев\t\tдискв.\t\t"_s,
      u"М21/id:3\tМ21\t00000003\t2\tСидоров Сидор\tБор\t45:10\t+0:10\t"_s,
      u"М21/id:4\tМ21\t00000004\t0\tКузнецов Козьма\t\tп.п.\t\t"_s,
      u"М21/id:1\tМ21\t00000002\t2\tИванов Иван\tМетелица\t45:10\t+0:10\t11"_s,
      u"М21/id:2\tМ21\t00000001\t1\tПетров Пётр\tВьюга\t45:00\t+0:00\t12"_s,
      u"М21/id:8\tМ21\t00000006\t0\tЗайцев Захар\t\tвне конк.\t\t"_s,
      u"М21/id:10\tМ21\t00000008\t0\tОрлов Олег\t\tпревыш. КВ\t\t"_s},
     {u"М21"_s, u"Ж21"_s}},
    {"timesOverAnHourWithTenthsAndTheListsOwnTimeBehind",
     Iof3(Class("Open",
                Person("1", "A", "B", "", Result("OK", "3723.4", "13:00:00")) +
                    Person("2", "C", "D", "",
                           Result("OK", "3600", "12:59:00", "", "<TimeBehind>0</TimeBehind>")) +
                    Person("3", "E", "F", "",
                           Result("OK", "3661", "13:01:00", "", "<TimeBehind>61</TimeBehind>")))),
     {u"Open/id:2\tOpen\t00000001\t1\tC D\t\t1:00:00\t+0:00\t"_s,
      u"Open/id:1\tOpen\t00000003\t3\tA B\t\t1:02:03.4\t+2:03.4\t"_s,
      u"Open/id:3\tOpen\t00000002\t2\tE F\t\t1:01:01\t+1:01\t"_s}},
    // Behind with a tenth where it is counted from times with tenths, the leader's too; the
    // list's own whole seconds as the list gives them, though the times differ by 16:52.7.
    {"behindWrittenAsTheTimeOrTheListHasIt",
     Iof3(Class("М21",
                Person("1", "A", "B", "", Result("OK", "2710.3", "12:00:00")) +
                    Person("2", "C", "D", "",
                           Result("OK", "3723", "12:10:00", "", "<TimeBehind>1012</TimeBehind>")) +
                    Person("3", "E", "F", "", Result("OK", "2800.5", "12:20:00")))),
     {u"М21/id:1\tМ21\t00000001\t1\tA B\t\t45:10.3\t+0:00.0\t"_s,
      u"М21/id:2\tМ21\t00000003\t3\tC D\t\t1:02:03\t+16:52\t"_s,
      u"М21/id:3\tМ21\t00000002\t2\tE F\t\t46:40.5\t+1:30.2\t"_s}},
    {"keysFromTheIdElseTheBibElseWhereItStands",
     Iof3(Class("М21", Person("", "Без", "Номера", "", Result("OK", "100", "12:00:01")) +
                           Person("", "С", "Номером", "", Result("OK", "200", "12:00:02", "77")) +
                           Person("0", "Ноль", "Ид", "", Result("OK", "300", "12:00:03")))),
     {u"М21/entry:1\tМ21\t00000001\t1\tБез Номера\t\t1:40\t+0:00\t"_s,
      u"М21/bib:77\tМ21\t00000002\t2\tС Номером\t\t3:20\t+1:40\t77"_s,
      u"М21/id:0\tМ21\t00000003\t3\tНоль Ид\t\t5:00\t+3:20\t"_s}},
    {"theLatestRaceOfSeveral",
     Iof3(Class("М21",
                "<PersonResult><Person><Id>1</Id><Name><Family>Два</Family><Given>Забега</Given>"
                "</Name></Person>"
                "<Result raceNumber=\"1\"><Time>100</Time><Status>OK</Status></Result>"
                "<Result raceNumber=\"2\"><FinishTime>2026-02-15T12:00:00Z</FinishTime>"
                "<Time>200</Time><Status>OK</Status></Result></PersonResult>"
                "<PersonResult><Person><Id>2</Id><Name><Family>Один</Family><Given>Забег</Given>"
                "</Name></Person>"
                "<Result raceNumber=\"1\"><Time>90</Time><Status>OK</Status></Result>"
                "</PersonResult>")),
     {u"М21/id:1\tМ21\t00000001\t1\tДва Забега\t\t3:20\t+0:00\t"_s}},
    {"anOverallResultWhenItIsTheOnlyOne",
     Iof3(Class("М21", Person("1", "Итог", "Дня", "",
                              "<Result><OverallResult><Time>500</Time><TimeBehind>0</TimeBehind>"
                              "<Status>OK</Status></OverallResult></Result>"))),
     {u"М21/id:1\tМ21\t00000001\t1\tИтог Дня\t\t8:20\t+0:00\t"_s}},
    {"aRelayTeamByItsLastLegAndARunningTeamNotYet",
     Iof3(R"(<ClassResult><Class><Name>Эстафета</Name></Class>
<TeamResult><EntryId>T1</EntryId><Name>Метелица 1</Name><Organisation><Name>Метелица</Name></Organisation><BibNumber>1</BibNumber>
 <TeamMemberResult><Person><Name><Family>Первый</Family><Given>А</Given></Name></Person>
  <Result><Leg>1</Leg><FinishTime>2026-02-14T10:30:00Z</FinishTime><Time>1800</Time><Status>OK</Status>
   <OverallResult><Time>1800</Time><Status>OK</Status></OverallResult></Result></TeamMemberResult>
 <TeamMemberResult><Person><Name><Family>Второй</Family><Given>Б</Given></Name></Person>
  <Result><Leg>2</Leg><FinishTime>2026-02-14T11:00:00Z</FinishTime><Time>1805</Time><Status>OK</Status>
   <OverallResult><Time>3605</Time><TimeBehind>5</TimeBehind><Status>OK</Status></OverallResult></Result></TeamMemberResult>
</TeamResult>
<TeamResult><EntryId>T2</EntryId><Name>Вьюга</Name>
 <TeamMemberResult><Person><Name><Family>Третий</Family><Given>В</Given></Name></Person>
  <Result><Leg>1</Leg><FinishTime>2026-02-14T10:31:00Z</FinishTime><Time>1860</Time><Status>OK</Status>
   <OverallResult><Time>1860</Time><Status>OK</Status></OverallResult></Result></TeamMemberResult>
</TeamResult>
<TeamResult><EntryId>T3</EntryId><Name>Бор</Name>
 <TeamMemberResult><Person><Name><Family>Четвёртый</Family><Given>Г</Given></Name></Person>
  <Result><Leg>1</Leg><FinishTime>2026-02-14T10:35:00Z</FinishTime><Time>2100</Time><Status>MissingPunch</Status>
   <OverallResult><Status>MissingPunch</Status></OverallResult></Result></TeamMemberResult>
 <TeamMemberResult><Person><Name><Family>Пятый</Family><Given>Д</Given></Name></Person>
  <Result><Leg>2</Leg><FinishTime>2026-02-14T10:58:00Z</FinishTime><Time>1500</Time><Status>OK</Status></Result></TeamMemberResult>
</TeamResult>
</ClassResult>
)"),
     {u"Эстафета/team:T3\tЭстафета\t00000002\t0\tБор\t\tп.п.\t\t\t\tЧетвёртый Г п.п.\t"
      u"Пятый Д 25:00"_s,
      u"Эстафета/team:T1\tЭстафета\t00000001\t1\tМетелица 1\tМетелица\t1:00:05\t+0:05\t1\t\t"
      u"Первый А 30:00\tВторой Б 30:05"_s}},
    {"aByteOrderMarkAndExtensionsInAnotherNamespace",
     "\xEF\xBB\xBF" +
         Iof3(Class("М21", "<PersonResult xmlns:x=\"urn:example:timing\"><Person><Id>1</Id>"
                           "<Name><Family>Настоящая</Family><Given>Фамилия</Given></Name>"
                           "<x:Name>Чужое имя</x:Name></Person>"
                           "<Extensions><x:Name>ещё одно</x:Name></Extensions>"
                           "<Result><Time>60</Time><Status>OK</Status><x:Status>Bad</x:Status>"
                           "</Result></PersonResult>")),
     {u"М21/id:1\tМ21\t00000001\t1\tНастоящая Фамилия\t\t1:00\t+0:00\t"_s}},
    {"fieldsTheBoardWouldSplitOrQuote",
     Iof3(Class("М21", Person("1", "&quot;Кавычка&quot;", "&#9;Таб", "Клуб&#10;в две строки",
                              Result("OK", "60")))),
     {u"М21/id:1\tМ21\t00000001\t1\t\"\"\"Кавычка\"\" Таб\"\tКлуб в две строки\t1:00\t+0:00\t"_s}},
    {"version2WithItsDoctypeAndClockTimes",
     R"(<?xml version="1.0" encoding="UTF-8" ?>
<!DOCTYPE ResultList SYSTEM "IOFdata.dtd">
<ResultList>
<IOFVersion version="2.0.3" />
<ClassResult><ClassShortName>H21</ClassShortName>
<PersonResult><Person sex="M"><PersonName><Family>Old</Family><Given sequence="1">Style</Given></PersonName><PersonId>55</PersonId></Person>
<Club><ShortName>OK Nord</ShortName><Name>Orienteering Club North</Name></Club>
<Result><BibNumber>7</BibNumber><FinishTime><Date>2026-02-14</Date><Clock>11:00:00</Clock></FinishTime><Time timeFormat="HH:MM:SS">00:45:10</Time><CompetitorStatus value="OK" /></Result></PersonResult>
<PersonResult><Person sex="M"><PersonName><Family>Mis</Family><Given sequence="1">Punch</Given></PersonName><PersonId>56</PersonId></Person>
<Result><FinishTime><Clock>10:50:00</Clock></FinishTime><Time>44:00</Time><CompetitorStatus value="MisPunch" /></Result></PersonResult>
</ClassResult>
</ResultList>
)",
     {u"H21/id:56\tH21\t00000002\t0\tMis Punch\t\tп.п.\t\t"_s,
      u"H21/id:55\tH21\t00000001\t1\tOld Style\tOK Nord\t45:10\t+0:00\t7"_s},
     {u"H21"_s}},
};

// The lambda replaces GoogleTest's numbered suffixes with the case names, so one case can be run
// by name and adding another does not rename the rest.
INSTANTIATE_TEST_SUITE_P(Lists, ResultListLinesTest, ::testing::ValuesIn(ListCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ResultListLines, giveTheGridAFirstLookOfItsOwn) {
    const Conversion lines = Lines(ConvertResultList(
        Iof3(Class("М21", Person("1", "Очень-Длинная-Фамилия", "Участника Соревнований", "К",
                                 Result("OK", "60"))))));
    // The name, club, result and time behind shown, the bib kept but not shown; results right.
    EXPECT_EQ(
        lines.settings,
        QStringList(
            {u"0\tSettings\t1\tда\t44\tслева\tнет"_s, u"0\tSettings\t2\tда\t12\tслева\tнет"_s,
             u"0\tSettings\t3\tда\t7\tсправа\tнет"_s, u"0\tSettings\t4\tда\t8\tсправа\tнет"_s,
             u"0\tSettings\t5\tнет\t4\tсправа\tнет"_s, u"0\tSettings\t6\tнет\t5\tсправа\tнет"_s}));
}

// Names in the legacy encodings that timing programs still declare come out right.
TEST(ResultListLines, readTheEncodingTheListDeclares) {
    for (const char* encoding : {"windows-1251", "ISO-8859-1", "UTF-16"}) {
        const QString family =
            QString::fromLatin1(encoding) == u"ISO-8859-1"_s ? u"Müller"_s : u"Щукин"_s;
        const QString text =
            u"<?xml version=\"1.0\" encoding=\"%1\"?><ResultList><ClassResult>"
            "<Class><Name>M21</Name></Class><PersonResult><Person><Id>1</Id><Name><Family>%2"
            "</Family><Given>X</Given></Name></Person><Result><Time>60</Time><Status>OK</Status>"
            "</Result></PersonResult></ClassResult></ResultList>"_s.arg(QLatin1String(encoding),
                                                                        family);
        // The legacy code page's bytes as a timing program writes them, made here without the
        // toolkit, whose converters lack it where it is built without ICU (Windows).
        QByteArray bytes;
        if (QString::fromLatin1(encoding) == u"windows-1251"_s) {
            const qsizetype at = text.indexOf(family);
            bytes = text.first(at).toLatin1() + "\xD9\xF3\xEA\xE8\xED" +
                    text.sliced(at + family.size()).toLatin1();
        } else {
            QStringEncoder encode(encoding, QStringConverter::Flag::WriteBom);
            ASSERT_TRUE(encode.isValid()) << encoding;
            bytes = encode(text);
        }
        ASSERT_TRUE(LooksLikeResultList(bytes)) << encoding;
        const ResultListLines converted = ConvertResultList(bytes);
        ASSERT_EQ(converted.outcome, ResultListOutcome::Converted) << encoding;
        EXPECT_EQ(Lines(converted).results,
                  QStringList({u"M21/id:1\tM21\t00000001\t1\t%1 X\t\t1:00\t+0:00\t"_s.arg(family)}))
            << encoding;
    }
}

// A head is open while it could still grow into a list: "<Result" may become "<ResultList", but
// "<Resulx" cannot. Empty and blank input is open too, since white space may come before the root.
// Once the answer is yes, or text such as a group line comes first, nothing further can change it.
TEST(ResultListLines, areToldByTheirContentNotTheirName) {
    // `open`: more bytes after these could still change the answer.
    struct Case {
        // A case with a zero byte inside needs its length given, as the UTF-16 one does; built
        // from a plain literal, the array would end at that zero.
        QByteArray bytes;
        bool list;
        bool open;
    } cases[] = {
        {"<?xml version=\"1.0\"?><ResultList/>", true, false},
        {"\xEF\xBB\xBF  \r\n\t<ResultList>", true, false},
        {"<ResultList xmlns=\"x\">", true, false},
        {"0\tМ21\n<?xml version=\"1.0\"?>", false, false},
        {"101\tМ21\t00:45:10\t1\t<?xml", false, false},
        {"<html>", false, false},
        {"", false, true},
        {"\n\r\n  \t", false, true},
        {"\xEF\xBB", false, true},
        {"\xEF\xBB\xBF \n<?x", false, true},
        {"<Result", false, true},
        {"<Resulx", false, false},
        {QByteArray("\xFF\xFE<\0", 4), false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LooksLikeResultList(c.bytes), c.list) << c.bytes.constData();
        EXPECT_EQ(ResultListHeadOpen(c.bytes), c.open) << c.bytes.constData();
    }
}

// One list that must give no lines. The outcome tells a list that a later read may find complete
// (Unfinished) from one that is turned down for what it says (Refused).
struct HostileList {
    const char* name;
    QByteArray xml;
    ResultListOutcome outcome;
    // A part of the reason is enough, so its wording can change as long as it still names the
    // cause, such as XML, DTD or the root element found.
    QString reasonHolds;
};

void PrintTo(const HostileList& c, std::ostream* os) {
    *os << c.name;
}

class HostileResultList : public ::testing::TestWithParam<HostileList> {};

TEST_P(HostileResultList, isHeldOrRefusedWithAReason) {
    const ResultListLines converted = ConvertResultList(GetParam().xml);
    EXPECT_EQ(converted.outcome, GetParam().outcome);
    EXPECT_TRUE(converted.lines.isEmpty());
    EXPECT_TRUE(converted.reason.contains(GetParam().reasonHolds)) << qPrintable(converted.reason);
    // The parser's reason in the operator's language, the line it stopped at kept.
    if (converted.outcome == ResultListOutcome::Unfinished) {
        static const QRegularExpression russian(u"^XML с ошибкой в строке \\d+: [^A-Za-z]+$"_s);
        EXPECT_TRUE(russian.match(converted.reason).hasMatch()) << qPrintable(converted.reason);
    }
}

// Markup nested or declared past any list's, of a few kilobytes: refused before it is parsed.
QByteArray Nested(int levels, const char* open, const char* close) {
    QByteArray xml = Iof3Head;
    for (int i = 0; i < levels; ++i)
        xml += QByteArray(open).replace("%", QByteArray::number(i));
    for (int i = levels - 1; i >= 0; --i)
        xml += QByteArray(close).replace("%", QByteArray::number(i));
    return xml + Tail;
}

QByteArray ManyAttributes(int count) {
    QByteArray root = "<?xml version=\"1.0\"?><ResultList";
    for (int i = 0; i < count; ++i)
        root += " a" + QByteArray::number(i) + "=\"" + QByteArray::number(i) + "\"";
    return root + ">" + Class("М21", "") + Tail;
}

// Globals in one file are initialised from top to bottom, so this must stay below Iof3Head and
// Tail, which it is built from, and above HostileLists, which cuts it up.
const QByteArray WholeList =
    Iof3(Class("М21", Person("1", "Иванов", "Иван", "", Result("OK", "60"))));

const HostileList HostileLists[] = {
    {"notWellFormed", Iof3(Class("М21", "<PersonResult><Person></PersonResult>")),
     ResultListOutcome::Unfinished, u"XML"_s},
    {"cutShortMidElement", WholeList.first(WholeList.size() - 40), ResultListOutcome::Unfinished,
     u"XML"_s},
    {"onlyItsDeclaration", "<?xml version=\"1.0\"?>\n", ResultListOutcome::Unfinished, u"XML"_s},
    {"anOlderLongerListLeftBehindARewriteInPlace", WholeList + "t>\n</ResultList>\n",
     ResultListOutcome::Unfinished, u"XML"_s},
    {"billionLaughs",
     R"(<?xml version="1.0"?><!DOCTYPE ResultList [<!ENTITY a "aaaaaaaaaa">
<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">
<!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;"><!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;">]>
<ResultList><ClassResult><Class><Name>&e;&e;&e;&e;&e;&e;&e;&e;</Name></Class></ClassResult></ResultList>)",
     ResultListOutcome::Refused, u"DTD"_s},
    {"anExternalEntity",
     R"(<?xml version="1.0"?><!DOCTYPE ResultList [<!ENTITY x SYSTEM "file:///etc/passwd">]>
<ResultList><ClassResult><Class><Name>&x;</Name></Class></ClassResult></ResultList>)",
     ResultListOutcome::Refused, u"DTD"_s},
    {"aListOfChangesOnly",
     "<?xml version=\"1.0\"?><ResultList xmlns=\"http://www.orienteering.org/datastandard/3.0\" "
     "status=\"Delta\"></ResultList>",
     ResultListOutcome::Refused, u"Delta"_s},
    {"anotherKindOfList", "<?xml version=\"1.0\"?><EntryList></EntryList>",
     ResultListOutcome::Refused, u"EntryList"_s},
    {"elementsNestedPastAnyList", Nested(300, "<E>", "</E>"), ResultListOutcome::Refused,
     u"вложены глубже 256"_s},
    {"eachLevelDeclaringAPrefix", Nested(100, "<p%:E xmlns:p%=\"urn:x%\">", "</p%:E>"),
     ResultListOutcome::Refused, u"больше 32 пространств имён"_s},
    {"manyAttributesOnTheRoot", ManyAttributes(1000), ResultListOutcome::Refused,
     u"больше 64 атрибутов"_s},
    {"aMalformedTagAroundAClass",
     Iof3Head + "<Event x=\"1\"" + Class("М21", "") + "></Event>" + Tail,
     ResultListOutcome::Unfinished, u"XML"_s},
};

INSTANTIATE_TEST_SUITE_P(Lists, HostileResultList, ::testing::ValuesIn(HostileLists),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ResultListLines, cutAHugeTextToWhatABoardCanShow) {
    const QByteArray huge(5 * 1024 * 1024, 'W');
    const ResultListLines converted = ConvertResultList(
        Iof3(Class("М21", Person("1", huge.constData(), "", "", Result("OK", "60")))));
    ASSERT_EQ(converted.outcome, ResultListOutcome::Converted);
    // With no result line, value(0) gives an empty string and the split a single field, so the
    // check below fails cleanly instead of fields[4] reading past the end. Field 4 is the name,
    // after key, group, time and a flag.
    const QStringList fields = Lines(converted).results.value(0).split(u'\t');
    ASSERT_GT(fields.size(), 4);
    EXPECT_EQ(fields[4], QString(200, u'W'));
}

// A big event's list, splits and all, is read whole: it fits under the cap of its kind.
TEST(ResultListLines, takeTwentyThousandCompetitorsWithSplits) {
    QByteArray body;
    // Each competitor takes roughly 1.1 kB with twelve splits, about 22 MB in all, so one
    // reservation spares the repeated copying of a growing buffer.
    body.reserve(30 * 1024 * 1024);
    for (int c = 0; c < 20; ++c) {
        body += "<ClassResult><Class><Name>C" + QByteArray::number(c) + "</Name></Class>\n";
        for (int p = 0; p < 1000; ++p) {
            // Numbers run on across the classes, so id, given name and bib are unique in the whole
            // list: class 3, person 7 gives 3007.
            const QByteArray n = QByteArray::number(c * 1000 + p);
            QByteArray splits;
            for (int s = 1; s <= 12; ++s)
                splits += "<SplitTime><ControlCode>" + QByteArray::number(30 + s) +
                          "</ControlCode><Time>" + QByteArray::number(s * 60 + p) +
                          "</Time></SplitTime>\n";
            // The temporary arrays behind these constData() pointers live until the end of the
            // full statement, by which time Result and Person have copied the text.
            body += Person(n.constData(), "Family", n.constData(), "Club",
                           Result("OK", QByteArray::number(1000 + p).constData(), "12:00:00",
                                  n.constData(), splits.constData()));
        }
        body += "</ClassResult>\n";
    }
    const QByteArray xml = Iof3(body);
    // Checked first, so that a test list grown past the cap shows up as such and not as a fault in
    // the conversion.
    ASSERT_LT(xml.size(), MaxResultListBytes);
    const ResultListLines converted = ConvertResultList(xml);
    ASSERT_EQ(converted.outcome, ResultListOutcome::Converted) << qPrintable(converted.reason);
    EXPECT_EQ(Lines(converted).results.size(), 20000);
}

// Classes are found apart by their tags only where the whole parse would take the same ones:
// children of the root, in its namespace, by any prefix.
struct FoundClasses {
    const char* name;
    QByteArray xml;
    QStringList groups;
};

void PrintTo(const FoundClasses& c, std::ostream* os) {
    *os << c.name;
}

class ClassFinding : public ::testing::TestWithParam<FoundClasses> {};

TEST_P(ClassFinding, takesTheClassesOfTheRootAlone) {
    const ResultListLines converted = ConvertResultList(GetParam().xml);
    ASSERT_EQ(converted.outcome, ResultListOutcome::Converted) << qPrintable(converted.reason);
    EXPECT_EQ(Lines(converted).groups, GetParam().groups);
}

const QByteArray TwoNamesOfOneNamespace =
    "<?xml version=\"1.0\"?>\n<ResultList xmlns=\"http://www.orienteering.org/datastandard/3.0\" "
    "xmlns:i=\"http://www.orienteering.org/datastandard/3.0\" status=\"Complete\">\n";

const FoundClasses FoundClassCases[] = {
    {"notOneInsideExtensions",
     Iof3(Class("М21", Person("1", "И", "И", "", Result("OK", "60"))) + "<Extensions>" +
          Class("Фантом", Person("2", "Ф", "Ф", "", Result("OK", "50"))) + "</Extensions>"),
     {u"М21"_s}},
    {"notOneOfAnotherNamespace",
     Iof3(Class("М21", "") +
          "<ClassResult xmlns=\"urn:other\"><Class><Name>Чужой</Name></Class></ClassResult>\n" +
          "<x:ClassResult xmlns:x=\"urn:other\"><x:Class><x:Name>Чужой</x:Name></x:Class>"
          "</x:ClassResult>\n"),
     {u"М21"_s}},
    {"oneWrittenWithAnotherPrefix",
     TwoNamesOfOneNamespace + Class("Первый", "") +
         "<i:ClassResult><i:Class><i:Name>Второй</i:Name></i:Class></i:ClassResult>\n" +
         Class("Третий", "") + Tail,
     {u"Первый"_s, u"Второй"_s, u"Третий"_s}},
    {"notOneInAComment",
     Iof3(Class("М21", "") + "<!-- " + Class("Фантом", "") + " -->\n"),
     {u"М21"_s}},
    {"notOneDeeperWhileAnotherPrefixStandsAtTheTop",
     TwoNamesOfOneNamespace + "<Extensions>" + Class("Фантом", "") + "</Extensions>\n" +
         "<i:ClassResult><i:Class><i:Name>Второй</i:Name></i:Class></i:ClassResult>\n" + Tail,
     {u"Второй"_s}},
    {"oneNamedAfterTheTag",
     Iof3(Class("ClassResult", "") + Class("М21", "")),
     {u"ClassResult"_s, u"М21"_s}},
    {"aSystemAddressWithABracket",
     "<?xml version=\"1.0\"?>\n<!DOCTYPE ResultList SYSTEM "
     "\"http://example.org/iof[2]/IOFdata.dtd\">\n"
     "<ResultList>" +
         Class("H21", "") + "</ResultList>\n",
     {u"H21"_s}},
};

INSTANTIATE_TEST_SUITE_P(Lists, ClassFinding, ::testing::ValuesIn(FoundClassCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Whatever the bytes, the classes found apart give what the whole list parsed at once gives:
// its state, its lines and its reason.
TEST(ClassPaths, giveWhatTheWholeParseGives) {
    QList<QByteArray> inputs;
    for (const FoundClasses& c : FoundClassCases)
        inputs.append(c.xml);
    for (const HostileList& c : HostileLists)
        inputs.append(c.xml);
    for (const ListCase& c : ListCases)
        inputs.append(c.xml);
    for (const QByteArray& xml : inputs) {
        const ResultListLines byClass = ConvertResultList(xml);
        const ResultListLines whole = ParseWholeResultList(xml);
        EXPECT_EQ(byClass.outcome, whole.outcome) << xml.left(300).constData();
        EXPECT_EQ(byClass.lines, whole.lines) << xml.left(300).constData();
        EXPECT_EQ(byClass.reason, whole.reason) << xml.left(300).constData();
    }
}

// libxml2 reads the lists it takes as the toolkit's reader reads them, and leaves it the rest:
// what markup gives the same text, what only the toolkit's reader decides on.
struct ParsedBoth {
    const char* name;
    QByteArray xml;
    bool byLibxml;
};

const QByteArray Iof2Head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<!DOCTYPE ResultList SYSTEM \"IOFdata.dtd\">\n<ResultList>";

QByteArray Competitor(const QByteArray& name, const QByteArray& result) {
    return "<PersonResult><Person><Name><Family>" + name + "</Family></Name></Person>" + result +
           "</PersonResult>";
}

// Competitors whose splits, skipped by the reader, run across the blocks the parser is given.
QByteArray ManyWithSplits(int count) {
    QByteArray results;
    for (int p = 0; p < count; ++p) {
        QByteArray splits;
        for (int s = 1; s <= 20; ++s)
            splits += "<SplitTime><ControlCode>" + QByteArray::number(30 + s) +
                      "</ControlCode><Time>" + QByteArray::number(s * 7 + p) +
                      "</Time></SplitTime>";
        results += Competitor("Ф" + QByteArray::number(p),
                              Result("OK", QByteArray::number(900 + p % 97).constData(), "12:00:00",
                                     "", splits.constData()));
    }
    return results;
}

const ParsedBoth ParsedBothCases[] = {
    {"referencesAndCdataInText",
     Iof3(Class("М&amp;Ж&#x21;",
                Competitor("<![CDATA[О'Нил & <сын>]]>&#1071;", Result("OK", "6&#48;")))),
     true},
    {"aFinishTimeInPiecesAroundAComment",
     Iof3(Class("М21", Competitor("А", "<Result><FinishTime>2026-02-14T12:<!-- -->00:<![CDATA[0"
                                       "5]]>+03:00</FinishTime><Time>60</Time><Status>OK</Status>"
                                       "</Result>"))),
     true},
    {"ampersandsAndBreaksInValues",
     Iof2Head + "<ClassResult><ClassShortName>Д</ClassShortName><PersonResult><Person><PersonName>"
                "<Family>Б</Family></PersonName></Person><Result><Time>1:00</Time>"
                "<CompetitorStatus value=\"&amp;&#38;amp;\t\r\nX\"/></Result></PersonResult>"
                "<PersonResult><Person><PersonName><Family>В</Family></PersonName></Person>"
                "<Result raceNumber=\" 2\"><Time>2:00</Time><CompetitorStatus value=\"OK\"/>"
                "</Result></PersonResult></ClassResult></ResultList>",
     true},
    {"crlfLinesAndAByteOrderMark",
     "\xEF\xBB\xBF" +
         Iof3(Class("М21\r\nЖ21", Competitor("А\r\nБ", Result("OK", "60")))).replace("\n", "\r\n"),
     true},
    {"aPrefixedRootAndAttributesOfAnotherNamespace",
     "<i:ResultList xmlns:i=\"http://www.orienteering.org/datastandard/3.0\" xmlns:x=\"urn:x\" "
     "x:status=\"Delta\"><i:ClassResult><i:Class x:resultListMode=\"Unordered\"><i:Name>М"
     "</i:Name></i:Class><i:PersonResult><i:Person><i:Name><i:Family>А</i:Family></i:Name>"
     "</i:Person><i:Result><i:Time>60</i:Time><i:Status>OK</i:Status></i:Result>"
     "</i:PersonResult></i:ClassResult></i:ResultList>",
     true},
    {"splitsAcrossTheParsersBlocks",
     Iof3(Class("М21", ManyWithSplits(300)) + Class("Ж21", ManyWithSplits(200))), true},
    {"anEmptyInternalSubset",
     "<?xml version=\"1.0\"?><!DOCTYPE ResultList []>" + WholeList.sliced(22), false},
    {"anEntityNoneDeclaresAfterAnExternalDtd",
     Iof2Head + "<ClassResult><ClassShortName>&x;</ClassShortName></ClassResult></ResultList>",
     false},
    {"aRelativeNamespace", "<ResultList xmlns=\"iof\">" + Class("М21", "") + Tail, false},
    {"xmlOneOne", "<?xml version=\"1.1\"?><ResultList>" + Class("М21", "") + Tail, false},
    {"aLegacyEncoding",
     "<?xml version=\"1.0\" encoding=\"windows-1251\"?><ResultList>" + Class("M21", "") + Tail,
     false},
    {"bytesThatAreNoUtf8", Iof3(Class("\xC0\xAF\xED\xA0\x80", "")), false},
    {"anUndeclaredPrefix", Iof3(Class("М21", "<y:PersonResult/>")), false},
};

void PrintTo(const ParsedBoth& c, std::ostream* os) {
    *os << c.name;
}

class ListParsers : public ::testing::TestWithParam<ParsedBoth> {};

TEST_P(ListParsers, libxmlReadsAsTheToolkitsReaderReads) {
    EXPECT_EQ(LibxmlTakesResultList(GetParam().xml), GetParam().byLibxml);
    const ResultListLines read = ParseWholeResultList(GetParam().xml);
    const ResultListLines byToolkit = ParseWholeResultListByToolkit(GetParam().xml);
    EXPECT_EQ(read.outcome, byToolkit.outcome);
    EXPECT_EQ(read.lines, byToolkit.lines);
    EXPECT_EQ(read.reason, byToolkit.reason);
    EXPECT_EQ(ConvertResultList(GetParam().xml).lines, byToolkit.lines);
}

INSTANTIATE_TEST_SUITE_P(Lists, ListParsers, ::testing::ValuesIn(ParsedBothCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every list of the other tables too; the ordinary ones libxml2 reads itself.
TEST(ListParsers, agreeOnEveryListOfTheOtherTables) {
    for (const ListCase& c : ListCases) {
        EXPECT_TRUE(LibxmlTakesResultList(c.xml)) << c.name;
        EXPECT_EQ(ParseWholeResultList(c.xml).lines, ParseWholeResultListByToolkit(c.xml).lines)
            << c.name;
    }
    for (const HostileList& c : HostileLists) {
        EXPECT_FALSE(LibxmlTakesResultList(c.xml)) << c.name;
        const ResultListLines read = ParseWholeResultList(c.xml);
        const ResultListLines byToolkit = ParseWholeResultListByToolkit(c.xml);
        EXPECT_EQ(read.outcome, byToolkit.outcome) << c.name;
        EXPECT_EQ(read.reason, byToolkit.reason) << c.name;
    }
}

// A poll reads the list again and again, taking unchanged classes from the last read: every
// read must give what a reading of that list alone gives, whatever came before it.
TEST(ResultListReader, givesWhatAFreshReadGivesAfterAnyHistory) {
    const QByteArray a = Class("A", Person("1", "A", "a", "", Result("OK", "60", "12:00:00")));
    const QByteArray b = Class("B", Person("2", "B", "b", "", Result("OK", "70", "12:01:00")));
    // The new finisher is faster, 65 against 70, so the line already there changes as well: B b
    // goes from +0:00 to +0:05. Adding a line to the remembered ones would not be enough.
    const QByteArray b2 = Class("B", Person("2", "B", "b", "", Result("OK", "70", "12:01:00")) +
                                         Person("3", "C", "c", "", Result("OK", "65", "12:02:00")));
    // Makes the lines of one class depend on another: class A keeps the same bytes, yet its lines
    // must go because a second race now exists elsewhere in the list.
    const QByteArray race2 = Class(
        "B", "<PersonResult><Person><Id>4</Id></Person><Result raceNumber=\"2\"><Time>5</Time>"
             "<Status>OK</Status></Result></PersonResult>");
    const QByteArray cp1251Head = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<ResultList>";
    // The order is the test: each entry meets what the ones before it left in the reader. The cut
    // at 120 bytes falls inside the ResultList start tag, and the full list after it shows that a
    // failed read leaves nothing behind. Class A is plain ASCII, so its bytes are the same under
    // the windows-1251 head and only the surroundings differ.
    const QList<QByteArray> history = {
        Iof3(a + b),
        Iof3(a + b2),                       // a class gains a finisher
        Iof3(a + b2),                       // the same list again
        Iof3(b2 + a),                       // classes change places
        Iof3(a + a + b2),                   // one class twice
        Iof3(a),                            // a class is gone
        Iof3(a + race2),                    // a second race makes the first one's lines go
        Iof3("<!-- exported --> " + a + b), // a comment: read whole
        Iof3(a + b).first(120),             // caught mid-write
        Iof3(a + b),
        cp1251Head + QStringEncoder("windows-1251")(QString::fromUtf8(a)) + Tail,
        Iof3(a + b),
    };
    // One reader for the whole loop; made anew inside it, it would have no history and the test
    // would prove nothing.
    ResultListReader reader;
    for (qsizetype i = 0; i < history.size(); ++i) {
        const ResultListLines followed = reader.convert(history[i]);
        // The yardstick is a separate conversion of the same bytes. The outcome is compared too,
        // so the cut list must be reported alike by both.
        const ResultListLines fresh = ConvertResultList(history[i]);
        EXPECT_EQ(followed.outcome, fresh.outcome) << "read " << i;
        EXPECT_EQ(followed.lines, fresh.lines) << "read " << i;
    }
}

// Through the loader, as a poll reads the file: a list caught mid-write keeps the board's
// lines; one that stays broken once the file stands still is said to be broken.
TEST(ResultListFile, caughtMidWriteIsHeldThenABrokenOneFails) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"results.xml"_s);
    qint64 now = 0;
    // The clock is a lambda reading now by reference, so the test moves time by adding to it and
    // need not sleep. The variable is declared first because it has to outlive memory.
    ReadStability memory([&now] { return now; });
    ResultsLoader loader;

    ASSERT_TRUE(WriteFile(path, WholeList));
    PolledLoad load = LoadPolledResultsFile(loader, path, 0, memory);
    ASSERT_TRUE(load.report.fileRead);
    EXPECT_EQ(load.report.resultLineCount, 1);

    // Cutting 30 bytes leaves the person's result complete and takes away the end tags of the
    // class and the list. Even a whole result inside an unclosed list must not reach the board.
    ASSERT_TRUE(WriteFile(path, WholeList.first(WholeList.size() - 30)));
    now += 1000;
    load = LoadPolledResultsFile(loader, path, 0, memory);
    EXPECT_FALSE(load.report.fileRead);
    EXPECT_EQ(load.hold, ReadHold::UnfinishedList);
    EXPECT_EQ(loader.results().lineCount(), 1) << "the board keeps its lines";

    // Only the clock moves here; the file is left as it was. That is what turns the hold into a
    // failure.
    now += ReadStability::SettleMs;
    load = LoadPolledResultsFile(loader, path, 0, memory);
    EXPECT_FALSE(load.report.fileRead);
    EXPECT_EQ(load.hold, ReadHold::None);
    EXPECT_EQ(load.report.failure, ReadFailure::Refused);
    EXPECT_TRUE(load.report.error.contains(u"XML"_s)) << qPrintable(load.report.error);
    // The failure is reported, but the loader still holds the line from the first read.
    EXPECT_EQ(loader.results().lineCount(), 1);

    // A complete list after the failure is taken at the next poll, so neither the hold nor the
    // refusal sticks to the path.
    ASSERT_TRUE(
        WriteFile(path, Iof3(Class("М21", Person("1", "И", "И", "", Result("OK", "60")) +
                                              Person("2", "П", "П", "", Result("OK", "61"))))));
    now += 1000;
    load = LoadPolledResultsFile(loader, path, 0, memory);
    EXPECT_TRUE(load.report.fileRead);
    EXPECT_EQ(load.report.resultLineCount, 2);
}

// A list may be larger than a file of the board's own kind; a file of its own kind may not.
TEST(ResultListFile, mayBeLargerThanAFileOfTheBoardsOwnKind) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Just over the cap for the board's own files. In the list the spaces stand between the last
    // class and the closing tag, where white space is harmless to XML.
    const QByteArray padding(MaxResultsFileBytes + 1024, ' ');
    const QString list = dir.filePath(u"list.xml"_s);
    ASSERT_TRUE(WriteFile(
        list, Iof3(Class("М21", Person("1", "И", "И", "", Result("OK", "60"))) + padding)));
    QByteArray bytes;
    EXPECT_TRUE(ReadResultsBytes(list, bytes).ok);

    const QString own = dir.filePath(u"own.vkd"_s);
    // The content opens with a group line, so this is a board file by its bytes as well as by its
    // name, and the same padding now takes it over the limit.
    ASSERT_TRUE(WriteFile(own, "0\tМ21\n" + padding));
    EXPECT_EQ(ReadResultsBytes(own, bytes).failure, ReadFailure::TooLarge);
}

} // namespace
