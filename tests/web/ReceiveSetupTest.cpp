// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/ui/BoardWindow.h"
#include "session/FieldGridModel.h"
#include "settings/ui/BoardApplication.h"
#include "settings/ui/SettingsWindow.h"
#include "settings/ui/SetupFiles.h"
#include "support/TestFiles.h"
#include "web/ReceiveControls.h"
#include "web/WebViewControls.h"
#include "web/WebViewExtension.h"

#include "HttpFetch.h"
#include "support/FreePorts.h"

#include <QAction>
#include <QClipboard>
#include <QCommandLineParser>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Receiving as the program attaches it, with both real windows: the command line, the window
// following the received file, the status line and mark, and setups.

namespace {

const QByteArray TheKey = "Zz0123456789abcdefXY";

const QByteArray Message =
    R"({"persons":[{"id":"p1","ref_id":"p1","bib":101,"group_name":"М21","name":"Иванов Иван",)"
    R"("organization":"СК Азимут","start":36000,"result_ms":246500,"result_status":"OK"}]})";

QByteArray PostSportOrg(const QByteArray& key, const QByteArray& message = Message) {
    return "POST /sportorg?key=" + key + " HTTP/1.1\r\nContent-Type: application/json\r\n" +
           "Content-Length: " + QByteArray::number(message.size()) + "\r\n\r\n" + message;
}

// Receiving on this machine alone with the tests' key, into `file`.
QStringList LocalReceiver(quint16 port, const QString& file) {
    return {QStringLiteral("--receive"),         QString::number(port),
            QStringLiteral("--receive-address"), QStringLiteral("127.0.0.1"),
            QStringLiteral("--receive-key"),     QString::fromLatin1(TheKey),
            QStringLiteral("--receive-file"),    file};
}

struct ReceivingProgram {
    SettingsWindow settings;
    BoardWindow board;
    ProgramExtension extension = WebViewExtension();
    std::shared_ptr<void> attached;
    QStringList messages;

    // `file` as the command line names one: opened before the start's end.
    explicit ReceivingProgram(const QStringList& options = {}, const QString& file = {}) {
        settings.setBoard(&board);
        settings.messageBox = [this](const QString& text) { messages.append(text); };
        QCommandLineParser parser;
        extension.addOptions(parser);
        EXPECT_TRUE(parser.parse(QStringList{QStringLiteral("zarvik-board")} + options))
            << parser.errorText().toStdString();
        attached = extension.attach(parser, settings, board);
        if (!file.isEmpty()) {
            EXPECT_TRUE(settings.openResultsFile(file));
        }
        extension.started();
    }
    ReceiveControls& controls() { return *settings.findChild<ReceiveControls*>(); }
    QString status() { return controls().statusAction()->text(); }
    QString mark() { return settings.fileStatusMark->accessibleDescription(); }
};

TEST(Receiving, FromTheCommandLineFillsTheFileTheWindowFollows) {
    QTemporaryDir dir;
    const quint16 port = FreePorts(1)[0];
    const QString file = dir.filePath(QStringLiteral("событие.vkd"));
    ReceivingProgram program(LocalReceiver(port, file));
    ASSERT_TRUE(program.controls().receiving()) << program.controls().failure().toStdString();
    EXPECT_TRUE(program.status().contains(QStringLiteral("только этот компьютер")));
    EXPECT_TRUE(program.status().contains(QStringLiteral("сообщений ещё не было")));

    ASSERT_EQ(Fetch(port, PostSportOrg(TheKey)).status, 200);
    // Named for the event, the file was awaited from the start; it is read as it comes.
    EXPECT_EQ(program.settings.session.source(), file);
    EXPECT_TRUE(QTest::qWaitFor([&] { return program.settings.session.groupModel.rowCount() == 1; },
                                Patience));
    EXPECT_TRUE(
        program.status().startsWith(QStringLiteral("Получено 0 с назад от SportOrg (127.0.0.1)")))
        << program.status().toStdString();
    EXPECT_TRUE(program.mark().contains(QStringLiteral("Получено")))
        << program.mark().toStdString();

    ASSERT_EQ(Fetch(port, PostSportOrg("not-the-key-at-all!!")).status, 403);
    EXPECT_TRUE(program.status().contains(QStringLiteral("неверный ключ")));
    EXPECT_TRUE(program.status().contains(QStringLiteral("отказов: 1")));
    EXPECT_TRUE(program.mark().contains(QStringLiteral("неверный ключ")));
    EXPECT_TRUE(program.messages.isEmpty()) << program.messages.join(u'\n').toStdString();
}

// The received event's lines are built as a result list's are, and get a list's first look: at
// the board's first start it is fitted to a column (with the default three columns the result
// stays and the long club gives way), and its widths follow the messages that come later.
TEST(Receiving, TheEventsLookFitsTheBoardAndFollowsLaterMessages) {
    QTemporaryDir dir;
    const quint16 port = FreePorts(1)[0];
    ReceivingProgram program(LocalReceiver(port, dir.filePath(QStringLiteral("got.vkd"))));
    SettingsWindow& settings = program.settings;
    settings.widthEdit->setText(QStringLiteral("1920"));
    settings.heightEdit->setText(QStringLiteral("1000"));
    // Bold, as boards often are: its letters are wider still than its zeros.
    settings.boardFont.setBold(true);
    auto person = [](const char* id, const char* result) {
        return QByteArray(R"({"id":")") + id + R"(","ref_id":")" + id +
               R"(","group_name":"М21","name":"Иванов Иван","organization":"Спортивный )"
               R"(клуб «Московский университет»","start":36000,"result_ms":)" +
               result + R"(,"result_status":"OK"})";
    };
    ASSERT_EQ(
        Fetch(port, PostSportOrg(TheKey, "{\"persons\":[" + person("p1", "246512") + "]}")).status,
        200);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return settings.session.groupModel.rowCount() == 1; }, Patience));
    settings.startBoard();
    QTest::qWait(20);
    EXPECT_EQ(settings.session.gridModel.cell(1, 1), QStringLiteral("да")) << "name";
    EXPECT_EQ(settings.session.gridModel.cell(1, 3), QStringLiteral("да")) << "result";
    EXPECT_EQ(settings.session.gridModel.cell(1, 2), QStringLiteral("нет")) << "club";
    EXPECT_TRUE(program.messages.isEmpty()) << program.messages.join(u'\n').toStdString();

    // A result of an hour (1:06:50.12) is longer than the first one (41:05.12), and a status
    // word is measured in the board's font: Cyrillic letters are wider than zeros.
    const int resultWidth = settings.session.gridModel.cell(2, 3).toInt();
    const QByteArray overTime =
        R"({"id":"p3","ref_id":"p3","group_name":"М21","name":"Петров Пётр","start":36000,)"
        R"("result_ms":246500,"result_status":"OVERTIME"})";
    ASSERT_EQ(Fetch(port, PostSportOrg(TheKey, "{\"persons\":[" + person("p2", "401012") + "," +
                                                   overTime + "]}"))
                  .status,
              200);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return settings.session.gridModel.cell(2, 3).toInt() >= resultWidth + 2; }, Patience))
        << settings.session.gridModel.cell(2, 3).toStdString();
    const QFontMetrics metrics(settings.boardFont);
    EXPECT_LE(
        metrics.horizontalAdvance(QStringLiteral("превыш. КВ")),
        metrics.horizontalAdvance(QString(settings.session.gridModel.cell(2, 3).toInt(), u'0')));
}

// A board started before the first message, as an unattended one is, gets the event's look
// fitted when the event comes.
TEST(Receiving, ABoardStartedBeforeTheEventGetsItsLookFitted) {
    QTemporaryDir dir;
    const quint16 port = FreePorts(1)[0];
    ReceivingProgram program(LocalReceiver(port, dir.filePath(QStringLiteral("got.vkd"))));
    SettingsWindow& settings = program.settings;
    settings.widthEdit->setText(QStringLiteral("1600"));
    settings.heightEdit->setText(QStringLiteral("1000"));
    settings.startBoard();
    QTest::qWait(20);
    const QByteArray longClub =
        R"({"persons":[{"id":"p1","ref_id":"p1","group_name":"М21","name":"Иванов Иван",)"
        R"("organization":"Спортивный клуб «Московский университет»","start":36000,)"
        R"("result_ms":246500,"result_status":"OK"}]})";
    ASSERT_EQ(Fetch(port, PostSportOrg(TheKey, longClub)).status, 200);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return settings.session.groupModel.rowCount() == 1; }, Patience));
    EXPECT_EQ(settings.session.gridModel.cell(1, 3), QStringLiteral("да")) << "result";
    EXPECT_EQ(settings.session.gridModel.cell(1, 2), QStringLiteral("нет")) << "club";
}

// Fields that a later message brings (a relay's legs, after the first finishers) take the
// event's look for them, as the first fields did: the legs stay out of the board's rows.
TEST(Receiving, FieldsOfALaterMessageTakeTheEventsLook) {
    QTemporaryDir dir;
    const quint16 port = FreePorts(1)[0];
    ReceivingProgram program(LocalReceiver(port, dir.filePath(QStringLiteral("got.vkd"))));
    FieldGridModel& grid = program.settings.session.gridModel;
    ASSERT_EQ(Fetch(port, PostSportOrg(TheKey)).status, 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.settings.session.groupModel.rowCount() == 1; },
                                Patience));
    const int rowsBefore = grid.gridRowCount();
    auto leg = [](int lap, int start) {
        return QByteArray(R"({"id":"l)") + QByteArray::number(lap) + R"(","ref_id":"l)" +
               QByteArray::number(lap) +
               R"(","group_name":"Эстафета","name":"Орлов Олег","organization":"Динамо",)"
               R"("relay_team":1,"lap":)" +
               QByteArray::number(lap) + R"(,"start":)" + QByteArray::number(start) +
               R"(,"result_ms":180000,"result_status":"OK"})";
    };
    ASSERT_EQ(Fetch(port, PostSportOrg(TheKey, "{\"persons\":[" + leg(1, 36000) + "," +
                                                   leg(2, 37800) + "]}"))
                  .status,
              200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid.gridRowCount() > rowsBefore; }, Patience));
    for (int row = rowsBefore; row < grid.gridRowCount(); ++row)
        EXPECT_EQ(grid.cell(1, row), QStringLiteral("нет")) << "row " << row;
}

// A message that makes the file smaller (a person deleted) reaches a running board as soon as
// one that makes it larger: the file is replaced whole, never caught half-written, and the
// board does not wait for it to stand still (seconds, then the next poll, 15 s away).
TEST(Receiving, ADeletionReachesTheRunningBoardAtOnce) {
    QTemporaryDir dir;
    const quint16 port = FreePorts(1)[0];
    ReceivingProgram program(LocalReceiver(port, dir.filePath(QStringLiteral("got.vkd"))));
    SettingsWindow& settings = program.settings;
    const QByteArray second =
        R"({"persons":[{"id":"p2","ref_id":"p2","group_name":"М21","name":"Петров Пётр",)"
        R"("start":36060,"result_ms":240000,"result_status":"OK"}]})";
    ASSERT_EQ(Fetch(port, PostSportOrg(TheKey)).status, 200);
    ASSERT_EQ(Fetch(port, PostSportOrg(TheKey, second)).status, 200);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return settings.session.results().lineCount() == 2; }, Patience));
    settings.startBoard();
    QTest::qWait(20);
    ASSERT_EQ(Fetch(port, PostSportOrg(TheKey, R"({"persons":[{"ref_id":"p2"}]})")).status, 200);
    EXPECT_TRUE(QTest::qWaitFor([&] { return settings.session.results().lineCount() == 1; }, 1500));
}

// A file the operator named is theirs: a message does not take the window away from it.
TEST(Receiving, LeavesAFileTheOperatorOpened) {
    QTemporaryDir dir;
    const quint16 port = FreePorts(1)[0];
    const QString own = dir.filePath(QStringLiteral("own.vkd"));
    ASSERT_TRUE(WriteFile(own, "1\tЖ21\t1\t1\tКто-то\n"));
    ReceivingProgram program(LocalReceiver(port, dir.filePath(QStringLiteral("got.vkd"))), own);
    ASSERT_EQ(Fetch(port, PostSportOrg(TheKey)).status, 200);
    EXPECT_EQ(program.settings.session.source(), own);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("got.vkd"))));
}

TEST(Receiving, NeverTakesTheWebViewsPortNorAShortKey) {
    const quint16 port = FreePorts(1)[0];
    ReceivingProgram same({QStringLiteral("--serve"), QString::number(port),
                           QStringLiteral("--receive"), QString::number(port)});
    EXPECT_FALSE(same.controls().receiving());
    EXPECT_TRUE(same.controls().failure().contains(QStringLiteral("в браузере")));
    ReceivingProgram shortKey({QStringLiteral("--receive"), QString::number(FreePorts(1)[0]),
                               QStringLiteral("--receive-key"), QStringLiteral("abc")});
    EXPECT_FALSE(shortKey.controls().receiving());
}

// Nor is the board served on the port results are received on, on another address either
// (which the system alone would allow), whether switched on in the menu or by a setup.
TEST(Receiving, TheWebViewNeverTakesTheReceivePort) {
    const quint16 port = FreePorts(1)[0];
    ReceivingProgram program({QStringLiteral("--receive"), QString::number(port),
                              QStringLiteral("--receive-address"), QStringLiteral("127.0.0.1")});
    ASSERT_TRUE(program.controls().receiving()) << program.controls().failure().toStdString();
    WebViewControls& web = *program.settings.findChild<WebViewControls*>();
    web.setPlace(QStringLiteral("127.0.0.2"), port);
    web.switchAction()->trigger();
    EXPECT_FALSE(web.serving());
    const QString taken = QStringLiteral("Порт %1 занят приёмом результатов").arg(port);
    ASSERT_EQ(program.messages.size(), 1);
    EXPECT_TRUE(program.messages[0].contains(taken)) << program.messages[0].toStdString();
    EXPECT_EQ(web.statusAction()->text(), taken);
    BoardSetup setup;
    setup.webServe = true;
    setup.webAddress = QStringLiteral("127.0.0.2");
    setup.webPort = port;
    const QStringList problems = program.settings.setupFiles->apply(setup);
    EXPECT_TRUE(problems.join(QLatin1Char('\n')).contains(taken))
        << problems.join(' ').toStdString();
    EXPECT_FALSE(web.serving());
    // Once receiving stops, the port is the board's to take.
    program.controls().setReceiving(false);
    EXPECT_TRUE(web.setServing(true)) << web.failure().toStdString();
}

// Receiving on every address of the machine is said on the status line, and stopping is too.
TEST(Receiving, BeyondThisMachineSaysSo) {
    ReceivingProgram program;
    ReceiveControls::Place place;
    place.port = FreePorts(1)[0];
    program.controls().setPlace(place);
    ASSERT_TRUE(program.controls().setReceiving(true))
        << program.controls().failure().toStdString();
    EXPECT_TRUE(program.status().contains(QStringLiteral("видно из сети")))
        << program.status().toStdString();
    EXPECT_TRUE(program.mark().contains(QStringLiteral("видно из сети")));
    program.controls().setReceiving(false);
    EXPECT_EQ(program.status(), QStringLiteral("Результаты по сети не принимаются"));
    EXPECT_FALSE(program.mark().contains(QStringLiteral("Приём по сети")));
}

// A setup keeps where and with which key results are received; loaded, it receives there again.
TEST(Receiving, IsKeptInSetups) {
    QTemporaryDir dir;
    const quint16 port = FreePorts(1)[0];
    const QString setup = dir.filePath(QStringLiteral("hall.ini"));
    QString key;
    {
        ReceivingProgram program;
        ReceiveControls::Place place;
        place.address = QStringLiteral("127.0.0.1");
        place.port = port;
        place.file = dir.filePath(QStringLiteral("event.vkd"));
        program.controls().setPlace(place);
        ASSERT_TRUE(program.controls().setReceiving(true));
        key = program.controls().place().key;
        EXPECT_GE(key.size(), 16);
        ASSERT_TRUE(program.settings.setupFiles->save(setup));
    }
    ReceivingProgram again;
    EXPECT_FALSE(again.controls().receiving());
    ASSERT_TRUE(again.settings.setupFiles->load(setup)) << again.messages.join(u'\n').toStdString();
    ASSERT_TRUE(again.controls().receiving());
    EXPECT_EQ(again.controls().place().key, key);
    EXPECT_EQ(Fetch(port, PostSportOrg(key.toUtf8())).status, 200);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("event.vkd"))));
}

} // namespace

namespace {

// The dialog gives the addresses to paste as the operator's choices make them.
TEST(ReceiveDialog, ShowsTheAddressesToPasteAndCopiesThem) {
    ReceiveControls::Place now;
    now.port = 8091;
    now.key = QString::fromLatin1(TheKey);
    ReceiveDialog dialog(nullptr, now, false);
    auto edit = [&dialog](const char* name) {
        return dialog.findChild<QLineEdit*>(QString::fromLatin1(name));
    };
    const QString lan = LanAddress();
    EXPECT_EQ(edit("sportOrgAddress")->text(),
              QStringLiteral("http://%1:8091/sportorg?key=%2").arg(lan, now.key));
    EXPECT_EQ(edit("meosAddress")->text(), QStringLiteral("http://%1:8091/meos").arg(lan));
    EXPECT_EQ(edit("meosPassword")->text(), now.key);
    EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("receiveStop")));

    edit("receiveAddress")->setText(QStringLiteral("10.1.2.3"));
    dialog.findChild<QSpinBox*>(QStringLiteral("receivePort"))->setValue(9000);
    dialog.findChild<QPushButton*>(QStringLiteral("receiveNewKey"))->click();
    const QString key = edit("receiveKey")->text();
    EXPECT_NE(key, now.key);
    EXPECT_EQ(edit("sportOrgAddress")->text(),
              QStringLiteral("http://10.1.2.3:9000/sportorg?key=%1").arg(key));
    EXPECT_EQ(dialog.place().port, 9000);
    EXPECT_EQ(dialog.place().key, key);
    dialog.findChild<QPushButton*>(QStringLiteral("meosAddressCopy"))->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("http://10.1.2.3:9000/meos"));
}

} // namespace
