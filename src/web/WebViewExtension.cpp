#include "web/WebViewExtension.h"

#include "board/ui/BoardWindow.h"
#include "settings/logic/BoardSetup.h"
#include "settings/ui/SettingsWindow.h"
#include "settings/ui/SetupFiles.h"
#include "web/BoardWebView.h"
#include "web/WebViewControls.h"

#include <QCommandLineParser>

#include <cstdio>

namespace {

const QString ServeOption = QStringLiteral("serve");
const QString ServeAddressOption = QStringLiteral("serve-address");
// This machine only: what a setup that names no address gets.
const QString DefaultAddress = QStringLiteral("127.0.0.1");

// What the command line named at start: it stands over the start's own setup, since the
// operator typed it for this run.
struct CommandLineHold {
    // --serve: whether and where the board is served.
    bool serving = false;
    // --serve-address alone: where it would be.
    bool address = false;
};

void Report(const QString& text) {
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::fflush(stderr);
}

void CollectWebView(const WebViewControls& controls, BoardSetup& setup) {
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
QStringList ApplyWebView(WebViewControls& controls, BoardWebView& view, const BoardSetup& setup,
                         const CommandLineHold& hold) {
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
    return {QStringLiteral("Web: доска в браузере не показана — %1").arg(controls.failure())};
}

} // namespace

ProgramExtension WebViewExtension() {
    ProgramExtension extension;
    extension.addOptions = [](QCommandLineParser& parser) {
        parser.addOption({ServeOption, QStringLiteral("serve the board to browsers on this port"),
                          QStringLiteral("port")});
        parser.addOption({ServeAddressOption,
                          QStringLiteral("address to serve on (127.0.0.1 by default; 0.0.0.0 "
                                         "for the whole network)"),
                          QStringLiteral("address"), QStringLiteral("127.0.0.1")});
    };
    // Shared by the start and the setups the controls are kept in.
    auto hold = std::make_shared<CommandLineHold>();
    extension.attach = [hold](const QCommandLineParser& parser, SettingsWindow& settings,
                              BoardWindow& board) -> std::shared_ptr<void> {
        auto view = std::make_shared<BoardWebView>(board);
        // Owned by the settings window, which outlives nothing the view needs: the view is
        // ended after the windows' event loop, with the controls gone before it.
        auto* controls = new WebViewControls(*view, settings);
        const QString address = parser.value(ServeAddressOption);
        if (parser.isSet(ServeOption)) {
            bool ok = false;
            const uint port = parser.value(ServeOption).toUInt(&ok);
            if (!ok || port == 0 || port > 65535) {
                Report(QStringLiteral("--serve: not a port: %1").arg(parser.value(ServeOption)));
                controls->setPlace(address, 8080);
            } else {
                controls->setPlace(address, int(port));
                if (controls->setServing(true))
                    Report(QStringLiteral("Serving the board at %1").arg(view->url()));
                else
                    Report(QStringLiteral("Cannot serve on %1 port %2: %3")
                               .arg(address)
                               .arg(port)
                               .arg(ParseServeAddress(address) ? view->errorString()
                                                               : QStringLiteral("not an address")));
            }
        } else {
            controls->setPlace(address, 8080);
        }
        *hold = {parser.isSet(ServeOption), parser.isSet(ServeAddressOption)};
        BoardWebView* shown = view.get();
        settings.setupFiles->addExtension(
            {[controls](BoardSetup& setup) { CollectWebView(*controls, setup); },
             [controls, shown, hold](const BoardSetup& setup) {
                 return ApplyWebView(*controls, *shown, setup, *hold);
             }});
        return view;
    };
    extension.started = [hold] { *hold = {}; };
    return extension;
}
