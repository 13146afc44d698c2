// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/MeosInfoServer.h"
#include "results/IofResultList.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

const QByteArray Classes = R"(<?xml version="1.0" encoding="UTF-8"?>
<MOPComplete xmlns="http://www.melin.nu/mop">
<cls id="1" ord="20" radio="31">М21</cls>
<cls id="2" ord="10">Ж21</cls>
<cls id="3" ord="30">Эстафета</cls>
</MOPComplete>)";

// One person per status MeOS knows, and a relay team, as `get=result` gives them.
const QByteArray Results = R"(<?xml version="1.0" encoding="UTF-8"?>
<MOPComplete xmlns="http://www.melin.nu/mop"><results location="Finish">
<person cls="1" stat="1" st="360000" rt="24650" place="1"><name id="11">Андреев Антон</name><org id="5">СК Азимут</org></person>
<person cls="1" stat="1" st="361000" rt="24650" place="1"><name id="12">Борисов Борис</name><org id="5">СК Азимут</org></person>
<person cls="1" stat="1" st="362000" rt="25003" place="3"><name id="13">Васильев Виктор</name></person>
<person cls="1" stat="1" st="362500" rt="25100"><name id="24">Без Места</name></person>
<person cls="1" stat="3" st="361200" rt="20000"><name id="14">Григорьев Глеб</name></person>
<person cls="1" stat="4" st="361300" rt="20000"><name id="15">Дмитриев Денис</name></person>
<person cls="1" stat="5" st="361400" rt="20000"><name id="16">Егоров Ефим</name></person>
<person cls="1" stat="6" st="361500" rt="20000"><name id="17">Жуков Жан</name></person>
<person cls="1" stat="15" st="361600" rt="20000"><name id="18">Зайцев Захар</name></person>
<person cls="1" stat="2" st="361700" rt="20000"><name id="19">Ильин Иван</name></person>
<person cls="1" stat="0" st="361800"><name id="20">Running Still</name></person>
<person cls="1" stat="20"><name id="21">Did NotStart</name></person>
<person cls="1" stat="21"><name id="22">Was Cancelled</name></person>
<person cls="1" stat="99"><name id="23">Not Competing</name></person>
<person cls="2" stat="1" st="370000" rt="30000" place="1"><name id="31">Кузнецова Карина</name></person>
<person cls="9" stat="1" st="370000" rt="30000" place="1"><name id="41">Unknown Class</name></person>
<team cls="3" stat="1" st="360000" rt="65770" place="1"><name id="90">Азимут 1</name><org id="5">СК Азимут</org>
<person leg="1" stat="1" st="360000" rt="20000"><name id="51">Первый Пётр</name></person>
<person leg="2" stat="1" st="380000" rt="45770"><name id="52">Второй Павел</name></person>
</team>
</results></MOPComplete>)";

// The board's lines of the answers: name -> fields from the group on.
struct Line {
    QString group;
    QString place;
    QString name;
    QString club;
    QString result;
};

std::vector<Line> LinesOf(const QByteArray& classes, const QByteArray& results,
                          QStringList* groups = nullptr) {
    const MeosResultList list = MeosAnswersToResultList(classes, results);
    EXPECT_TRUE(list.ok) << qPrintable(list.reason);
    const ResultListLines lines = ConvertResultList(list.xml);
    EXPECT_EQ(lines.outcome, ResultListOutcome::Converted) << qPrintable(lines.reason);
    std::vector<Line> out;
    for (const QString& text : QString::fromUtf8(lines.lines).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList f = text.split(u'\t');
        if (f.size() >= 2 && f[0] == u"0" && groups && f[1] != u"Settings")
            groups->append(f[1]);
        if (f.size() < 7 || f[0] == u"0")
            continue;
        out.push_back({f[1], f[3], f[4], f[5], f[6]});
    }
    return out;
}

TEST(MeosInfoServerTest, EachStatusIsShownAsTheBoardShowsAResultLists) {
    QStringList groups;
    const std::vector<Line> lines = LinesOf(Classes, Results, &groups);
    // Classes in MeOS's order, not the list's.
    EXPECT_EQ(groups, QStringList({"Ж21", "М21", "Эстафета"}));
    // Places are MeOS's own: a tie shares one, the next after it is 3, and an OK result MeOS
    // gives no place takes none.
    struct Expected {
        const char* name;
        const char* place;
        const char* result;
    } expected[] = {
        {"Андреев Антон", "1", "41:05"},     {"Борисов Борис", "1", "41:05"},
        {"Васильев Виктор", "3", "41:40.3"}, {"Без Места", "0", "41:50"},
        {"Григорьев Глеб", "0", "п.п."},     {"Дмитриев Денис", "0", "н/финиш"},
        {"Егоров Ефим", "0", "дискв."},      {"Жуков Жан", "0", "превыш. КВ"},
        {"Зайцев Захар", "0", "вне конк."},  {"Ильин Иван", "0", "финиш"},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const auto it = std::ranges::find_if(
            lines, [&](const Line& line) { return line.name == QString::fromUtf8(e.name); });
        ASSERT_NE(it, lines.end());
        EXPECT_EQ(it->group, u"М21");
        EXPECT_EQ(it->place, QString::fromUtf8(e.place));
        EXPECT_EQ(it->result, QString::fromUtf8(e.result));
    }
    // Still running, not started, cancelled, not competing, and a class MeOS did not list: none
    // of them is on the board.
    for (const char* hidden :
         {"Running Still", "Did NotStart", "Was Cancelled", "Not Competing", "Unknown Class"})
        EXPECT_EQ(
            std::ranges::count_if(
                lines, [&](const Line& line) { return line.name == QString::fromUtf8(hidden); }),
            0)
            << hidden;
    // The relay: the team's own time, its members' legs after it.
    const auto team =
        std::ranges::find_if(lines, [](const Line& l) { return l.name == u"Азимут 1"; });
    ASSERT_NE(team, lines.end());
    EXPECT_EQ(team->group, u"Эстафета");
    EXPECT_EQ(team->result, u"1:49:37");
    EXPECT_EQ(team->place, u"1");
    // The latest finisher (start plus running time) is the board's newest line: the relay's
    // second leg finished at 10:44:37, after everyone else.
    EXPECT_EQ(lines.back().name, u"Азимут 1");
}

TEST(MeosInfoServerTest, AnswersThatAreNoMeosResultsAreRefusedWithTheReason) {
    const QByteArray html = "<!DOCTYPE html><html><body>Not found</body></html>";
    const QByteArray status = R"(<?xml version="1.0"?><MOPStatus status="ERROR"></MOPStatus>)";
    struct Case {
        const char* name;
        QByteArray classes;
        QByteArray results;
        const char* reasonHas;
    } cases[] = {
        {"an error page for the classes", html, Results, "классов"},
        {"a status for the results", Classes, status, "не сервер MeOS"},
        {"results cut short", Classes, Results.first(Results.size() / 2), "оборван"},
        {"nothing at all", Classes, QByteArray(), "не XML"},
        {"entities declared",
         R"(<?xml version="1.0"?><!DOCTYPE x [<!ENTITY a "aaaa">]><MOPComplete>&a;</MOPComplete>)",
         Results, "сущности"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MeosResultList list = MeosAnswersToResultList(c.classes, c.results);
        EXPECT_FALSE(list.ok);
        EXPECT_TRUE(list.xml.isEmpty());
        EXPECT_TRUE(list.reason.contains(QString::fromUtf8(c.reasonHas)))
            << qPrintable(list.reason);
    }
}

} // namespace
