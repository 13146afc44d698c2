// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/HttpFetch.h"
#include "web/ResultsReceiver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <vector>

// The receiver on a port of its own, spoken to over real sockets as SportOrg and MeOS speak.

namespace {

const QString Key = QStringLiteral("k3yK3yk3yK3yk3yK3y");

QByteArray Gzip(const QByteArray& bytes) {
    z_stream s{};
    deflateInit2(&s, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&s, uLong(bytes.size()))), '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    s.avail_in = uInt(bytes.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    out.truncate(qsizetype(s.total_out));
    deflateEnd(&s);
    return out;
}

QByteArray Post(const QByteArray& target, const QByteArray& body, const QByteArray& headers = {}) {
    return "POST " + target +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n" + headers + "\r\n" + body;
}

QByteArray SportOrg(const QByteArray& body, const QByteArray& key = Key.toUtf8(),
                    const QByteArray& headers = "Content-Type: application/json\r\n") {
    return Post("/sportorg?key=" + key + "&id=1", body, headers);
}
QByteArray Meos(const QByteArray& body, const QByteArray& pwd = Key.toUtf8()) {
    return Post("/meos", body, "competition: 1\r\npwd: " + pwd + "\r\n");
}

const QByteArray OnePerson =
    R"({"persons":[{"id":"p1","ref_id":"p1","bib":101,"group_name":"М21","name":"Иванов Иван",)"
    R"("organization":"СК Азимут","out_of_competition":false,"start":36000,"result_ms":246500,)"
    R"("result_status":"OK"}]})";
const QByteArray OtherPerson =
    R"({"persons":[{"id":"p2","ref_id":"p2","bib":102,"group_name":"Ж21","name":"Петрова Анна",)"
    R"("organization":"СК Азимут","start":36000,"result_ms":256500,"result_status":"OK"}]})";
const QByteArray MopEvent = R"(<?xml version="1.0" encoding="UTF-8"?>
<MOPComplete xmlns="http://www.melin.nu/mop"><cls id="1" ord="1">М21</cls><org id="5">СК Азимут</org>
<cmp id="11"><base org="5" cls="1" stat="1" st="360000" rt="24650" bib="101">Андреев Антон</base></cmp></MOPComplete>)";

struct Receiver {
    explicit Receiver(const QString& folder, ResultsReceiver::Limits limits = {}) {
        receiver.setLimits(limits);
        receiver.setKey(Key);
        receiver.setFiles(folder + QStringLiteral("/SportOrg.vkd"),
                          folder + QStringLiteral("/MeOS.vkd"));
        EXPECT_TRUE(receiver.listen(QHostAddress::LocalHost, 0))
            << receiver.errorString().toStdString();
    }
    quint16 port() const { return receiver.port(); }
    ResultsReceiver receiver;
};

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct RequestCase {
    const char* name;
    QByteArray request;
    int status;
    QByteArray answer; // contained in the answer's body
    const char* file;  // the file that then holds the result, or nothing
    bool refused;      // counted as refused
};

class Requests : public testing::TestWithParam<RequestCase> {};

TEST_P(Requests, AreAnsweredAndChangeTheFileOnlyWhenTaken) {
    QTemporaryDir dir;
    Receiver r(dir.path());
    const RequestCase& c = GetParam();
    const Reply reply = Fetch(r.port(), c.request);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_TRUE(reply.body.contains(c.answer)) << reply.body.constData();
    for (const char* name : {"SportOrg.vkd", "MeOS.vkd"}) {
        const QByteArray lines = ReadFile(dir.filePath(QString::fromLatin1(name)));
        if (c.file && qstrcmp(c.file, name) == 0)
            EXPECT_TRUE(lines.contains("41:05")) << name;
        else
            EXPECT_TRUE(lines.isEmpty()) << name;
    }
    EXPECT_EQ(r.receiver.refusedCount(), c.refused ? 1 : 0);
}

const RequestCase RequestCases[] = {
    {"SportOrgPlain", SportOrg(OnePerson), 200, R"({"response":"OK"})", "SportOrg.vkd", false},
    {"SportOrgGzip", SportOrg(Gzip(OnePerson), Key.toUtf8(), "Content-Encoding: gzip\r\n"), 200,
     R"({"response":"OK"})", "SportOrg.vkd", false},
    {"SportOrgWrongKey", SportOrg(OnePerson, "k3yK3yk3yK3yk3yK3Y"), 403, "", nullptr, true},
    {"SportOrgNoKey", Post("/sportorg", OnePerson), 403, "", nullptr, true},
    {"SportOrgKeyPrefix", SportOrg(OnePerson, "k3yK3yk3yK3yk3y"), 403, "", nullptr, true},
    {"SportOrgNotJson", SportOrg("<persons/>"), 400, "ERROR", nullptr, true},
    {"SportOrgBrokenGzip",
     SportOrg(Gzip(OnePerson).chopped(4), Key.toUtf8(), "Content-Encoding: gzip\r\n"), 400, "ERROR",
     nullptr, true},
    {"SportOrgUnknownPacking", SportOrg(OnePerson, Key.toUtf8(), "Content-Encoding: br\r\n"), 415,
     "", nullptr, true},
    {"MeosMop", Meos(MopEvent), 200, R"(<MOPStatus status="OK">)", "MeOS.vkd", false},
    {"MeosWrongPassword", Meos(MopEvent, "nope"), 200, R"(status="BADPWD")", nullptr, true},
    {"MeosNoPassword", Post("/meos", MopEvent), 200, R"(status="BADPWD")", nullptr, true},
    {"MeosCutMessage", Meos(MopEvent.chopped(30)), 200, R"(status="ERROR")", nullptr, true},
    {"MeosNotZip", Meos("PK\x03\x04 and nothing of an archive"), 200, R"(status="ERROR")", nullptr,
     true},
    {"OtherPath", Post("/board", OnePerson), 404, "", nullptr, false},
    {"Get", "GET /sportorg?key=" + Key.toUtf8() + " HTTP/1.1\r\n\r\n", 405, "", nullptr, false},
    {"Chunked",
     "POST /sportorg?key=" + Key.toUtf8() +
         " HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
     411, "", nullptr, false},
    {"TwoLengths",
     "POST /sportorg?key=" + Key.toUtf8() +
         " HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}",
     400, "", nullptr, false},
    // Declared, never sent: refused before a byte of it is held.
    {"HundredMegabytes",
     "POST /sportorg?key=" + Key.toUtf8() + " HTTP/1.1\r\nContent-Length: 104857600\r\n\r\n", 413,
     "", nullptr, true},
};

INSTANTIATE_TEST_SUITE_P(, Requests, testing::ValuesIn(RequestCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A bomb: a few hundred kilobytes that would inflate past the bound.
TEST(Receiver, RefusesAGzipBombAndKeepsTheEvent) {
    QTemporaryDir dir;
    ResultsReceiver::Limits limits;
    limits.unpackedBytes = 4 * 1024 * 1024;
    Receiver r(dir.path(), limits);
    ASSERT_EQ(Fetch(r.port(), SportOrg(OnePerson)).status, 200);
    const QByteArray before = ReadFile(dir.filePath(QStringLiteral("SportOrg.vkd")));
    const QByteArray bomb = Gzip(QByteArray(64 * 1024 * 1024, ' '));
    const Reply reply = Fetch(r.port(), SportOrg(bomb, Key.toUtf8(), "Content-Encoding: gzip\r\n"));
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("SportOrg.vkd"))), before);
    EXPECT_TRUE(r.receiver.last().refused);
    EXPECT_FALSE(r.receiver.last().why.isEmpty());
}

// A message cut short by its sender changes nothing, and the next one is taken.
TEST(Receiver, AMessageCutShortChangesNothing) {
    QTemporaryDir dir;
    Receiver r(dir.path());
    const QByteArray whole = SportOrg(OnePerson);
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, r.port());
        ASSERT_TRUE(socket.waitForConnected(Patience));
        socket.write(whole.chopped(20));
        ASSERT_TRUE(socket.waitForBytesWritten(Patience));
        QTest::qWait(100);
    }
    QTest::qWait(100);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("SportOrg.vkd"))));
    EXPECT_EQ(Fetch(r.port(), whole).status, 200);
    EXPECT_TRUE(ReadFile(dir.filePath(QStringLiteral("SportOrg.vkd"))).contains("Иванов Иван"));
}

// A board started again goes on with the event it had: the next message adds to it.
TEST(Receiver, ARestartKeepsTheEvent) {
    QTemporaryDir dir;
    {
        Receiver r(dir.path());
        ASSERT_EQ(Fetch(r.port(), SportOrg(OnePerson)).status, 200);
    }
    Receiver again(dir.path());
    ASSERT_EQ(Fetch(again.port(), SportOrg(OtherPerson)).status, 200);
    const QByteArray lines = ReadFile(dir.filePath(QStringLiteral("SportOrg.vkd")));
    EXPECT_TRUE(lines.contains("Иванов Иван"));
    EXPECT_TRUE(lines.contains("Петрова Анна"));
}

// Messages after the first are added to the kept event, and a board started again shows all
// of them, a deletion among them; the kept event is written whole again once what was added
// outgrows it, so it never grows past twice its size and a message.
TEST(Receiver, ARestartKeepsEveryMessageAddedAndTheKeptEventStaysBounded) {
    QTemporaryDir dir;
    const QByteArray deletion = R"({"persons":[{"ref_id":"p1"}]})";
    {
        Receiver r(dir.path());
        for (const QByteArray& message : {OnePerson, OtherPerson, deletion})
            ASSERT_EQ(Fetch(r.port(), SportOrg(message)).status, 200);
    }
    const QString kept = dir.filePath(QStringLiteral(".SportOrg.vkd.event"));
    EXPECT_EQ(ReadFile(kept).count('\n'), 3);
    const QByteArray shown = ReadFile(dir.filePath(QStringLiteral("SportOrg.vkd")));
    Receiver again(dir.path());
    const QByteArray late =
        R"({"persons":[{"id":"p3","ref_id":"p3","bib":103,"group_name":"М21","name":"Сидоров Пётр",)"
        R"("start":36000,"result_ms":236500,"result_status":"OK"}]})";
    ASSERT_EQ(Fetch(again.port(), SportOrg(late)).status, 200);
    const QByteArray lines = ReadFile(dir.filePath(QStringLiteral("SportOrg.vkd")));
    EXPECT_TRUE(shown.contains("Петрова Анна"));
    EXPECT_FALSE(shown.contains("Иванов Иван"));
    EXPECT_TRUE(lines.contains("Петрова Анна"));
    EXPECT_TRUE(lines.contains("Сидоров Пётр"));
    EXPECT_FALSE(lines.contains("Иванов Иван"));

    ResultsReceiver::Feed feed;
    feed.path = dir.filePath(QStringLiteral("bounded.vkd"));
    const QString bounded = dir.filePath(QStringLiteral(".bounded.vkd.event"));
    ASSERT_TRUE(feed.event.takeSportOrg(OnePerson).taken);
    ASSERT_FALSE(ResultsReceiver::writeFiles(feed, 1 << 20));
    qint64 whole = QFileInfo(bounded).size();
    int wholeAgain = 0;
    for (int round = 0; round < 12; ++round) {
        ASSERT_TRUE(feed.event.takeSportOrg(round % 2 ? OnePerson : OtherPerson).taken);
        ASSERT_FALSE(ResultsReceiver::writeFiles(feed, 1 << 20));
        const QByteArray written = ReadFile(bounded);
        if (written.count('\n') == 1) {
            whole = written.size();
            ++wholeAgain;
        }
        EXPECT_LE(written.size(), 2 * whole) << "round " << round;
    }
    EXPECT_GT(wholeAgain, 0);
    EXPECT_LT(wholeAgain, 6);
    ReceivedEvent restored;
    ASSERT_TRUE(restored.restore(ReadFile(bounded)));
    EXPECT_EQ(restored.lines(), feed.event.lines());
}

// A message whose files cannot be written is refused, and stays refused: what a later message
// writes holds nothing of it, in its group nor elsewhere.
TEST(Receiver, AMessageWhoseFilesCannotBeWrittenLeavesNothingBehind) {
    QTemporaryDir dir;
    Receiver r(dir.path());
    ASSERT_EQ(Fetch(r.port(), SportOrg(OnePerson)).status, 200);
    const QByteArray sameGroup =
        R"({"persons":[{"id":"p3","ref_id":"p3","bib":103,"group_name":"М21","name":"Сидоров Пётр",)"
        R"("start":36000,"result_ms":236500,"result_status":"OK"}]})";
    // A folder where the kept event goes: the file cannot replace it.
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral(".SportOrg.vkd.event"))));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral(".SportOrg.vkd.event")));
    EXPECT_EQ(Fetch(r.port(), SportOrg(sameGroup)).status, 400);
    EXPECT_TRUE(r.receiver.last().refused);
    ASSERT_TRUE(QDir(dir.path()).rmdir(QStringLiteral(".SportOrg.vkd.event")));
    ASSERT_EQ(Fetch(r.port(), SportOrg(OtherPerson)).status, 200);
    const QByteArray lines = ReadFile(dir.filePath(QStringLiteral("SportOrg.vkd")));
    EXPECT_TRUE(lines.contains("Иванов Иван"));
    EXPECT_TRUE(lines.contains("Петрова Анна"));
    EXPECT_FALSE(lines.contains("Сидоров Пётр"));
}

// One file for both programs: the program that sends last is the event.
TEST(Receiver, OneFileForBothProgramsHoldsTheLastProgramsEvent) {
    QTemporaryDir dir;
    Receiver r(dir.path());
    const QString file = dir.filePath(QStringLiteral("event.vkd"));
    r.receiver.setFiles(file, file);
    ASSERT_EQ(Fetch(r.port(), SportOrg(OnePerson)).status, 200);
    ASSERT_EQ(Fetch(r.port(), Meos(MopEvent)).status, 200);
    EXPECT_TRUE(ReadFile(file).contains("Андреев Антон"));
    EXPECT_FALSE(ReadFile(file).contains("Иванов Иван"));
}

// One address cannot hold every connection, nor hold one open by trickling its head.
TEST(Receiver, BoundsConnectionsPerAddressAndTheTimeOfAHead) {
    QTemporaryDir dir;
    ResultsReceiver::Limits limits;
    limits.headerMs = 300;
    Receiver r(dir.path(), limits);
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 20; ++i) {
        held.push_back(std::make_unique<QTcpSocket>());
        held.back()->connectToHost(QHostAddress::LocalHost, r.port());
        held.back()->write("POST /sportorg?key=");
    }
    QTest::qWait(150);
    int open = 0;
    for (const auto& socket : held)
        open += socket->state() == QAbstractSocket::ConnectedState;
    EXPECT_EQ(open, limits.perAddress);
    EXPECT_EQ(
        Fetch(r.port(), SportOrg(OnePerson), QHostAddress(QStringLiteral("127.0.0.2"))).status,
        200);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(held.begin(), held.end(), [](const auto& socket) {
                return socket->state() == QAbstractSocket::UnconnectedState;
            });
        },
        Patience));
}

// An event as large as a big race sends at once, every result an hour and more.
QByteArray LargeEvent(int persons) {
    QByteArray large = R"({"persons":[)";
    for (int i = 0; i < persons; ++i) {
        large += QStringLiteral(R"(%1{"id":"p%2","ref_id":"p%2","bib":%2,"group_name":"Группа %3",)"
                                R"("name":"Участник %2","organization":"СК %3","start":36000,)"
                                R"("result_ms":%4,"result_status":"OK"})")
                     .arg(i ? "," : "")
                     .arg(i)
                     .arg(i % 40)
                     .arg(360'000 + i * 100)
                     .toUtf8();
    }
    large += "]}";
    return large;
}

// An event as large as a big race sends at once: the window's own timer goes on firing while
// it is taken, and a message that came after it (a time none of its results has) is taken after
// it.
TEST(Receiver, TakesALargeMessageOffTheWindowsThreadAndInTheOrderMessagesCame) {
    QTemporaryDir dir;
    Receiver r(dir.path());
    const QByteArray large = LargeEvent(20'000);
    const QByteArray later =
        R"({"persons":[{"id":"p7","ref_id":"p7","bib":7,"group_name":"Группа 7",)"
        R"("name":"Участник 7","organization":"СК 7","start":36000,"result_ms":246500,)"
        R"("result_status":"OK"}]})";

    int ticksWhileTaking = 0;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (r.receiver.takingCount() > 0)
            ++ticksWhileTaking;
    });
    timer.start();
    QTcpSocket first;
    first.connectToHost(QHostAddress::LocalHost, r.port());
    ASSERT_TRUE(first.waitForConnected(Patience));
    first.write(SportOrg(large));
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.receiver.takingCount() > 0; }, Patience));
    // Another sender is answered meanwhile, before the large message is.
    EXPECT_EQ(Fetch(r.port(), SportOrg(later, "wrong")).status, 403);
    QByteArray firstReply = first.readAll();
    EXPECT_TRUE(firstReply.isEmpty()) << firstReply.constData();
    const Reply second = Fetch(r.port(), SportOrg(later));
    EXPECT_EQ(second.status, 200);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            firstReply += first.readAll();
            return firstReply.contains(R"({"response":"OK"})");
        },
        Patience))
        << firstReply.constData();
    EXPECT_GT(ticksWhileTaking, 0);
    EXPECT_EQ(r.receiver.takingCount(), 0);
    EXPECT_EQ(r.receiver.takenCount(), 2);
    const QByteArray lines = ReadFile(dir.filePath(QStringLiteral("SportOrg.vkd")));
    EXPECT_TRUE(lines.contains("Участник 19999"));
    EXPECT_TRUE(lines.contains("41:05"));
}

// Messages waiting to be taken hold their bytes, even once their sender has gone: more is
// refused as busy until they are taken.
TEST(Receiver, MessagesWaitingToBeTakenStayWithinTheBytesHeld) {
    QTemporaryDir dir;
    const QByteArray large = LargeEvent(20'000);
    ResultsReceiver::Limits limits;
    limits.heldBytes = large.size() + 100;
    Receiver r(dir.path(), limits);
    {
        QTcpSocket gone;
        gone.connectToHost(QHostAddress::LocalHost, r.port());
        ASSERT_TRUE(gone.waitForConnected(Patience));
        gone.write(SportOrg(large));
        ASSERT_TRUE(QTest::qWaitFor([&] { return r.receiver.takingCount() > 0; }, Patience));
    }
    EXPECT_EQ(Fetch(r.port(), SportOrg(OnePerson)).status, 503);
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.receiver.takingCount() == 0; }, Patience));
    EXPECT_EQ(Fetch(r.port(), SportOrg(OnePerson)).status, 200);
    EXPECT_EQ(r.receiver.takenCount(), 2);
}

TEST(ReceiveKey, IsLongAndOfLettersAndDigits) {
    const QString a = MakeReceiveKey();
    EXPECT_GE(a.size(), 16);
    EXPECT_TRUE(std::all_of(a.begin(), a.end(),
                            [](QChar c) { return c.unicode() < 128 && c.isLetterOrNumber(); }));
    EXPECT_NE(a, MakeReceiveKey());
}

} // namespace
