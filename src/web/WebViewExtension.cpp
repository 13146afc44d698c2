#include "web/WebViewExtension.h"

#include "board/ui/BoardWindow.h"
#include "web/BoardWebView.h"
#include "web/WebViewControls.h"

#include <QCommandLineParser>

#include <cstdio>

namespace {

const QString ServeOption = QStringLiteral("serve");
const QString ServeAddressOption = QStringLiteral("serve-address");

void Report(const QString& text) {
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::fflush(stderr);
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
    extension.attach = [](const QCommandLineParser& parser, QWidget& settings,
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
        return view;
    };
    return extension;
}
