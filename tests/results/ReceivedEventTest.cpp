// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/ReceivedEvent.h"
#include "results/ResultsFile.h"
#include "results/Unpack.h"

#include <QStringList>

#include <gtest/gtest.h>
#include <zlib.h>

#include "support/QtPrinting.h"

using namespace Qt::StringLiterals;

// Messages as SportOrg and MeOS send them, written here from their published shapes, and the
// board's lines they leave: one row per result line, newest last, as
// "group|order key|place flag|name|club|result|behind|bib".

namespace {

QStringList Rows(const QByteArray& lines) {
    QStringList rows;
    for (const QString& line : QString::fromUtf8(lines).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(u'\t');
        if (f[0] == u"0")
            continue;
        rows.append(f.mid(1, 9).join(u'|'));
    }
    return rows;
}

QStringList Groups(const QByteArray& lines) {
    QStringList groups;
    for (const QString& line : QString::fromUtf8(lines).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(u'\t');
        if (f[0] == u"0" && f[1] != u"Settings")
            groups.append(f[1]);
    }
    return groups;
}

QByteArray Person(const char* id, const char* group, const char* name, const char* rest) {
    return QByteArray(R"({"id":")") + id + R"(","ref_id":")" + id + R"(","group_name":")" + group +
           R"(","name":")" + name + R"(","organization":"СК Азимут","card_number":0,)" + rest + "}";
}

QByteArray Persons(const QList<QByteArray>& persons, bool startList = false) {
    return QByteArray(startList ? R"({"params":{"start_list":true},"persons":[)"
                                : R"({"persons":[)") +
           persons.join(',') + "]}";
}

const QByteArray Ivanov = Person(
    "a1", "М21", "Иванов Иван",
    R"("bib":101,"out_of_competition":false,"start":36000,"result_ms":246500,"result_status":"OK")");
const QByteArray Petrov = Person(
    "a2", "М21", "Петров Пётр",
    R"("bib":102,"out_of_competition":false,"start":36060,"result_ms":240000,"result_status":"OK")");

struct SportOrgCase {
    const char* name;
    QList<QByteArray> messages;
    QStringList rows;
};

class SportOrgMessage : public testing::TestWithParam<SportOrgCase> {};

TEST_P(SportOrgMessage, BecomeTheBoardsLines) {
    ReceivedEvent event;
    for (const QByteArray& message : GetParam().messages)
        ASSERT_TRUE(event.takeSportOrg(message).taken) << message.constData();
    EXPECT_EQ(Rows(event.lines()), GetParam().rows);
}

const SportOrgCase SportOrgCases[] = {
    // Hundredths: 246500 is 41:05; Petrov finished later (36060 + 2400 > 36000 + 2465? no:
    // 38460 < 38465), so Ivanov is the latest and stands last.
    {"TwoFinishers",
     {Persons({Ivanov}), Persons({Petrov})},
     {"М21|00000001|1|Петров Пётр|СК Азимут|40:00|+0:00|102",
      "М21|00000002|1|Иванов Иван|СК Азимут|41:05|+1:05|101"}},
    {"ASecondMessageReplacesThePerson",
     {Persons({Ivanov}),
      Persons({Person(
          "a1", "М21", "Иванов Иван",
          R"("bib":101,"start":36000,"result_ms":246500,"result_status":"MISSING_PUNCH")")})},
     {"М21|00000001|0|Иванов Иван|СК Азимут|п.п.||101"}},
    // Equal times share a place: one order key, so the next finisher is third.
    {"EqualTimesShareAPlace",
     {Persons({Ivanov, Petrov,
               Person("a5", "М21", "Сидоров Семён",
                      R"("bib":105,"start":36000,"result_ms":240000,"result_status":"OK")")})},
     {"М21|00000001|1|Сидоров Семён|СК Азимут|40:00|+0:00|105",
      "М21|00000001|1|Петров Пётр|СК Азимут|40:00|+0:00|102",
      "М21|00000003|1|Иванов Иван|СК Азимут|41:05|+1:05|101"}},
    {"OnlyTheIdDeletes",
     {Persons({Ivanov, Petrov}), R"({"persons":[{"ref_id":"a1"}]})"},
     {"М21|00000001|1|Петров Пётр|СК Азимут|40:00|+0:00|102"}},
    {"AStartListShowsNoOneAndReplacesTheEvent",
     {Persons({Ivanov}),
      Persons({Person("a3", "Ж21", "Сидорова Анна", R"("bib":201,"start":36000)")}, true)},
     {}},
    {"OutOfCompetitionTakesNoPlace",
     {Persons(
         {Person(
              "a4", "М21", "Гость",
              R"("out_of_competition":true,"start":36000,"result_ms":200000,"result_status":"OK")"),
          Petrov})},
     {"М21|00000002|0|Гость|СК Азимут|вне конк.||",
      "М21|00000001|1|Петров Пётр|СК Азимут|40:00|+0:00|102"}},
    {"StatusesAndWhatIsNotShown",
     {Persons(
         {Person("s1", "М21", "А", R"("start":1,"result_ms":100,"result_status":"DISQUALIFIED")"),
          Person("s2", "М21", "Б", R"("start":2,"result_ms":100,"result_status":"DID_NOT_FINISH")"),
          Person("s3", "М21", "В", R"("start":3,"result_ms":100,"result_status":"OVERTIME")"),
          Person("s4", "М21", "Г", R"("start":4,"result_ms":0,"result_status":"DID_NOT_START")"),
          Person("s5", "М21", "Д", R"("start":5,"result_ms":0,"result_status":"OK")"),
          Person("s6", "М21", "Е", R"("start":6,"result_ms":100,"result_status":"NONE")")})},
     {"М21|00000001|0|А|СК Азимут|дискв.||", "М21|00000002|0|Б|СК Азимут|н/финиш||",
      "М21|00000003|0|В|СК Азимут|превыш. КВ||"}},
    // More points first, then the faster; the points stand where a time behind would.
    {"ScoreEventsRankByPoints",
     {Persons(
         {Person("r1", "Рогейн", "Быстрый",
                 R"("start":0,"result_ms":300000,"result_status":"OK","score":40)"),
          Person("r2", "Рогейн", "Сильный",
                 R"("start":0,"result_ms":360000,"result_status":"OK","score":55,"penalty":"10")"),
          Person("r3", "Рогейн", "Ровный",
                 R"("start":0,"result_ms":350000,"result_status":"OK","score":55)")})},
     {"Рогейн|00000003|1|Быстрый|СК Азимут|50:00|||40",
      "Рогейн|00000001|1|Ровный|СК Азимут|58:20|||55",
      "Рогейн|00000002|1|Сильный|СК Азимут|1:00:00|||55"}},
    // A team is shown once its last leg is in; its time is its legs'.
    {"RelayTeams",
     {Persons(
         {Person(
              "l1", "Эстафета", "Первый",
              R"("bib":1003,"relay_team":3,"lap":1,"start":36000,"result_ms":120000,"result_status":"OK")"),
          Person(
              "l2", "Эстафета", "Второй",
              R"("bib":2003,"relay_team":3,"lap":2,"start":37200,"result_ms":150000,"result_status":"OK")"),
          Person(
              "m1", "Эстафета", "Третий",
              R"("bib":1004,"relay_team":4,"lap":1,"start":36000,"result_ms":110000,"result_status":"OK")")})},
     {"Эстафета|00000001|1|Команда 3|СК Азимут|45:00|+0:00|3|"}},
    {"ACyrillicGroupWithATabStaysOneField",
     {Persons({Person("t1", "Ж\\t21", "Имя\\nФамилия",
                      R"("start":1,"result_ms":100000,"result_status":"OK")")})},
     {"Ж 21|00000001|1|Имя Фамилия|СК Азимут|16:40|+0:00|"}},
};

INSTANTIATE_TEST_SUITE_P(, SportOrgMessage, testing::ValuesIn(SportOrgCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What cannot be read leaves the event as it was.
// Numbers where texts belong, beyond what a whole number holds among them: taken as the
// numbers they are, never converted past their range.
TEST(SportOrgMessages, NumbersForTextsAreWrittenAsTheyAre) {
    ReceivedEvent event;
    const QByteArray message =
        R"({"persons":[{"id":1.2222222222222222e+32,"group_name":-1e300,"name":"Иванов Иван",)"
        R"("start":36000,"result_ms":246500,"result_status":"OK"},)"
        R"({"id":7,"group_name":21,"name":"Петров Пётр","start":36000,"result_ms":246600,)"
        R"("result_status":"OK"}]})";
    ASSERT_TRUE(event.takeSportOrg(message).taken);
    EXPECT_EQ(Groups(event.lines()), (QStringList{"-1.0000000000000001e+300", "21"}));
    EXPECT_TRUE(event.lines().contains("/id:1.2222222222222222e+32\t")) << event.lines().data();
}

TEST(SportOrgMessages, AMessageThatCannotBeReadChangesNothing) {
    ReceivedEvent event;
    ASSERT_TRUE(event.takeSportOrg(Persons({Ivanov})).taken);
    const QByteArray before = event.lines();
    QByteArray deep = QByteArray(5000, '[') + QByteArray(5000, ']');
    for (const QByteArray& bad : {Persons({Petrov}).chopped(3), QByteArray("{\"persons\":{}}"),
                                  QByteArray("[]"), deep, QByteArray("\xFF\xFE{}"), QByteArray()}) {
        const ReceiveOutcome outcome = event.takeSportOrg(bad);
        EXPECT_FALSE(outcome.taken) << bad.left(40).constData();
        EXPECT_FALSE(outcome.reason.isEmpty());
        EXPECT_EQ(event.lines(), before);
    }
}

// MeOS's online protocol: the complete event, then its differences.
const QByteArray MopHead = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                           "\n";
QByteArray Mop(const char* root, const QByteArray& body) {
    return MopHead + "<" + root + R"( xmlns="http://www.melin.nu/mop">)" + body + "</" + root + ">";
}
const QByteArray MopEvent = Mop("MOPComplete", R"(
  <competition date="2026-06-01" zerotime="09:00:00">Кубок города</competition>
  <ctrl id="31">31</ctrl>
  <cls id="2" ord="20">Ж21</cls>
  <cls id="1" ord="10">М21</cls>
  <cls id="3" ord="30">Эстафета</cls>
  <org id="5">СК Азимут</org>
  <cmp id="11" card="1001"><base org="5" cls="1" stat="1" st="360000" rt="24650" bib="101">Андреев Антон</base><radio>31,9120</radio><input it="0" tstat="1"/></cmp>
  <cmp id="12"><base org="5" cls="1" stat="3" st="361200" rt="20000" bib="102">Борисов Борис</base></cmp>
  <cmp id="13"><base org="5" cls="2" stat="0" st="362000" rt="0">Васильева Вера</base></cmp>
  <cmp id="14"><base org="5" cls="1" stat="15" st="360600" rt="22000">Гостев Гость</base></cmp>
  <cmp id="21"><base org="5" cls="3" stat="1" st="360000" rt="30000">Первый</base></cmp>
  <cmp id="22"><base org="5" cls="3" stat="1" st="390000" rt="35770">Второй</base></cmp>
  <tm id="90"><base org="5" cls="3" stat="1" st="360000" rt="65770" bib="7">Азимут 1</base><r>21;22</r></tm>
)");

struct MopCase {
    const char* name;
    QList<QByteArray> messages;
    QStringList rows;
};

class MeosMessage : public testing::TestWithParam<MopCase> {};

TEST_P(MeosMessage, BecomeTheBoardsLines) {
    ReceivedEvent event;
    for (const QByteArray& message : GetParam().messages) {
        const ReceiveOutcome outcome = event.takeMeos(message);
        ASSERT_TRUE(outcome.taken) << outcome.reason.toStdString();
    }
    EXPECT_EQ(Rows(event.lines()), GetParam().rows);
}

const MopCase MopCases[] = {
    // Tenths: rt 24650 is 41:05, finishing at 38465 s, after Борисов (38120 s) and Гостев
    // (38260 s); the relay's runners are its legs, not lines of their own.
    {"TheCompleteEvent",
     {MopEvent},
     {"М21|00000002|0|Борисов Борис|СК Азимут|п.п.||102",
      "М21|00000003|0|Гостев Гость|СК Азимут|вне конк.||",
      "М21|00000001|1|Андреев Антон|СК Азимут|41:05|+0:00|101",
      "Эстафета|00000001|1|Азимут 1|СК Азимут|1:49:37|+0:00|7|"}},
    {"ADifferenceChangesAndDeletes",
     {MopEvent,
      Mop("MOPDiff",
          R"(<cmp id="13"><base org="5" cls="2" stat="1" st="362000" rt="30000">Васильева Вера</base></cmp>
<cmp id="12" delete="true"/><cmp id="14" delete="true"/><tm id="90" delete="true"/>
<cmp id="21" delete="true"/><cmp id="22" delete="true"/>)")},
     {"М21|00000001|1|Андреев Антон|СК Азимут|41:05|+0:00|101",
      "Ж21|00000001|1|Васильева Вера|СК Азимут|50:00|+0:00|"}},
    {"ACompleteMessageReplacesTheEvent",
     {MopEvent,
      Mop("MOPComplete",
          R"(<cls id="1" ord="1">М21</cls><cmp id="15"><base cls="1" stat="5" st="1" rt="1">Дисквалифицированный</base></cmp>)")},
     {"М21|00000001|0|Дисквалифицированный||дискв.||"}},
};

INSTANTIATE_TEST_SUITE_P(, MeosMessage, testing::ValuesIn(MopCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MeosMessages, AnIofResultListIsTakenWhole) {
    const QByteArray list = R"(<?xml version="1.0" encoding="UTF-8"?>
<ResultList xmlns="http://www.orienteering.org/datastandard/3.0" iofVersion="3.0" status="Complete">
<ClassResult><Class><Name>М21</Name></Class><PersonResult><Person><Id>7</Id><Name><Family>Андреев</Family><Given>Антон</Given></Name></Person>
<Result><Time>2465</Time><Status>OK</Status></Result></PersonResult></ClassResult></ResultList>)";
    ReceivedEvent event;
    ASSERT_TRUE(event.takeMeos(MopEvent).taken);
    ASSERT_TRUE(event.takeMeos(list).taken);
    EXPECT_EQ(Rows(event.lines()), QStringList{"М21|00000001|1|Андреев Антон||41:05|+0:00|"});
    EXPECT_EQ(Groups(event.lines()), QStringList{"М21"});
}

TEST(MeosMessages, AMessageThatCannotBeReadChangesNothing) {
    ReceivedEvent event;
    ASSERT_TRUE(event.takeMeos(MopEvent).taken);
    const QByteArray before = event.lines();
    const QByteArray entities =
        R"(<?xml version="1.0"?><!DOCTYPE MOPDiff [<!ENTITY a "aaaaaaaaaa">]>
<MOPDiff xmlns="http://www.melin.nu/mop"><org id="5">&a;&a;</org></MOPDiff>)";
    for (const QByteArray& bad :
         {MopEvent.chopped(20), entities, QByteArray("<html><body/></html>"), QByteArray("{}"),
          QByteArray()}) {
        const ReceiveOutcome outcome = event.takeMeos(bad);
        EXPECT_FALSE(outcome.taken) << bad.left(40).constData();
        EXPECT_FALSE(outcome.reason.isEmpty());
        EXPECT_EQ(event.lines(), before);
    }
}

// A board started again takes its event back from what it kept, and goes on from there.
TEST(ReceivedEventState, ARestoredEventTakesTheNextMessageAsTheFirstWouldHave) {
    for (const bool meos : {false, true}) {
        ReceivedEvent event;
        const QByteArray first = meos ? MopEvent : Persons({Ivanov});
        const QByteArray next =
            meos ? Mop("MOPDiff", R"(<cmp id="11" delete="true"/>)") : Persons({Petrov});
        ASSERT_TRUE(meos ? event.takeMeos(first).taken : event.takeSportOrg(first).taken);
        ReceivedEvent restored;
        ASSERT_TRUE(restored.restore(event.state()));
        EXPECT_EQ(restored.lines(), event.lines());
        ASSERT_TRUE(meos ? event.takeMeos(next).taken : event.takeSportOrg(next).taken);
        ASSERT_TRUE(meos ? restored.takeMeos(next).taken : restored.takeSportOrg(next).taken);
        EXPECT_EQ(restored.lines(), event.lines());
        EXPECT_NE(restored.lines(), QByteArray());
    }
    ReceivedEvent none;
    EXPECT_FALSE(none.restore("{\"persons\":"));
    EXPECT_TRUE(none.isEmpty());
}

// Ids a restart would read otherwise than the message was: ones that differ only by a tab or a
// line break given as a character reference (the kept event gives them back as blanks), and
// ids and names cut to their length just after a blank or inside a character. Each is taken as it
// will be read again, and the event after a restart is the one before it.
TEST(ReceivedEventState, IdsComeBackAsTheyWereTaken) {
    const QString cut = QString(63, u'x') + u' ';
    const QString surrogate = QString(63, u'x') + QString::fromUtf8("😀");
    ReceivedEvent event;
    ASSERT_TRUE(event
                    .takeMeos(Mop("MOPComplete",
                                  R"(<cls id="a b" ord="1">М21</cls><cls id="a&#10;b" ord="1">)"
                                  R"(Ж21</cls><cls id="c&#9;d" ord="2">М35</cls>)"
                                  R"(<cls id=")" +
                                      (cut + u"tail"_s).toUtf8() +
                                      R"(" ord="3">М40</cls><cls id=")" + cut.trimmed().toUtf8() +
                                      R"(" ord="3">Ж40</cls>)"
                                      R"(<cmp id="7"><base cls="c&#13;d" stat="1" st="360000" )"
                                      R"(rt="24650">)" +
                                      QByteArray(199, 'N') + " Антон</base></cmp>"))
                    .taken);
    EXPECT_EQ(Groups(event.lines()), (QStringList{u"Ж21"_s, u"М35"_s, u"Ж40"_s}));
    EXPECT_EQ(Rows(event.lines()).size(), 1);
    ReceivedEvent restored;
    ASSERT_TRUE(restored.restore(event.state()));
    EXPECT_EQ(restored.lines(), event.lines());

    ReceivedEvent sportOrg;
    ASSERT_TRUE(sportOrg
                    .takeSportOrg(Persons({Person(surrogate.toUtf8().constData(), "М21", "Имя",
                                                  R"("start":1,"result_ms":100000,)"
                                                  R"("result_status":"OK")")}))
                    .taken);
    ReceivedEvent again;
    ASSERT_TRUE(again.restore(sportOrg.state()));
    EXPECT_EQ(again.lines(), sportOrg.lines());
    EXPECT_TRUE(sportOrg.lines().contains(QString(63, u'x').toUtf8() + '\t'));
}

// The changes a board adds after the state it kept: taken back in order, a deletion among
// them; the last one cut short by a stop while it was added is left out. Only a message taken
// into the event as it was has one: a start list, MeOS's event and a refused message make the
// state to be kept whole.
TEST(ReceivedEventState, ChangesAddedAfterTheStateAreTakenBackAndOneCutShortIsLeftOut) {
    ReceivedEvent event;
    ASSERT_TRUE(event.takeSportOrg(Persons({Ivanov})).taken);
    EXPECT_TRUE(event.stateChange().isEmpty());
    QByteArray kept = event.state() + '\n';
    const QByteArray later[] = {
        Persons({Petrov}), R"({"persons":[{"ref_id":"a1"}]})",
        Persons({Person("a3", "Ж21", "Сидорова Анна",
                        R"("bib":201,"start":36000,"result_ms":250000,"result_status":"OK")")})};
    QByteArray linesBefore;
    for (const QByteArray& message : later) {
        linesBefore = event.lines();
        ASSERT_TRUE(event.takeSportOrg(message).taken);
        ASSERT_TRUE(event.stateChange().endsWith('\n'));
        EXPECT_EQ(event.stateChange().count('\n'), 1);
        kept += event.stateChange();
    }
    ReceivedEvent restored;
    ASSERT_TRUE(restored.restore(kept));
    EXPECT_EQ(restored.lines(), event.lines());
    ReceivedEvent cut;
    ASSERT_TRUE(cut.restore(kept.chopped(3)));
    EXPECT_EQ(cut.lines(), linesBefore);
    EXPECT_EQ(Rows(cut.lines()),
              QStringList{"М21|00000001|1|Петров Пётр|СК Азимут|40:00|+0:00|102"});

    EXPECT_FALSE(event.takeSportOrg("{\"persons\":").taken);
    EXPECT_TRUE(event.stateChange().isEmpty());
    ASSERT_TRUE(event.takeSportOrg(Persons({Ivanov}, true)).taken);
    EXPECT_TRUE(event.stateChange().isEmpty());
    ASSERT_TRUE(event.takeMeos(MopEvent).taken);
    EXPECT_TRUE(event.stateChange().isEmpty());
}

// A message whose files could not be written is given up: the event is again what it was
// before it, whichever way the message changed it, and the next message is taken into that.
TEST(ReceivedEventState, UndoGivesBackTheEventBeforeTheLastMessage) {
    struct UndoCase {
        const char* name;
        QByteArray first;
        QByteArray last;
        bool meos;
    };
    const UndoCase cases[] = {
        {"InPlace", Persons({Ivanov}), Persons({Petrov}), false},
        {"ADeletion", Persons({Ivanov, Petrov}), R"({"persons":[{"ref_id":"a2"}]})", false},
        {"AStartList", Persons({Ivanov}), Persons({Petrov}, true), false},
        {"MeosAfterSportOrg", Persons({Ivanov}), MopEvent, true},
        {"AMeosDifference", MopEvent, Mop("MOPDiff", R"(<cmp id="11" delete="true"/>)"), true},
    };
    const QByteArray next =
        Persons({Person("a1", "М21", "Иванов Иван",
                        R"("bib":101,"start":36000,"result_ms":230000,"result_status":"OK")")});
    for (const UndoCase& c : cases) {
        ReceivedEvent event;
        ASSERT_TRUE(c.first.startsWith('<') ? event.takeMeos(c.first).taken
                                            : event.takeSportOrg(c.first).taken)
            << c.name;
        const QByteArray lines = event.lines();
        const QByteArray state = event.state();
        ASSERT_TRUE(c.meos ? event.takeMeos(c.last).taken : event.takeSportOrg(c.last).taken)
            << c.name;
        ASSERT_NE(event.lines(), lines) << c.name;
        event.undo();
        EXPECT_EQ(event.lines(), lines) << c.name;
        EXPECT_EQ(event.state(), state) << c.name;
        EXPECT_TRUE(event.stateChange().isEmpty()) << c.name;
        ReceivedEvent restored;
        ASSERT_TRUE(restored.restore(state));
        if (!c.first.startsWith('<')) {
            ASSERT_TRUE(event.takeSportOrg(next).taken);
            ASSERT_TRUE(restored.takeSportOrg(next).taken);
            EXPECT_EQ(event.lines(), restored.lines()) << c.name;
        }
    }
}

// Packed messages.
QByteArray Deflate(const QByteArray& bytes, int windowBits) {
    z_stream s{};
    EXPECT_EQ(deflateInit2(&s, 9, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray out(int(deflateBound(&s, uLong(bytes.size()))), '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    s.avail_in = uInt(bytes.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.truncate(qsizetype(s.total_out));
    deflateEnd(&s);
    return out;
}

QByteArray Le(quint32 value, int bytes) {
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
    return out;
}

// A zip archive of one file, as any zip tool writes it (no data descriptor).
QByteArray Zip(const QByteArray& content, bool deflated, int files = 1) {
    const QByteArray packed = deflated ? Deflate(content, -MAX_WBITS) : content;
    const quint32 crc =
        quint32(crc32(0, reinterpret_cast<const Bytef*>(content.data()), uInt(content.size())));
    const QByteArray name = "results.xml";
    const QByteArray common = Le(20, 2) + Le(0, 2) + Le(deflated ? 8 : 0, 2) + Le(0, 4) +
                              Le(crc, 4) + Le(quint32(packed.size()), 4) +
                              Le(quint32(content.size()), 4) + Le(quint32(name.size()), 2) +
                              Le(0, 2);
    const QByteArray local = Le(0x04034b50, 4) + common + name + packed;
    const QByteArray central = Le(0x02014b50, 4) + Le(20, 2) + common + Le(0, 2) + Le(0, 2) +
                               Le(0, 2) + Le(0, 4) + Le(0, 4) + name;
    return local + central + Le(0x06054b50, 4) + Le(0, 2) + Le(0, 2) + Le(quint32(files), 2) +
           Le(quint32(files), 2) + Le(quint32(central.size()), 4) + Le(quint32(local.size()), 4) +
           Le(0, 2);
}

TEST(Unpacking, GzipAndZipGiveBackTheMessage) {
    EXPECT_EQ(Gunzip(Deflate(MopEvent, 16 + MAX_WBITS), 1 << 20).bytes, MopEvent);
    for (const bool deflated : {false, true}) {
        const QByteArray zip = Zip(MopEvent, deflated);
        ASSERT_TRUE(LooksLikeZip(zip));
        const Unpacked out = UnzipSingleFile(zip, 1 << 20);
        EXPECT_TRUE(out.ok) << out.reason.toStdString();
        EXPECT_EQ(out.bytes, MopEvent);
    }
}

// A bomb is refused at the bound, without growing past it; broken archives are refused.
TEST(Unpacking, BombsAndBrokenArchivesAreRefused) {
    const QByteArray zeros(64 * 1024 * 1024, '0');
    const QByteArray gzipBomb = Deflate(zeros, 16 + MAX_WBITS);
    ASSERT_LT(gzipBomb.size(), 100 * 1024);
    const Unpacked bomb = Gunzip(gzipBomb, 1024 * 1024);
    EXPECT_FALSE(bomb.ok);
    EXPECT_TRUE(bomb.bytes.isEmpty());
    // The archive's own size claims nothing: a zip whose entry says it is small but inflates
    // far beyond is stopped all the same.
    EXPECT_FALSE(UnzipSingleFile(Zip(zeros, true), 1024 * 1024).ok);
    QByteArray liar = Zip(zeros, true);
    liar.replace(liar.indexOf("PK\x01\x02") + 24, 4, Le(100, 4)); // the size it claims
    const Unpacked lied = UnzipSingleFile(liar, 1024 * 1024);
    EXPECT_FALSE(lied.ok);
    EXPECT_TRUE(lied.bytes.isEmpty());

    const QByteArray small = Zip(MopEvent, true);
    QByteArray badCrc = small;
    const qsizetype crcAt = small.indexOf("PK\x01\x02") + 16;
    badCrc[crcAt] = char(badCrc[crcAt] ^ 1);
    const QByteArray cases[] = {
        small.first(small.size() / 2), // cut short
        Zip(MopEvent, true, 2),        // claims two files
        badCrc,
        QByteArray("PK\x03\x04"),
    };
    for (const QByteArray& archive : cases)
        EXPECT_FALSE(UnzipSingleFile(archive, 1 << 20).ok);
    const QByteArray gz = Deflate(MopEvent, 16 + MAX_WBITS);
    for (const QByteArray& packed : {gz.chopped(5), gz + "x", QByteArray("not gzip")})
        EXPECT_FALSE(Gunzip(packed, 1 << 20).ok);
}

} // namespace
