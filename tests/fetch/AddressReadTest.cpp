// SPDX-License-Identifier: GPL-3.0-or-later
#include "fetch/AddressRead.h"
#include "results/IofResultList.h"
#include "results/ReadStability.h"
#include "results/ResultsLoader.h"
#include "support/FreePorts.h"
#include "support/ResultsServer.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcessEnvironment>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

const QByteArray TwoLines = "0\tМ21\n1\tМ21\tАндреев Антон\t41:05\n";

QJsonObject Answer(std::initializer_list<std::pair<QString, QJsonValue>> fields) {
    QJsonObject answer;
    for (const auto& [key, value] : fields)
        answer.insert(key, value);
    return answer;
}

struct FetchCase {
    const char* name;
    QJsonObject answers; // the whole table; the case fetches "/a"
    bool ok;
    ReadFailure failure;
    const char* reasonHas;
};

class AddressReadTest : public ::testing::Test {
protected:
    ResultsServer server;
};

// What one fetch of one answer gives: the body whole, however it is sent, or the reason.
TEST_F(AddressReadTest, OneFetchTellsEachAnswerApart) {
    const QString body = QString::fromUtf8(TwoLines);
    const FetchCase cases[] = {
        {"length", {{"/a", Answer({{"body", body}})}}, true, ReadFailure::None, ""},
        {"chunked",
         {{"/a", Answer({{"body", body}, {"chunked", true}})}},
         true,
         ReadFailure::None,
         ""},
        {"until close",
         {{"/a", Answer({{"body", body}, {"close", true}})}},
         true,
         ReadFailure::None,
         ""},
        {"two redirects",
         {{"/a", Answer({{"redirect", "/b"}})},
          {"/b", Answer({{"redirect", "/c"}})},
          {"/c", Answer({{"body", body}})}},
         true,
         ReadFailure::None,
         ""},
        {"cut short",
         {{"/a", Answer({{"body", body}, {"cut", 10}})}},
         false,
         ReadFailure::Changing,
         "оборван"},
        {"not found", {}, false, ReadFailure::AddressFailed, "404"},
        {"password wanted",
         {{"/a", Answer({{"status", 401}, {"body", "who?"}})}},
         false,
         ReadFailure::AddressFailed,
         "требует имя и пароль (401"},
        {"server error",
         {{"/a", Answer({{"status", 500}, {"body", "oops"}})}},
         false,
         ReadFailure::AddressFailed,
         "500"},
        {"four redirects",
         {{"/a", Answer({{"redirect", "/b"}})},
          {"/b", Answer({{"redirect", "/c"}})},
          {"/c", Answer({{"redirect", "/d"}})},
          {"/d", Answer({{"redirect", "/e"}})},
          {"/e", Answer({{"body", body}})}},
         false,
         ReadFailure::AddressFailed,
         "переадресует больше 3"},
        {"a web page",
         {{"/a", Answer({{"body", "\n<!DOCTYPE HTML><html>Вход в сеть</html>"}})}},
         false,
         ReadFailure::AddressFailed,
         "веб-страница"},
        {"redirect to a file",
         {{"/a", Answer({{"redirect", "file:///etc/passwd"}})}},
         false,
         ReadFailure::AddressFailed,
         "не на http"},
    };
    for (const FetchCase& c : cases) {
        SCOPED_TRACE(c.name);
        server.setAnswers(c.answers);
        QByteArray bytes = "left from before";
        const ResultsFileRead read = FetchResultsAddress(server.url("/a"), bytes, {});
        EXPECT_EQ(read.ok, c.ok) << qPrintable(read.error);
        EXPECT_EQ(read.failure, c.failure);
        EXPECT_TRUE(read.error.contains(QString::fromUtf8(c.reasonHas))) << qPrintable(read.error);
        EXPECT_EQ(bytes, c.ok ? TwoLines : QByteArray());
    }
}

// The caps of files hold for answers: a length beyond any list is refused before a byte of the
// body is held, and a body beyond the board's own kind of file once it is read.
TEST_F(AddressReadTest, AnswersLargerThanAFileMayBeAreRefused) {
    const QString large = server.path(QStringLiteral("large.vkd"));
    ASSERT_TRUE(WriteFile(large, QByteArray(MaxResultsFileBytes + 1, 'x')));
    server.setAnswers(
        {{"/huge", Answer({{"body", "x"}, {"length", double(MaxResultListBytes + 1)}})},
         {"/large", Answer({{"file", large}})}});
    for (const char* target : {"/huge", "/large"}) {
        SCOPED_TRACE(target);
        QByteArray bytes;
        const ResultsFileRead read = FetchResultsAddress(server.url(target), bytes, {});
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.failure, ReadFailure::TooLarge);
        EXPECT_TRUE(read.error.startsWith(u"ответ адреса слишком большой ("))
            << qPrintable(read.error);
        EXPECT_TRUE(bytes.isEmpty());
    }
}

TEST_F(AddressReadTest, AnAddressThatDoesNotAnswerIsGivenUpWithinTheBound) {
    server.setAnswers({{"/a", Answer({{"hang", 5}, {"body", "late"}})}});
    QByteArray bytes;
    QElapsedTimer clock;
    clock.start();
    const ResultsFileRead read = FetchResultsAddress(server.url("/a"), bytes, {}, 400);
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.error, QStringLiteral("адрес не отвечает"));
}

TEST_F(AddressReadTest, AddressesThatCannotServeAreRefusedWithTheReason) {
    const QString closed = QStringLiteral("http://127.0.0.1:%1/a").arg(FreePorts(1).front());
    struct Case {
        QString address;
        const char* reasonHas;
    } cases[] = {
        {closed, "не принимает соединений"},
        {QStringLiteral("ftp://127.0.0.1/a"), "не веб-адрес"},
        {QStringLiteral("http:///a"), "не веб-адрес"},
        // TLS spoken to a server that speaks plain HTTP: refused, never read as plain.
        {server.url("/a").replace(QStringLiteral("http:"), QStringLiteral("https:")), "соединени"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        QByteArray bytes;
        const ResultsFileRead read = FetchResultsAddress(c.address, bytes, {}, 2000);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.failure, ReadFailure::AddressFailed);
        EXPECT_TRUE(read.error.contains(QString::fromUtf8(c.reasonHas))) << qPrintable(read.error);
    }
}

// A poll of an unchanged file asks conditionally and loads nothing; a changed one is loaded,
// its new lines added to the board's.
TEST_F(AddressReadTest, PollsAskConditionallyAndAnUnchangedAnswerCostsNoLoad) {
    const QString file = server.path("results.vkd");
    ASSERT_TRUE(WriteFile(file, TwoLines));
    server.setAnswers({{"/results.vkd", Answer({{"file", file}})}});
    const QString address = server.url("/results.vkd");
    ResultsLoader loader;
    ReadStability memory;
    auto poll = [&] {
        QByteArray bytes = loader.takeReadBuffer();
        ResultsFileRead read = FetchResultsAddress(address, bytes, loader.readConfirmation(memory));
        return LoadPolledRead(loader, std::move(read), std::move(bytes), 0, memory);
    };
    const PolledLoad first = poll();
    ASSERT_TRUE(first.report.fileRead);
    EXPECT_EQ(first.report.resultLineCount, 1);
    const PolledLoad second = poll();
    ASSERT_TRUE(second.report.fileRead);
    EXPECT_EQ(loader.lastPath(), ResultsLoader::Path::Unchanged);
    EXPECT_EQ(second.report.resultLineCount, 1);
    EXPECT_EQ(loader.results().lineCount(), 1);

    ASSERT_TRUE(WriteFile(file, TwoLines + "2\tМ21\tБорисов Борис\t42:00\n"));
    const PolledLoad third = poll();
    ASSERT_TRUE(third.report.fileRead);
    EXPECT_EQ(third.report.resultLineCount, 2);
    EXPECT_EQ(loader.lastPath(), ResultsLoader::Path::Appended);
    EXPECT_EQ(server.log(),
              QStringList({"/results.vkd 200", "/results.vkd 304 if-none-match if-modified-since",
                           "/results.vkd 200 if-none-match if-modified-since"}));
}

// A server without validators: a body equal to the last one taken loads nothing either, a
// result list as much as the board's own file.
TEST_F(AddressReadTest, ABodyLikeTheLastOneTakenIsUnchangedWithoutValidators) {
    QFile example(QStringLiteral(EXAMPLES_DIR "/ski-sprint.xml"));
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    const QString list = QString::fromUtf8(example.readAll());
    for (const QString& body : {QString::fromUtf8(TwoLines), list}) {
        server.setAnswers({{"/a", Answer({{"body", body}})}});
        ResultsLoader loader;
        ReadStability memory;
        for (int poll = 0; poll < 2; ++poll) {
            QByteArray bytes = loader.takeReadBuffer();
            ResultsFileRead read =
                FetchResultsAddress(server.url("/a"), bytes, loader.readConfirmation(memory));
            EXPECT_EQ(read.unchanged, poll == 1);
            const PolledLoad load =
                LoadPolledRead(loader, std::move(read), std::move(bytes), 0, memory);
            ASSERT_TRUE(load.report.fileRead) << qPrintable(load.report.error);
            EXPECT_GT(load.report.resultLineCount, 0);
        }
        EXPECT_EQ(loader.lastPath(), ResultsLoader::Path::Unchanged);
    }
}

// The user and password of an address go to its own server, never to one a redirect names.
TEST_F(AddressReadTest, CredentialsGoOnlyToTheAddressesOwnServer) {
    server.setAnswers(
        {{"/a", Answer({{"redirect", server.url("/b", QStringLiteral("localhost"))}})},
         {"/b", Answer({{"body", "x\n"}})}});
    QByteArray bytes;
    QString address = server.url("/a");
    address.replace(QStringLiteral("http://"), QStringLiteral("http://judge:secret@"));
    const ResultsFileRead read = FetchResultsAddress(address, bytes, {});
    EXPECT_TRUE(read.ok) << qPrintable(read.error);
    EXPECT_FALSE(read.error.contains(u"secret"));
    EXPECT_EQ(server.log(), QStringList({"/a 302 authorization", "/b 200"}));
}

// Polls of one address, each asking whether what the last one took is still there, each on a
// thread of its own that ends with it, as the board's reader polls.
class Poller {
public:
    explicit Poller(QString address) : m_address(std::move(address)) {}
    ResultsFileRead poll() {
        ReadConfirmation confirmation;
        confirmation.validators = m_validators;
        m_bytes.clear();
        ResultsFileRead read;
        std::thread([&] { read = FetchResultsAddress(m_address, m_bytes, confirmation); }).join();
        if (read.ok)
            m_validators = read.validators;
        return read;
    }
    const QByteArray& bytes() const { return m_bytes; }

private:
    QString m_address;
    SourceValidators m_validators;
    QByteArray m_bytes;
};

// A connection is used again for the next poll while the server keeps it open, and a new one is
// opened, within the same poll and without failing it, where the server closed it or said it
// would; a redirect to the same server goes on the same connection.
TEST(KeptConnection, IsUsedAgainWhileTheServerKeepsIt) {
    const QString body = QString::fromUtf8(TwoLines);
    struct Case {
        const char* name;
        QJsonObject answer;
        QStringList connections; // of three polls of "/a"
    } cases[] = {
        {"with a length and a tag",
         Answer({{"body", body}, {"etag", "\"v1\""}}),
         {"1 /a", "1 /a", "1 /a"}},
        {"in chunks", Answer({{"body", body}, {"chunked", true}}), {"1 /a", "1 /a", "1 /a"}},
        {"closed after each answer unannounced",
         Answer({{"body", body}, {"drop", true}}),
         {"1 /a", "2 /a", "3 /a"}},
        {"saying it closes",
         Answer({{"body", body}, {"say-close", true}}),
         {"1 /a", "2 /a", "3 /a"}},
        {"ended by closing", Answer({{"body", body}, {"close", true}}), {"1 /a", "2 /a", "3 /a"}},
        {"telling of its idle bound unasked, then closing",
         Answer({{"body", body}, {"idle-408", true}}),
         {"1 /a", "1 408", "2 /a", "2 408", "3 /a", "3 408"}},
        {"through a redirect",
         Answer({{"redirect", "/b"}}),
         {"1 /a", "1 /b", "1 /a", "1 /b", "1 /a", "1 /b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResultsServer server;
        server.setAnswers({{"/a", c.answer}, {"/b", Answer({{"body", body}})}});
        Poller poller(server.url("/a"));
        // Whatever the server does after an answer, it has done before the next poll.
        const auto afterAnswers = [&](int answers) {
            const qsizetype logged = c.connections.size() / 3 * answers;
            for (int wait = 0; wait < 200 && server.connectionLog().size() < logged; ++wait)
                QThread::msleep(10);
        };
        for (int poll = 0; poll < 3; ++poll) {
            afterAnswers(poll);
            const ResultsFileRead read = poller.poll();
            ASSERT_TRUE(read.ok) << "poll " << poll << ": " << qPrintable(read.error);
            EXPECT_EQ(poller.bytes(), read.unchanged ? QByteArray() : TwoLines);
        }
        afterAnswers(3);
        EXPECT_EQ(server.connectionLog(), c.connections);
    }
}

// An exchange that ended before its answer did leaves its connection unused: what is left of
// that answer on it is never read as the next one's.
TEST(KeptConnection, IsNotUsedAgainAfterAnAnswerNotReadToItsEnd) {
    const QString body = QString::fromUtf8(TwoLines);
    struct Case {
        const char* name;
        QJsonObject answer;
        int boundMs;
        ReadFailure failure;
    } cases[] = {
        {"cut short", Answer({{"body", body}, {"cut", 10}}), 2000, ReadFailure::Changing},
        {"not found, its page unread", Answer({{"status", 404}, {"body", body}}), 2000,
         ReadFailure::AddressFailed},
        {"larger than any list",
         Answer({{"body", body}, {"length", double(MaxResultListBytes + 1)}}), 2000,
         ReadFailure::TooLarge},
        {"answered after the poll gave up", Answer({{"hang", 1}, {"body", "late\n"}}), 300,
         ReadFailure::AddressFailed},
        {"longer than its length",
         Answer({{"body", body + body}, {"length", double(TwoLines.size())}}), 2000,
         ReadFailure::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResultsServer server;
        server.setAnswers({{"/first", c.answer}, {"/a", Answer({{"body", body}})}});
        QByteArray bytes;
        const ResultsFileRead first =
            FetchResultsAddress(server.url("/first"), bytes, {}, c.boundMs);
        EXPECT_EQ(first.failure, c.failure) << qPrintable(first.error);
        const ResultsFileRead next = FetchResultsAddress(server.url("/a"), bytes, {});
        ASSERT_TRUE(next.ok) << qPrintable(next.error);
        EXPECT_EQ(bytes, TwoLines);
        EXPECT_TRUE(server.connectionLog().contains(u"2 /a"))
            << qPrintable(server.connectionLog().join(u", "));
    }
}

// A connection opened with a user's password carries only requests of that address: never one
// for another name of the same machine, for the address without a password or with another, nor
// for the server a redirect names.
TEST(KeptConnection, CarriesCredentialsOnlyToTheAddressTheyWereGivenFor) {
    ResultsServer server;
    server.setAnswers(
        {{"/a", Answer({{"body", "x\n"}})},
         {"/r", Answer({{"redirect", server.url("/a", QStringLiteral("localhost"))}})}});
    const auto with = [&](const char* user, const char* target, const char* host = "127.0.0.1") {
        QString address = server.url(QString::fromUtf8(target), QString::fromUtf8(host));
        if (*user)
            address.replace(u"http://"_qs, u"http://"_qs + QString::fromUtf8(user) + u'@');
        return address;
    };
    const QString addresses[] = {
        with("judge:secret", "/a"), with("", "/a", "localhost"), with("", "/a"),
        with("judge:other", "/a"),  with("judge:secret", "/a"),  with("judge:secret", "/r"),
        with("judge:secret", "/r"),
    };
    for (const QString& address : addresses) {
        QByteArray bytes;
        const ResultsFileRead read = FetchResultsAddress(address, bytes, {});
        EXPECT_TRUE(read.ok) << qPrintable(read.error);
    }
    EXPECT_EQ(server.connectionLog(),
              QStringList({"1 /a authorization", "2 /a", "3 /a", "4 /a authorization",
                           "1 /a authorization", "1 /r authorization", "2 /a", "1 /r authorization",
                           "2 /a"}));
}

} // namespace

namespace {

const char* const MeosClasses =
    R"(<?xml version="1.0"?><MOPComplete><cls id="1" ord="10">М21</cls></MOPComplete>)";
const char* const MeosResults =
    R"(<?xml version="1.0"?><MOPComplete><results location="Finish">)"
    R"(<person cls="1" stat="1" st="360000" rt="24650" place="1"><name id="11">Андреев Антон</name></person>)"
    R"(</results></MOPComplete>)";

// MeOS's information server is asked for its classes and results; what it answers unchanged is
// loaded once; a server that is not MeOS is a failed read with the reason.
TEST_F(AddressReadTest, MeosInformationServerIsReadThroughItsClassesAndResults) {
    server.setAnswers({{"/meos?get=class", Answer({{"body", MeosClasses}})},
                       {"/meos?get=result", Answer({{"body", MeosResults}})}});
    ResultsLoader loader;
    ReadStability memory;
    for (int poll = 0; poll < 2; ++poll) {
        QByteArray bytes = loader.takeReadBuffer();
        ResultsFileRead read =
            FetchResultsAddress(server.url("/meos"), bytes, loader.readConfirmation(memory));
        ASSERT_TRUE(read.ok) << qPrintable(read.error);
        const PolledLoad load =
            LoadPolledRead(loader, std::move(read), std::move(bytes), 0, memory);
        ASSERT_TRUE(load.report.fileRead) << qPrintable(load.report.error);
        EXPECT_EQ(load.report.resultLineCount, 1);
        EXPECT_EQ(load.report.groupLineNames, QStringList({"М21"}));
    }
    EXPECT_EQ(loader.lastPath(), ResultsLoader::Path::Unchanged);
    EXPECT_EQ(server.log(), QStringList({"/meos?get=class 200", "/meos?get=result 200",
                                         "/meos?get=class 200", "/meos?get=result 200"}));

    server.setAnswers({{"/meos?get=class", Answer({{"body", "<html>kiosk</html>"}})},
                       {"/meos?get=result", Answer({{"body", MeosResults}})}});
    QByteArray bytes;
    const ResultsFileRead read = FetchResultsAddress(server.url("/meos"), bytes, {});
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.failure, ReadFailure::AddressFailed);
    EXPECT_TRUE(read.error.contains(u"не сервер MeOS")) << qPrintable(read.error);
}

} // namespace

namespace {

// A certificate the system does not trust refuses the read with the reason; nothing of the
// answer is taken.
TEST(SecureAddress, AnUntrustedCertificateRefusesTheRead) {
    ResultsServer server(true);
    server.setAnswers({{"/a", QJsonObject{{"body", "0\tМ21\n"}}}});
    QByteArray bytes;
    const ResultsFileRead read = FetchResultsAddress(server.url("/a"), bytes, {});
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.failure, ReadFailure::AddressFailed);
    EXPECT_TRUE(read.error.startsWith(u"сертификат адреса не принят: ")) << qPrintable(read.error);
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_TRUE(server.log().isEmpty()) << "a request went over a connection not trusted";
}

// Trusted, an address's secure connection is kept from poll to poll as a plain one is.
TEST(SecureAddress, ATrustedConnectionIsKeptForTheNextPolls) {
    ResultsServer server(true);
    server.setAnswers({{"/a", QJsonObject{{"body", QString::fromUtf8(TwoLines)}}}});
    const QList<QSslCertificate> own = QSslCertificate::fromPath(server.path("cert.pem"));
    ASSERT_EQ(own.size(), 1);
    struct Trusting {
        QSslConfiguration before = QSslConfiguration::defaultConfiguration();
        explicit Trusting(const QList<QSslCertificate>& certificates) {
            QSslConfiguration trusting = before;
            trusting.addCaCertificates(certificates);
            QSslConfiguration::setDefaultConfiguration(trusting);
        }
        ~Trusting() { QSslConfiguration::setDefaultConfiguration(before); }
    } trusting(own);
    Poller poller(server.url("/a"));
    for (int poll = 0; poll < 3; ++poll) {
        const ResultsFileRead read = poller.poll();
        ASSERT_TRUE(read.ok) << "poll " << poll << ": " << qPrintable(read.error);
        EXPECT_EQ(poller.bytes(), poll == 0 ? TwoLines : QByteArray());
        EXPECT_EQ(read.unchanged, poll > 0);
    }
    EXPECT_EQ(server.connectionLog(), QStringList({"1 /a", "1 /a", "1 /a"}));
}

} // namespace

namespace {

constexpr const char* InQuietNetwork = "BOARD_TEST_QUIET_NAME_SERVER";

// A venue network whose way out is down: its name server takes every question and answers none,
// and the system's own lookup would wait half a minute. A fetch of an address by name gives up
// within its bound with the reason, poll after poll, and no poll waits for an earlier lookup.
// The case runs in a network namespace of its own where such a name server is the machine's.
TEST(AddressLookup, ANameNoServerAnswersForIsGivenUpWithinTheBound) {
    if (qEnvironmentVariableIsSet(InQuietNetwork)) {
        for (const char* address :
             {"http://results.venue.example/results.xml", "http://timing.venue.example:2009/meos",
              "http://results.venue.example/results.xml"}) {
            SCOPED_TRACE(address);
            QElapsedTimer clock;
            clock.start();
            QByteArray bytes;
            const ResultsFileRead read =
                FetchResultsAddress(QString::fromLatin1(address), bytes, {}, 400);
            EXPECT_EQ(read.error, QStringLiteral("адрес не отвечает"));
            EXPECT_GE(clock.elapsed(), 350) << "the name was not asked for as a venue asks";
            EXPECT_LT(clock.elapsed(), 1300);
        }
        return;
    }
    if (QProcess::execute(QStringLiteral("unshare"), {"-rmn", "true"}) != 0)
        GTEST_SKIP() << "this system gives no user and network namespaces to play the network in";
    QProcess quiet;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(InQuietNetwork), QStringLiteral("1"));
    quiet.setProcessEnvironment(environment);
    quiet.setProcessChannelMode(QProcess::MergedChannels);
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    quiet.start(QStringLiteral("unshare"), {"-rmn", "python3", QStringLiteral(QUIET_NAME_SERVER),
                                            QCoreApplication::applicationFilePath(),
                                            QStringLiteral("--gtest_filter=%1.%2")
                                                .arg(QString::fromLatin1(test->test_suite_name()),
                                                     QString::fromLatin1(test->name()))});
    ASSERT_TRUE(quiet.waitForFinished(10000));
    const QByteArray output = quiet.readAll();
    EXPECT_EQ(quiet.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.constData();
}

} // namespace
