// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoardProgram.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// A result list of the first `finishers` competitors of an invented race, as a timing program
// exports it: the whole list every time, a finisher more each time.
QByteArray ExportedList(int finishers) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<ResultList xmlns=\"http://www.orienteering.org/datastandard/3.0\" "
                     "iofVersion=\"3.0\" status=\"Complete\" createTime=\"2026-02-14T12:00:" +
                     QByteArray::number(10 + finishers) + "+03:00\">\n";
    for (const char* name : {"М21", "Ж21"}) {
        xml += "<ClassResult><Class><Name>" + QByteArray(name) + "</Name></Class>\n";
        for (int i = 0; i < finishers; ++i) {
            if ((i % 2 == 0) != (name == QByteArray("М21")))
                continue;
            const QByteArray n = QByteArray::number(i + 1);
            xml += "<PersonResult><Person><Id>" + n +
                   "</Id><Name><Family>Участник</Family>"
                   "<Given>" +
                   n + "</Given></Name></Person><Result><FinishTime>2026-02-14T12:" +
                   QByteArray::number(10 + i) + ":00+03:00</FinishTime><Time>" +
                   QByteArray::number(600 + 7 * i) +
                   "</Time><Status>OK</Status>"
                   "<SplitTime><ControlCode>31</ControlCode><Time>100</Time></SplitTime>"
                   "</Result></PersonResult>\n";
        }
        xml += "</ClassResult>\n";
    }
    return xml + "</ResultList>\n";
}

bool WriteWhole(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush();
}

using BoardFollowingAResultList = BoardProgram;

// An exporter that rewrites the list every second, by rename and, every other time, in place
// with a pause in the middle of its write: the board follows it, and its rows only ever grow,
// as a list caught half written is never taken.
TEST_F(BoardFollowingAResultList, followsAnExporterAndNeverShowsATornList) {
    const QString file = tempPath(QStringLiteral("results.xml"));
    ASSERT_TRUE(WriteWhole(file, ExportedList(1)));
    ASSERT_NO_FATAL_FAILURE(startWith({file}));
    ASSERT_NO_FATAL_FAILURE(awaitSettings(SettingsState::Full));
    ASSERT_NO_FATAL_FAILURE(setEdit(Designed::pollSecondsEdit, QStringLiteral("1")));
    ASSERT_NO_FATAL_FAILURE(startBoard());
    const BoardGeometry board{QRect(QPoint(0, 0), Screen)};
    ASSERT_TRUE(waitUntil([&] { return colourAt(screenshot(), board.inRow(0)) == Row; }))
        << "the first finisher does not show";

    constexpr int LastExport = 21;
    std::atomic<bool> writing = true;
    std::atomic<bool> written = true;
    std::thread exporter([&] {
        const QString temporary = file + QStringLiteral(".tmp");
        for (int k = 2; k <= LastExport; ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            const QByteArray list = ExportedList(k);
            if (k % 2 == 0) {
                written = written && WriteWhole(temporary, list) &&
                          std::rename(QFile::encodeName(temporary).constData(),
                                      QFile::encodeName(file).constData()) == 0;
            } else {
                QFile inPlace(file);
                written = written && inPlace.open(QIODevice::WriteOnly | QIODevice::Truncate);
                const qsizetype half = list.size() / 2;
                written = written && inPlace.write(list.first(half)) == half && inPlace.flush();
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                written = written && inPlace.write(list.sliced(half)) == list.size() - half;
            }
        }
        writing = false;
    });

    // Rows fill the columns in order: the last one shown tells how many there are, whatever the
    // small settings window covers.
    auto rowsShown = [&](const QImage& shot) {
        int rows = 0;
        for (int i = 0; i < board.rows * board.columns; ++i)
            if (colourAt(shot, board.inRow(i)) == Row)
                rows = i + 1;
        return rows;
    };
    int most = 1;
    int shots = 0;
    QImage fewer;
    while (writing) {
        const QImage shot = screenshot();
        const int rows = rowsShown(shot);
        ++shots;
        if (rows < most && fewer.isNull())
            fewer = shot;
        EXPECT_GE(rows, most) << "the board showed fewer rows than before";
        most = std::max(most, rows);
    }
    exporter.join();
    ASSERT_TRUE(written) << "the exporter could not write the list";
    if (!fewer.isNull())
        keepForReport(fewer, QStringLiteral("fewer-rows"));
    EXPECT_GT(shots, 20);
    QImage last;
    EXPECT_TRUE(waitUntil([&] {
        last = screenshot();
        return rowsShown(last) == LastExport;
    })) << "the board does not reach the last export: "
        << rowsShown(last) << " rows";
}

} // namespace

namespace {

struct PrintedFile {
    const char* name;
    QByteArray content; // none: the path names no file
    int exitCode;
    QByteArray out;
    QByteArray errHolds;
};

void PrintTo(const PrintedFile& c, std::ostream* os) {
    *os << c.name;
}

class PrintLines : public ::testing::TestWithParam<PrintedFile> {};

// What the board reads from a file, printed without a window: no display is needed.
TEST_P(PrintLines, printsWhatTheBoardReadsOrSaysWhyNot) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("file"));
    if (!GetParam().content.isNull()) {
        ASSERT_TRUE(WriteWhole(path, GetParam().content));
    }
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.setProcessEnvironment(environment);
    const ProgramCommand command = ProgramUnderTest({QStringLiteral("--print-lines"), path});
    program.start(command.program, command.arguments);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), GetParam().exitCode);
    EXPECT_EQ(program.readAllStandardOutput(), GetParam().out);
    const QByteArray err = program.readAllStandardError();
    EXPECT_TRUE(err.contains(GetParam().errHolds)) << err.constData();
}

const PrintedFile PrintedFiles[] = {
    {"ownLinesAsTheBoardDecodesThem",
     "\xEF\xBB\xBF"
     "0\tМ21\r\n101\tМ21\t1\t1\tИванов",
     0, "0\tМ21\n101\tМ21\t1\t1\tИванов\n", ""},
    {"aResultListAsTheBoardsLines",
     "<?xml version=\"1.0\"?><ResultList><ClassResult><Class><Name>М21</Name></Class>"
     "<PersonResult><Person><Id>7</Id><Name><Family>Иванов</Family><Given>Иван</Given></Name>"
     "</Person><Result><Time>61</Time><Status>OK</Status></Result></PersonResult>"
     "</ClassResult></ResultList>",
     0,
     "0\tМ21\n"
     "0\tSettings\t1\tда\t20\tслева\tнет\n0\tSettings\t2\tда\t12\tслева\tнет\n"
     "0\tSettings\t3\tда\t7\tсправа\tнет\n0\tSettings\t4\tда\t8\tсправа\tнет\n"
     "0\tSettings\t5\tнет\t4\tсправа\tнет\n0\tSettings\t6\tнет\t5\tсправа\tнет\n"
     "М21/id:7\tМ21\t00000001\t1\tИванов Иван\t\t1:01\t+0:00\t\n",
     ""},
    {"aListCutShort", "<?xml version=\"1.0\"?><ResultList><ClassResult>", 1, "", "XML"},
    {"aListOfChangesOnly", "<ResultList status=\"Delta\"/>", 1, "", "Delta"},
    {"noSuchFile", QByteArray(), 1, "", "файл не найден"},
};

INSTANTIATE_TEST_SUITE_P(Files, PrintLines, ::testing::ValuesIn(PrintedFiles),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
