// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/WebViewExtension.h"

#include "board/ui/BoardWindow.h"
#include "settings/logic/BoardSetup.h"
#include "settings/ui/SettingsWindow.h"
#include "settings/ui/SetupFiles.h"
#include "web/BoardPublisher.h"
#include "web/BoardWebView.h"
#include "web/PublishControls.h"
#include "web/ReceiveExtension.h"
#include "web/WebViewControls.h"

#include <QCommandLineParser>
#include <QDir>
#include <QTimer>

#include <cstdio>

namespace {

const QString ServeOption = QStringLiteral("serve");
const QString ServeAddressOption = QStringLiteral("serve-address");
const QString ServeHostOption = QStringLiteral("serve-host");
const QString PublishOption = QStringLiteral("publish");
// This machine only: what a setup that names no address gets.
const QString DefaultAddress = QStringLiteral("127.0.0.1");

// What the command line named at start: it stands over the start's own setup, since the
// operator typed it for this run.
struct CommandLineHold {
    // --serve: whether and where the board is served.
    bool serving = false;
    // --serve-address alone: where it would be.
    bool address = false;
    // --publish: whether and where the board is published.
    bool publishing = false;
};

void Report(const QString& text) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(text));
    std::fflush(stderr);
}

// The names the server answers besides its own: those of the command line, then the setup's.
struct HostNames {
    QStringList commandLine;
    QString setup;
};

void CollectWebView(const WebViewControls& controls, const HostNames& names, BoardSetup& setup) {
    setup.webHost = names.setup;
    setup.webServe = controls.serving();
    setup.webAddress = controls.address();
    if (controls.port() >= 1 && controls.port() <= 65535)
        setup.webPort = controls.port();
}

bool ServesAt(BoardWebView& view, const QString& address, int port) {
    const std::optional<QHostAddress> host = ParseServeAddress(address);
    return view.isRunning() && host && *host == view.server().address() &&
           int(view.server().port()) == port;
}

// The setup's place first, then serving as saved. A setup that names no port never turns
// serving on (the reading leaves such a Serve out), and one that names no address serves
// this machine only. One that says nothing of serving leaves a running view where it serves,
// and its place waits for the switch.
QStringList ApplyWebView(WebViewControls& controls, BoardWebView& view, HostNames& names,
                         const BoardSetup& setup, const CommandLineHold& hold) {
    // A name is only ever one more the server answers to, so the command line's stay.
    if (setup.webHost && *setup.webHost != names.setup) {
        names.setup = *setup.webHost;
        view.server().setHostNames(names.commandLine + QStringList{names.setup});
        controls.setHostName(names.setup);
    }
    if (hold.serving)
        return {};
    if ((setup.webAddress || setup.webPort) && (setup.webServe || !controls.serving()))
        controls.setPlace(hold.address ? controls.address()
                                       : setup.webAddress.value_or(DefaultAddress),
                          setup.webPort.value_or(controls.port()));
    if (!setup.webServe)
        return {};
    if (!*setup.webServe) {
        controls.setServing(false);
        return {};
    }
    // Pages keep their connections when the setup serves where the board already is.
    if (ServesAt(view, controls.address(), controls.port()) || controls.setServing(true))
        return {};
    return {QStringLiteral("Web: табло в браузере не показано — %1").arg(controls.failure())};
}

void CollectPublishing(const BoardPublisher& publisher, BoardSetup& setup) {
    setup.webPublish = publisher.isPublishing() ? publisher.folder() : QString();
}

// A setup that names a folder publishes there, one that names none stops publishing, and one
// that says nothing of it leaves publishing as it is.
QStringList ApplyPublishing(BoardPublisher& publisher, const BoardSetup& setup,
                            const CommandLineHold& hold) {
    if (hold.publishing || !setup.webPublish)
        return {};
    if (setup.webPublish->isEmpty()) {
        publisher.stop();
        return {};
    }
    if (publisher.isPublishing() && publisher.folder() == *setup.webPublish)
        return {};
    if (publisher.start(*setup.webPublish))
        return {};
    return {QStringLiteral("Web: табло не публикуется — %1").arg(publisher.errorString())};
}

// Publishing beside the web view: its own state, menu entries and value in setups.
std::shared_ptr<BoardPublisher> AttachPublishing(const QCommandLineParser& parser,
                                                 SettingsWindow& settings, BoardWindow& board,
                                                 const std::shared_ptr<CommandLineHold>& hold) {
    auto publisher = std::make_shared<BoardPublisher>(board);
    new PublishControls(*publisher, settings, [&settings](const QString& text) {
        if (settings.messageBox)
            settings.messageBox(text);
    });
    if (parser.isSet(PublishOption)) {
        const QString folder = parser.value(PublishOption);
        if (publisher->start(folder))
            Report(QStringLiteral("Табло публикуется в папку %1")
                       .arg(QDir::toNativeSeparators(publisher->folder())));
        else
            Report(QStringLiteral("Табло не публикуется: %1").arg(publisher->errorString()));
    }
    BoardPublisher* shown = publisher.get();
    settings.setupFiles->addExtension(
        {[shown](BoardSetup& setup) { CollectPublishing(*shown, setup); },
         [shown, hold](const BoardSetup& setup) { return ApplyPublishing(*shown, setup, *hold); }});
    return publisher;
}

} // namespace

ProgramExtension WebViewExtension() {
    ProgramExtension extension;
    extension.addOptions = [](QCommandLineParser& parser) {
        parser.addOption({ServeOption, QStringLiteral("показывать табло в браузере на этом порту"),
                          QStringLiteral("порт")});
        parser.addOption({ServeAddressOption,
                          QStringLiteral("адрес для браузера (по умолчанию 127.0.0.1; 0.0.0.0 — "
                                         "вся сеть)"),
                          QStringLiteral("адрес"), QStringLiteral("127.0.0.1")});
        parser.addOption({ServeHostOption,
                          QStringLiteral("имя, под которым табло открывают в сети площадки (можно "
                                         "несколько раз)"),
                          QStringLiteral("имя")});
        parser.addOption({PublishOption,
                          QStringLiteral("публиковать табло в папку для любого веб-сервера"),
                          QStringLiteral("папка")});
        AddReceiveOptions(parser);
    };
    // Shared by the start and the setups the controls are kept in.
    auto hold = std::make_shared<CommandLineHold>();
    auto receiveHeld = std::make_shared<bool>(false);
    auto receiveStarted = std::make_shared<std::function<void()>>();
    extension.attach = [hold, receiveHeld,
                        receiveStarted](const QCommandLineParser& parser, SettingsWindow& settings,
                                        BoardWindow& board) -> std::shared_ptr<void> {
        auto view = std::make_shared<BoardWebView>(board);
        // Owned by the settings window, which outlives nothing the view needs: the view is
        // ended after the windows' event loop, with the controls gone before it.
        auto* controls = new WebViewControls(*view, settings);
        controls->setMessenger([&settings](const QString& text) {
            if (settings.messageBox)
                settings.messageBox(text);
        });
        // A failure is also said in the window: the operator may not see the terminal.
        auto tell = [&settings](const QString& text) {
            Report(text);
            QTimer::singleShot(0, &settings, [&settings, text] {
                if (settings.messageBox)
                    settings.messageBox(text);
            });
        };
        auto names = std::make_shared<HostNames>();
        // Held to the rule a setup's name is: a name no browser can send is said, not answered.
        for (const QString& typed : parser.values(ServeHostOption)) {
            const QString name = typed.trimmed();
            const QString problem = HostNameProblem(name);
            if (!problem.isEmpty())
                tell(QStringLiteral("--serve-host: %1").arg(problem));
            else if (!name.isEmpty())
                names->commandLine.append(name);
        }
        view->server().setHostNames(names->commandLine);
        const QString address = parser.value(ServeAddressOption);
        if (parser.isSet(ServeOption)) {
            bool ok = false;
            const uint port = parser.value(ServeOption).toUInt(&ok);
            if (!ok || port == 0 || port > 65535) {
                tell(QStringLiteral("--serve: не порт: %1").arg(parser.value(ServeOption)));
                controls->setPlace(address, 8080);
            } else {
                controls->setPlace(address, int(port));
                if (controls->setServing(true))
                    Report(view->reachesNetwork()
                               ? QStringLiteral("Табло в браузере: слушает %1, видно из сети; на "
                                                "этом компьютере %2")
                                     .arg(view->listening(), view->url())
                               : QStringLiteral("Табло в браузере: %1").arg(view->url()));
                else
                    tell(QStringLiteral("Табло в браузере не показано: %1, порт %2: %3")
                             .arg(address)
                             .arg(port)
                             .arg(ParseServeAddress(address) ? view->errorString()
                                                             : QStringLiteral("не адрес")));
            }
        } else {
            controls->setPlace(address, 8080);
        }
        *hold = {parser.isSet(ServeOption), parser.isSet(ServeAddressOption),
                 parser.isSet(PublishOption)};
        BoardWebView* shown = view.get();
        settings.setupFiles->addExtension(
            {[controls, names](BoardSetup& setup) { CollectWebView(*controls, *names, setup); },
             [controls, shown, names, hold](const BoardSetup& setup) {
                 return ApplyWebView(*controls, *shown, *names, setup, *hold);
             }});
        // Receiving never takes the port the board is served on.
        auto webPort = [shown] { return shown->isRunning() ? int(shown->server().port()) : 0; };
        // All are kept until the message loop has ended; their controls call them no more then.
        struct Kept {
            std::shared_ptr<BoardWebView> view;
            std::shared_ptr<BoardPublisher> publisher;
            std::shared_ptr<void> receiver;
        };
        std::function<int()> receivePort;
        auto kept = std::make_shared<Kept>(Kept{
            view, AttachPublishing(parser, settings, board, hold),
            AttachReceiving(parser, settings, webPort, receiveHeld, *receiveStarted, receivePort)});
        // Nor is the board served on the port results are received on.
        controls->setReceivePort(std::move(receivePort));
        return kept;
    };
    extension.started = [hold, receiveHeld, receiveStarted] {
        *hold = {};
        *receiveHeld = false;
        if (*receiveStarted)
            (*receiveStarted)();
    };
    return extension;
}
