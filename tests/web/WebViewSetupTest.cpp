// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/ui/BoardWindow.h"
#include "settings/ui/BoardApplication.h"
#include "settings/ui/SettingsWindow.h"
#include "settings/ui/SetupFiles.h"
#include "support/TestFiles.h"
#include "web/BoardPublisher.h"
#include "web/PublishControls.h"
#include "web/WebViewControls.h"
#include "web/WebViewExtension.h"

#include "HttpFetch.h"
#include "support/FreePorts.h"

#include <QAction>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

bool PageIsServedOn(quint16 port) {
    // Anything but 200 counts as not served, so tests can also ask about a port on which nothing
    // listens and get false.
    return Fetch(port, Get("/")).status == 200;
}

// Both windows with the web view attached as the program attaches it, given the command line's
// options; the messages a load would show are kept.
struct Program {
    // Members are destroyed in reverse order, so the webView handle goes before the extension that
    // made it and before both windows that attach was given. Keep the windows first.
    SettingsWindow settings;
    BoardWindow board;
    ProgramExtension extension = WebViewExtension();
    // Holds what attach returned, with its type erased; the shared_ptr still runs the right
    // deleter when Program goes.
    std::shared_ptr<void> webView;
    QStringList messages;

    // The message box is replaced before attach, so a message raised while the options are applied
    // lands in the list instead of opening a dialog. The lambda captures this, so a Program must
    // stay where it was built and not be copied or moved.
    explicit Program(const QStringList& options = {}) {
        settings.setBoard(&board);
        settings.messageBox = [this](const QString& text) { messages.append(text); };
        QCommandLineParser parser;
        // The extension declares its options before the parse; otherwise --serve and the others
        // would be unknown and parse would return false.
        extension.addOptions(parser);
        // The parser takes the first list entry as the program's name, so the options start after
        // it. EXPECT is used because the ASSERT macros return from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(parser.parse(QStringList{QStringLiteral("zarvik-board")} + options))
            << parser.errorText().toStdString();
        // The parser dies with the constructor and cannot be copied, so whatever the web view
        // needs from the options has to be read during this call.
        webView = extension.attach(parser, settings, board);
    }
    // Both controls are looked up as descendants of the settings window, so this and publishing()
    // work only once attach has run; before that findChild gives null and the dereference is
    // invalid.
    WebViewControls& controls() { return *settings.findChild<WebViewControls*>(); }
    PublishControls& publishing() { return *settings.findChild<PublishControls*>(); }
    BoardPublisher& publisher() { return publishing().publisher(); }
    bool load(const QString& path) { return settings.setupFiles->load(path); }
    QString place() { return controls().address() + u':' + QString::number(controls().port()); }
};

class WebViewSetup : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a directory.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // The text is appended after the [Cycle] section, so it must open with its own [Web] header;
    // an empty string gives a setup with no web section. Rows=5 lets a test see that the rest of
    // the file was applied even when the web part failed. A fatal failure here returns only from
    // this helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void writeSetup(const QString& web) {
        ASSERT_TRUE(WriteFile(
            setup, (QStringLiteral("[Setup]\nFormat=1\n[Cycle]\nRows=5\n") + web).toUtf8()));
    }

    // Must stay above the paths built from it, since members are initialised in declaration order.
    QTemporaryDir dir;
    const QString setup = dir.filePath(QStringLiteral("зал.ini"));
};

TEST_F(WebViewSetup, comesBackServingWhereItWasSaved) {
    const quint16 port = FreePorts(1)[0];
    Program program;
    program.controls().setPlace(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(program.controls().setServing(true));
    ASSERT_TRUE(program.settings.setupFiles->save(setup));
    // Serving is stopped and the place changed after saving, so the load has to bring both back.
    // The closed port checked below shows that the later 200 comes from the load and not from the
    // server started earlier.
    program.controls().setServing(false);
    program.controls().setPlace(QStringLiteral("0.0.0.0"), 8080);
    ASSERT_FALSE(PageIsServedOn(port));

    ASSERT_TRUE(program.load(setup));
    EXPECT_EQ(program.messages, QStringList());
    EXPECT_EQ(program.place(), QStringLiteral("127.0.0.1:%1").arg(port));
    EXPECT_TRUE(program.controls().serving());
    EXPECT_TRUE(program.controls().switchAction()->isChecked());
    EXPECT_TRUE(PageIsServedOn(port));
}

// A setup's host name is answered beside the command line's, comes back when the setup is
// saved, and an empty one takes it away again; a name from nowhere is refused throughout.
TEST_F(WebViewSetup, answersTheSetupsHostNameBesideTheCommandLines) {
    const quint16 port = FreePorts(1)[0];
    Program program({QStringLiteral("--serve-host"), QStringLiteral("cli.lan")});
    program.controls().setPlace(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(program.controls().setServing(true));
    auto status = [port](const QByteArray& host) {
        return Fetch(port, Get("/", host + ':' + QByteArray::number(port))).status;
    };
    EXPECT_EQ(status("tablo.lan"), 421);

    ASSERT_NO_FATAL_FAILURE(writeSetup(QStringLiteral("[Web]\nHost=tablo.lan\n")));
    ASSERT_TRUE(program.load(setup));
    EXPECT_EQ(program.messages, QStringList());
    EXPECT_EQ(status("tablo.lan"), 200);
    EXPECT_EQ(status("cli.lan"), 200);
    EXPECT_EQ(status("other.lan"), 421);
    // The menu's status line gives the address by that name, and the name while switched off.
    const auto shown = [&program] { return program.controls().statusAction()->text(); };
    EXPECT_TRUE(shown().contains(QStringLiteral("http://tablo.lan:%1/").arg(port)))
        << shown().toStdString();
    program.controls().setServing(false);
    EXPECT_TRUE(shown().contains(QStringLiteral("tablo.lan"))) << shown().toStdString();
    ASSERT_TRUE(program.controls().setServing(true));

    const QString saved = dir.filePath(QStringLiteral("saved.ini"));
    ASSERT_TRUE(program.settings.setupFiles->save(saved));
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(WithLfLineEnds(file.readAll()).contains("\nHost=tablo.lan\n"));

    ASSERT_NO_FATAL_FAILURE(writeSetup(QStringLiteral("[Web]\nHost=\n")));
    ASSERT_TRUE(program.load(setup));
    EXPECT_EQ(status("tablo.lan"), 421);
    EXPECT_EQ(status("cli.lan"), 200);
    EXPECT_FALSE(shown().contains(QStringLiteral("tablo.lan"))) << shown().toStdString();

    // A bad name is named in the load's message and changes nothing.
    ASSERT_NO_FATAL_FAILURE(writeSetup(QStringLiteral("[Web]\nHost=tablo.lan:8080\n")));
    program.load(setup);
    EXPECT_TRUE(program.messages.join(u'\n').contains(QStringLiteral("Web/Host")))
        << program.messages.join(u'\n').toStdString();
    EXPECT_EQ(status("tablo.lan"), 421);
    EXPECT_FALSE(shown().contains(QStringLiteral("tablo.lan"))) << shown().toStdString();
}

// What a setup says of the web view, applied over what the web view was doing.
struct Applied {
    // Also becomes the suffix of the generated test's name, so it must be unique and made of
    // characters valid in an identifier.
    const char* name;
    bool servingBefore;
    QString addressBefore;
    // %1 is a port free for the case.
    QString web;
    bool servingAfter;
    // The address the controls hold after the load, compared even in cases where nothing is
    // served.
    QString addressAfter;
    // Whether the place the case wrote is taken, or the one before stays.
    bool portOfTheFile;
    // A word of the load's message; none when there must be no message.
    const char* note;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const Applied& value, std::ostream* os) {
    *os << value.name;
}

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the one from WebViewSetup.
class SetupSaysOfServing : public WebViewSetup, public ::testing::WithParamInterface<Applied> {};

TEST_P(SetupSaysOfServing, andTheWebViewDoesThatAndNoMore) {
    const Applied& c = GetParam();
    // The first port belongs to the place before the load, the second to the one written in the
    // file, so the port found afterwards tells which place won.
    const std::vector<quint16> ports = FreePorts(2);
    Program program;
    program.controls().setPlace(c.addressBefore, ports[0]);
    if (c.servingBefore) {
        ASSERT_TRUE(program.controls().setServing(true));
    }
    // Cases without %1 pass through arg unchanged; Qt only logs a warning about the missing
    // placeholder.
    ASSERT_NO_FATAL_FAILURE(writeSetup(c.web.arg(ports[1])));

    ASSERT_TRUE(program.load(setup));
    EXPECT_EQ(program.settings.rowsEdit->text(), QStringLiteral("5"));
    EXPECT_EQ(program.controls().serving(), c.servingAfter);
    EXPECT_EQ(
        program.place(),
        QStringLiteral("%1:%2").arg(c.addressAfter).arg(c.portOfTheFile ? ports[1] : ports[0]));
    // At most one of the two ports may answer. With servingAfter and portOfTheFile both true, the
    // old port must be closed and the file's open; with servingAfter false, both must be closed.
    EXPECT_EQ(PageIsServedOn(ports[0]), c.servingAfter && !c.portOfTheFile);
    EXPECT_EQ(PageIsServedOn(ports[1]), c.servingAfter && c.portOfTheFile);
    // An empty note starts with the terminating zero, which selects the branch that allows no
    // message at all.
    if (*c.note) {
        ASSERT_EQ(program.messages.size(), 1);
        EXPECT_TRUE(program.messages[0].contains(QString::fromUtf8(c.note)))
            << program.messages[0].toStdString();
    } else {
        EXPECT_EQ(program.messages, QStringList());
    }
}

const QString Here = QStringLiteral("127.0.0.1");
const QString Everywhere = QStringLiteral("0.0.0.0");

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupSaysOfServing,
    ::testing::Values(
        Applied{"offTurnsServingOff", true, Here, QStringLiteral("[Web]\nServe=false\n"), false,
                Here, false, ""},
        Applied{"offAtAPlaceKeepsThePlaceForLater", true, Here,
                QStringLiteral("[Web]\nServe=false\nAddress=0.0.0.0\nPort=%1\n"), false, Everywhere,
                true, ""},
        Applied{"noWebSectionLeavesServingOn", true, Here, QString(), true, Here, false, ""},
        Applied{"noWebSectionLeavesItOffAndItsPlace", false, Everywhere, QString(), false,
                Everywhere, false, ""},
        Applied{"aPlaceWithNoWordOnServingLeavesItServingWhereItIs", true, Here,
                QStringLiteral("[Web]\nAddress=0.0.0.0\nPort=%1\n"), true, Here, false, ""},
        Applied{"aPlaceWithNoWordOnServingIsKeptForTheSwitch", false, Everywhere,
                QStringLiteral("[Web]\nAddress=127.0.0.1\nPort=%1\n"), false, Here, true, ""},
        Applied{"servingMovesToThePortOfTheFile", true, Here,
                QStringLiteral("[Web]\nServe=true\nAddress=127.0.0.1\nPort=%1\n"), true, Here, true,
                ""},
        Applied{"noAddressServesThisMachineOnly", false, Everywhere,
                QStringLiteral("[Web]\nServe=true\nPort=%1\n"), true, Here, true, ""},
        Applied{"servingWithNoPortOpensNothing", false, Here, QStringLiteral("[Web]\nServe=true\n"),
                false, Here, false, "нет годного порта"},
        Applied{"servingAtAnAddressNotReadOpensNothing", false, Here,
                QStringLiteral("[Web]\nServe=true\nPort=%1\nAddress=\"0.0.0.0\\n\"\n"), false, Here,
                true, "адрес не прочитан"},
        Applied{"anAddressThatIsNoAddressIsNamed", false, Here,
                QStringLiteral("[Web]\nServe=true\nPort=%1\nAddress=board.example\n"), false,
                QStringLiteral("board.example"), true, "Не адрес: board.example"}),
    [](const ::testing::TestParamInfo<Applied>& info) { return std::string(info.param.name); });

// The browser items are in the top strip's menu as in the window's, and switching on where no
// board can be served says why in a message, not only on a greyed menu line.
TEST_F(WebViewSetup, stripOffersTheBrowserItemsAndAFailedSwitchOnIsSaid) {
    Program program;
    // Looked up by object name, so renaming the action breaks this test. The strip and the window
    // must hold this same action, which keeps its checked state common to both.
    auto* switchOn = program.settings.findChild<QAction*>(QStringLiteral("WebViewSwitch"));
    ASSERT_NE(switchOn, nullptr);
    EXPECT_TRUE(program.settings.fileStrip->actions().contains(switchOn));
    EXPECT_TRUE(program.settings.actions().contains(switchOn));

    // setPlace takes text that is no address; the failure shows only when serving is switched on.
    program.controls().setPlace(QStringLiteral("нет такого"), 8080);
    // Goes through the action, as a click does, because the message is expected from the menu's
    // path.
    switchOn->trigger();
    EXPECT_FALSE(program.controls().serving());
    ASSERT_EQ(program.messages.size(), 1);
    EXPECT_TRUE(program.messages[0].contains(QStringLiteral("Не адрес: нет такого")))
        << program.messages[0].toStdString();
}

// The menu tells where the board really listens, and says so when it can be seen from the
// network; a name given for the venue's DNS is answered.
TEST_F(WebViewSetup, saysWhereItListensAndWhenTheNetworkSeesIt) {
    struct Case {
        QString address;
        bool network;
    };
    for (const Case& c :
         {Case{QStringLiteral("127.0.0.1"), false}, Case{QStringLiteral("0.0.0.0"), true}}) {
        SCOPED_TRACE(c.address.toStdString());
        const quint16 port = FreePorts(1)[0];
        // Built anew in each round, so the former server and windows are gone before the next.
        // With --serve the board is already served when the constructor returns, with no setup
        // loaded.
        Program program({QStringLiteral("--serve"), QString::number(port),
                         QStringLiteral("--serve-address"), c.address,
                         QStringLiteral("--serve-host"), QStringLiteral("board.venue.lan")});
        ASSERT_TRUE(program.controls().serving());
        const QString status = program.controls().statusAction()->text();
        const QString menu = program.controls().switchAction()->text();
        EXPECT_EQ(status.contains(QStringLiteral("видно из сети")), c.network)
            << status.toStdString();
        EXPECT_EQ(status.contains(QStringLiteral("0.0.0.0:%1").arg(port)), c.network)
            << status.toStdString();
        EXPECT_EQ(menu.contains(QStringLiteral("открыто для сети")), c.network)
            << menu.toStdString();
        // The name is sent without a port here, and that form is accepted too.
        EXPECT_EQ(Fetch(port, Get("/", "board.venue.lan")).status, 200);
        EXPECT_EQ(Fetch(port, Get("/", "other.venue.lan")).status, 421);
    }
}

// A name typed on the command line is held to the setup's rule: a bad one is said, on the
// standard error and in the window, and the good ones beside it are answered.
TEST_F(WebViewSetup, aBadServeHostOnTheCommandLineIsSaidAndLeftOut) {
    struct Case {
        const char* name;
        const char* why;
    };
    for (const Case& c : {Case{"bad name", "пробел в имени"},
                          Case{"board.venue.lan:8080", "порт указывается отдельно"},
                          Case{"http://board.venue.lan/", "без «/»"}, Case{"табло.lan", "xn--"}}) {
        SCOPED_TRACE(c.name);
        const quint16 port = FreePorts(1)[0];
        Program program({QStringLiteral("--serve"), QString::number(port),
                         QStringLiteral("--serve-host"), QString::fromUtf8(c.name),
                         QStringLiteral("--serve-host"), QStringLiteral("good.venue.lan")});
        QCoreApplication::processEvents();
        ASSERT_EQ(program.messages.size(), 1) << program.messages.join(u'\n').toStdString();
        const QString message = program.messages[0];
        EXPECT_TRUE(
            message.startsWith(QStringLiteral("--serve-host: «%1»").arg(QString::fromUtf8(c.name))))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.why))) << message.toStdString();
        EXPECT_EQ(Fetch(port, Get("/", "good.venue.lan")).status, 200);
    }
}

TEST_F(WebViewSetup, aPortAlreadyTakenIsNamedInTheLoadMessage) {
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    ASSERT_NO_FATAL_FAILURE(
        writeSetup(QStringLiteral("[Web]\nServe=true\nPort=%1\n").arg(holder.serverPort())));
    Program program;
    // The load still returns true and the rows are applied: a port that cannot be opened costs
    // only the web part and is reported in one message.
    ASSERT_TRUE(program.load(setup));
    EXPECT_FALSE(program.controls().serving());
    EXPECT_EQ(program.settings.rowsEdit->text(), QStringLiteral("5"));
    ASSERT_EQ(program.messages.size(), 1);
    const QString message = program.messages[0];
    EXPECT_TRUE(message.contains(QStringLiteral("Web: табло в браузере не показано")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("127.0.0.1:%1").arg(holder.serverPort())))
        << message.toStdString();
}

// The operator typed --serve for this run: the start's setup does not move it, nor open its
// own port; a setup the operator loads later does.
TEST_F(WebViewSetup, serveOnTheCommandLineStandsOverTheStartsSetupOnly) {
    // The first port goes to the command line and the second to the file, so place() shows which
    // of them was obeyed.
    const std::vector<quint16> ports = FreePorts(2);
    ASSERT_NO_FATAL_FAILURE(writeSetup(
        QStringLiteral("[Web]\nServe=true\nAddress=127.0.0.1\nPort=%1\n").arg(ports[1])));
    Program program({QStringLiteral("--serve"), QString::number(ports[0])});
    ASSERT_TRUE(program.controls().serving());

    ASSERT_TRUE(program.load(setup));
    EXPECT_EQ(program.settings.rowsEdit->text(), QStringLiteral("5"));
    EXPECT_EQ(program.place(), QStringLiteral("127.0.0.1:%1").arg(ports[0]));
    EXPECT_TRUE(PageIsServedOn(ports[0]));
    EXPECT_FALSE(PageIsServedOn(ports[1]));

    // Ends the start. The same file, ignored on serving a moment ago, now moves the server: the
    // second port opens and the first closes.
    program.extension.started();
    ASSERT_TRUE(program.load(setup));
    EXPECT_EQ(program.place(), QStringLiteral("127.0.0.1:%1").arg(ports[1]));
    EXPECT_TRUE(PageIsServedOn(ports[1]));
    EXPECT_FALSE(PageIsServedOn(ports[0]));
    EXPECT_EQ(program.messages, QStringList());
}

// --serve-address alone names where the board would be served: the start's setup keeps its
// port and its word on serving, not its address.
TEST_F(WebViewSetup, serveAddressOnTheCommandLineKeepsItsAddressOverTheStartsSetup) {
    const quint16 port = FreePorts(1)[0];
    ASSERT_NO_FATAL_FAILURE(
        writeSetup(QStringLiteral("[Web]\nServe=false\nAddress=0.0.0.0\nPort=%1\n").arg(port)));
    Program program({QStringLiteral("--serve-address"), QStringLiteral("127.0.0.1")});
    ASSERT_TRUE(program.load(setup));
    EXPECT_EQ(program.place(), QStringLiteral("127.0.0.1:%1").arg(port));
    EXPECT_FALSE(program.controls().serving());

    program.extension.started();
    ASSERT_TRUE(program.load(setup));
    EXPECT_EQ(program.place(), QStringLiteral("0.0.0.0:%1").arg(port));
}

class PublishSetup : public WebViewSetup {
protected:
    void SetUp() override {
        // The base SetUp is overridden, so it has to be called by hand, and first, because it
        // checks the directory in which the folders are made.
        WebViewSetup::SetUp();
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("site")));
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("другая")));
    }
    // Only paths at this point; the folders themselves are made in SetUp. The base's dir is
    // already built when these are initialised.
    const QString site = dir.filePath(QStringLiteral("site"));
    const QString other = dir.filePath(QStringLiteral("другая"));
};

TEST_F(PublishSetup, comesBackPublishingWhereItWasSavedAndAnEmptyFolderStopsIt) {
    Program program;
    ASSERT_TRUE(program.publisher().start(site));
    ASSERT_TRUE(program.settings.setupFiles->save(setup));
    // Stopped before the load, so that publishing again can only come from the saved setup.
    program.publisher().stop();

    ASSERT_TRUE(program.load(setup));
    EXPECT_TRUE(program.publisher().isPublishing());
    EXPECT_EQ(program.publisher().folder(), site);
    EXPECT_TRUE(program.publishing().switchAction()->isChecked());

    // A key that is present but empty is an order to stop, unlike a setup with no such key, which
    // leaves publishing alone.
    ASSERT_NO_FATAL_FAILURE(writeSetup(QStringLiteral("[Web]\nPublish=\n")));
    ASSERT_TRUE(program.load(setup));
    EXPECT_FALSE(program.publisher().isPublishing());
    EXPECT_FALSE(program.publishing().switchAction()->isChecked());
    // Saved while not publishing, the setup says so, and stops publishing when loaded.
    ASSERT_TRUE(program.settings.setupFiles->save(setup));
    // Publishing is started again so that the load has something to stop; otherwise the check
    // below would pass even if the saved setup said nothing.
    ASSERT_TRUE(program.publisher().start(site));
    ASSERT_TRUE(program.load(setup));
    EXPECT_FALSE(program.publisher().isPublishing());
    EXPECT_EQ(program.messages, QStringList());
}

TEST_F(PublishSetup, aFolderNamedRelativeToTheSetupLiesBesideIt) {
    // The bare name must resolve against the setup's own directory, not the process's working
    // directory, giving the same path as the fixture's other.
    ASSERT_NO_FATAL_FAILURE(writeSetup(QStringLiteral("[Web]\nPublish=другая\n")));
    Program program;
    ASSERT_TRUE(program.load(setup));
    EXPECT_TRUE(program.publisher().isPublishing());
    EXPECT_EQ(program.publisher().folder(), other);
    // Nothing is waited for: the file must be there once load has returned.
    EXPECT_TRUE(QFileInfo::exists(QDir(other).filePath(QStringLiteral("board.json"))));
}

TEST_F(PublishSetup, aSetupSilentOnPublishingLeavesItAsItIs) {
    ASSERT_NO_FATAL_FAILURE(writeSetup(QString()));
    Program program;
    ASSERT_TRUE(program.publisher().start(site));
    ASSERT_TRUE(program.load(setup));
    EXPECT_TRUE(program.publisher().isPublishing());
    EXPECT_EQ(program.publisher().folder(), site);
}

TEST_F(PublishSetup, aFolderThatIsNotThereIsNamedInTheLoadMessage) {
    // SetUp makes no folder of this name beside the setup, so publishing cannot start, while the
    // load itself still succeeds and sets the rows.
    ASSERT_NO_FATAL_FAILURE(writeSetup(QStringLiteral("[Web]\nPublish=нет\n")));
    Program program;
    ASSERT_TRUE(program.load(setup));
    EXPECT_FALSE(program.publisher().isPublishing());
    EXPECT_EQ(program.settings.rowsEdit->text(), QStringLiteral("5"));
    ASSERT_EQ(program.messages.size(), 1);
    EXPECT_TRUE(
        program.messages[0].contains(QStringLiteral("Web: табло не публикуется — Папки нет")))
        << program.messages[0].toStdString();
    // The reason also stays in the status line, where it can be read after the message is closed.
    EXPECT_TRUE(program.publishing().statusAction()->text().contains(QStringLiteral("Папки нет")));
}

TEST_F(PublishSetup, publishOnTheCommandLineStandsOverTheStartsSetupOnly) {
    // Both folders exist, so publishing would work in either, and only folder() tells which source
    // won.
    ASSERT_NO_FATAL_FAILURE(writeSetup(QStringLiteral("[Web]\nPublish=%1\n").arg(other)));
    Program program({QStringLiteral("--publish"), site});
    ASSERT_TRUE(program.publisher().isPublishing());
    ASSERT_TRUE(program.load(setup));
    EXPECT_EQ(program.publisher().folder(), site);

    program.extension.started();
    ASSERT_TRUE(program.load(setup));
    EXPECT_EQ(program.publisher().folder(), other);
    EXPECT_EQ(program.messages, QStringList());
}

TEST_F(PublishSetup, theMenuEntryAsksForAFolderPublishesAndStops) {
    Program program;
    QAction* entry = program.publishing().switchAction();
    EXPECT_TRUE(program.settings.actions().contains(entry));
    // The top strip, all of the window the operator sees once the board runs, offers the
    // entry and its status line too.
    EXPECT_TRUE(program.settings.fileStrip->actions().contains(entry));
    EXPECT_TRUE(
        program.settings.fileStrip->actions().contains(program.publishing().statusAction()));
    EXPECT_EQ(entry->text(), QStringLiteral("Публиковать табло в папку…"));
    QString answer;
    QString offered;
    program.publishing().setFolderDialog([&](QWidget*, const QString& now) {
        offered = now;
        return answer;
    });

    // Cancelled: nothing changes.
    entry->trigger();
    EXPECT_FALSE(program.publisher().isPublishing());
    EXPECT_FALSE(entry->isChecked());
    EXPECT_EQ(program.publishing().statusAction()->text(), QStringLiteral("Не публикуется"));

    // A folder that is not there: said at once, and in the status line.
    answer = dir.filePath(QStringLiteral("нет"));
    entry->trigger();
    EXPECT_FALSE(entry->isChecked());
    ASSERT_EQ(program.messages.size(), 1);
    EXPECT_TRUE(program.messages[0].contains(QStringLiteral("Папки нет")));
    EXPECT_TRUE(program.publishing().statusAction()->text().startsWith(
        QStringLiteral("Не публикуется: Папки нет")));

    answer = site;
    entry->trigger();
    EXPECT_EQ(offered, dir.filePath(QStringLiteral("нет")));
    EXPECT_TRUE(program.publisher().isPublishing());
    EXPECT_TRUE(entry->isChecked());
    EXPECT_TRUE(program.publishing().statusAction()->text().startsWith(
        QStringLiteral("Публикуется в %1 (№ 1, ").arg(QDir::toNativeSeparators(site))))
        << program.publishing().statusAction()->text().toStdString();

    entry->trigger();
    EXPECT_FALSE(program.publisher().isPublishing());
    EXPECT_FALSE(entry->isChecked());
    EXPECT_EQ(program.publishing().statusAction()->text(), QStringLiteral("Не публикуется"));
    EXPECT_EQ(program.messages.size(), 1);
}

} // namespace
