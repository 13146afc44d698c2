// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/ResultsLoader.h"
#include "session/BoardCycle.h"
#include "session/FieldGridModel.h"
#include "session/GroupListModel.h"
#include "session/ShownLines.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/QtPrinting.h"

using namespace Qt::StringLiterals;

// A result list opened as a file, and the places the board shows of it in "Текущий финиш" and
// in a group mode: the list's own, never a count of its own.

namespace {

// A competitor of class М21: `result` holds the Result element's children.
QByteArray Competitor(const char* family, const QByteArray& result, const char* id = "") {
    QByteArray xml = "<PersonResult><Person>";
    if (*id)
        xml += "<Id>" + QByteArray(id) + "</Id>";
    return xml + "<Name><Family>" + family + "</Family><Given>И</Given></Name></Person><Result>" +
           result + "</Result></PersonResult>\n";
}

QByteArray Ok(const char* time, const char* position = "", const QByteArray& extra = {}) {
    QByteArray xml = "<Time>" + QByteArray(time) + "</Time>";
    if (*position)
        xml += "<Position>" + QByteArray(position) + "</Position>";
    return xml + extra + "<Status>OK</Status>";
}

QByteArray List(const QByteArray& competitors, const char* classAttributes = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ResultList "
           "xmlns=\"http://www.orienteering.org/datastandard/3.0\" status=\"Complete\">\n"
           "<ClassResult><Class" +
           QByteArray(classAttributes) + "><Name>М21</Name></Class>\n" + competitors +
           "</ClassResult></ResultList>\n";
}

struct PlacesCase {
    const char* name;
    QByteArray xml;
    // The group's rows in a group mode, each as place, name, result, time behind and the points
    // where there are any, joined by "|"; the same
    // places (an empty one for none) in "Текущий финиш".
    QStringList rows;
};

void PrintTo(const PlacesCase& c, std::ostream* os) {
    *os << c.name;
}

class ListPlaces : public ::testing::TestWithParam<PlacesCase> {};

// "1 в М21" → "1"; "М21" → "".
QString PlaceOfCurrentFinish(const QString& column0) {
    const qsizetype at = column0.indexOf(u" в "_s);
    return at < 0 ? QString() : column0.first(at);
}

TEST_P(ListPlaces, areTheListsOwnInEveryMode) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"results.xml"_s);
    ASSERT_TRUE(WriteFile(path, GetParam().xml));
    ResultsLoader loader;
    const LoadReport report = loader.load(path, 0);
    ASSERT_TRUE(report.fileRead) << qPrintable(report.error);

    CycleControls controls;
    controls.rowsText = u"20"_s;
    controls.columnsText = u"1"_s;
    controls.pageUpToText = u"20"_s;
    GroupListModel groups;
    groups.setChecked(groups.addName(u"М21"_s), true);
    FieldGridModel grid;
    ShownLines shown;
    int rowLineCount = 1;
    BoardView view;
    QString filePanel;
    GroupStep(loader.results(), controls, groups, grid, shown, rowLineCount, view, filePanel);
    QStringList rows;
    QStringList placesByName;
    for (const QString& item : view.items) {
        const QStringList f = item.split(u'\t');
        QString row = f.value(0) + u'|' + f.value(1) + u'|' + f.value(3) + u'|' + f.value(4);
        if (!f.value(6).isEmpty())
            row += u'|' + f.value(6);
        rows.append(row);
        placesByName.append(f.value(0) + u'|' + f.value(1));
    }
    EXPECT_EQ(rows, GetParam().rows) << "group mode";

    BoardView finish;
    CurrentFinishStep(loader.results(), controls, finish, filePanel);
    QStringList finishPlaces;
    for (const QString& item : finish.items) {
        const QStringList f = item.split(u'\t');
        finishPlaces.append(PlaceOfCurrentFinish(f.value(0)) + u'|' + f.value(1));
    }
    // The latest finisher comes last there; the places are what matter.
    finishPlaces.sort();
    placesByName.sort();
    EXPECT_EQ(finishPlaces, placesByName) << "Текущий финиш";
}

const PlacesCase PlacesCases[] = {
    {"tiesShareTheListsPlaceInTheListsOrder",
     List(Competitor("Бета", Ok("600", "1")) + Competitor("Альфа", Ok("600", "1")) +
          Competitor("Гамма", Ok("601", "3"))),
     {u"1|Бета И|10:00|+0:00"_s, u"1|Альфа И|10:00|+0:00"_s, u"3|Гамма И|10:01|+0:01"_s}},
    {"hundredthsApartAreTwoPlaces",
     List(Competitor("Второй", Ok("100.79")) + Competitor("Первый", Ok("100.71"))),
     {u"1|Первый И|1:40.71|+0:00.00"_s, u"2|Второй И|1:40.79|+0:00.08"_s}},
    {"aScoreEventRanksByPointsAndShowsThem",
     List(Competitor("Быстрый", Ok("3000", "", "<Score type=\"Score\">100</Score>")) +
          Competitor("Сильный", Ok("5100", "", "<Score>120</Score>"))),
     {u"1|Сильный И|1:25:00||120"_s, u"2|Быстрый И|50:00||100"_s}},
    {"anUnorderedClassShowsNeitherPlacesNorTimes",
     List(Competitor("Один", Ok("700")) + Competitor("Два", Ok("600")) +
              Competitor("Три", "<Status>DidNotFinish</Status>"),
          " resultListMode=\"UnorderedNoTimes\""),
     {u"|Один И||"_s, u"|Два И||"_s, u"|Три И|н/финиш|"_s}},
    {"aResultTheListDoesNotRankTakesNoPlace",
     List(Competitor("Лидер", Ok("600", "1")) + Competitor("Лично", Ok("500")) +
          Competitor("Второй", Ok("650", "2"))),
     {u"1|Лидер И|10:00|+0:00"_s, u"|Лично И|8:20|"_s, u"2|Второй И|10:50|+0:50"_s}},
    {"namesakesWithoutNumbersAreTwoCompetitors",
     List(Competitor("Иванов", Ok("600", "1")) + Competitor("Иванов", Ok("700", "2"))),
     {u"1|Иванов И|10:00|+0:00"_s, u"2|Иванов И|11:40|+1:40"_s}},
    {"placesFromTimesWhereTheListGivesNone",
     List(Competitor("Ровно", Ok("600")) + Competitor("Тоже", Ok("600")) +
          Competitor("Позже", Ok("610")) + Competitor("Сошёл", "<Status>MissingPunch</Status>")),
     {u"1|Ровно И|10:00|+0:00"_s, u"1|Тоже И|10:00|+0:00"_s, u"3|Позже И|10:10|+0:10"_s,
      u"|Сошёл И|п.п.|"_s}},
};

INSTANTIATE_TEST_SUITE_P(Lists, ListPlaces, ::testing::ValuesIn(PlacesCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
