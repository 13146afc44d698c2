// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/ReceiveExtension.h"

#include "settings/logic/BoardSetup.h"
#include "settings/ui/SettingsWindow.h"
#include "settings/ui/SetupFiles.h"
#include "web/ReceiveControls.h"
#include "web/ResultsReceiver.h"

#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>

namespace {

const QString ReceiveOption = QStringLiteral("receive");
const QString ReceiveAddressOption = QStringLiteral("receive-address");
const QString ReceiveKeyOption = QStringLiteral("receive-key");
const QString ReceiveFileOption = QStringLiteral("receive-file");

void ReportReceiving(const QString& text) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(text));
    std::fflush(stderr);
}

void Collect(const ReceiveControls& controls, BoardSetup& setup) {
    if (!controls.receiving())
        return;
    setup.receivePort = controls.place().port;
    setup.receiveAddress = controls.place().address;
    setup.receiveKey = controls.place().key;
    setup.receiveFile = controls.place().file;
}

// A setup that names a port receives there; one that names none leaves receiving as it is.
QStringList Apply(ReceiveControls& controls, const BoardSetup& setup, bool held) {
    if (held || !setup.receivePort)
        return {};
    ReceiveControls::Place place = controls.place();
    place.port = *setup.receivePort;
    place.address = setup.receiveAddress.value_or(QString());
    if (setup.receiveKey)
        place.key = *setup.receiveKey;
    place.file = setup.receiveFile.value_or(QString());
    const bool same = controls.receiving() && place.port == controls.place().port &&
                      place.address == controls.place().address &&
                      place.key == controls.place().key && place.file == controls.place().file;
    if (same)
        return {};
    controls.setPlace(place);
    if (controls.setReceiving(true))
        return {};
    return {
        QStringLiteral("Receive: результаты по сети не принимаются — %1").arg(controls.failure())};
}

} // namespace

void AddReceiveOptions(QCommandLineParser& parser) {
    parser.addOption({ReceiveOption,
                      QStringLiteral("принимать результаты SportOrg и MeOS на этом порту"),
                      QStringLiteral("порт")});
    parser.addOption({ReceiveAddressOption,
                      QStringLiteral("адрес для приёма (по умолчанию все адреса компьютера)"),
                      QStringLiteral("адрес")});
    parser.addOption({ReceiveKeyOption,
                      QStringLiteral("ключ (пароль) сообщений, не короче 16 знаков; без него "
                                     "создаётся новый"),
                      QStringLiteral("ключ")});
    parser.addOption({ReceiveFileOption,
                      QStringLiteral("файл, в котором хранится принятое событие"),
                      QStringLiteral("файл")});
}

std::shared_ptr<void> AttachReceiving(const QCommandLineParser& parser, SettingsWindow& settings,
                                      std::function<int()> webPort,
                                      const std::shared_ptr<bool>& held,
                                      std::function<void()>& started,
                                      std::function<int()>& receivePort) {
    auto receiver = std::make_shared<ResultsReceiver>();
    receivePort = [shown = receiver.get()] {
        return shown->isListening() ? int(shown->port()) : 0;
    };
    auto* controls = new ReceiveControls(*receiver, settings, std::move(webPort));
    controls->setMessenger([&settings](const QString& text) {
        if (settings.messageBox)
            settings.messageBox(text);
    });
    *held = parser.isSet(ReceiveOption);
    if (parser.isSet(ReceiveOption)) {
        auto tell = [&settings](const QString& text) {
            ReportReceiving(text);
            QTimer::singleShot(0, &settings, [&settings, text] {
                if (settings.messageBox)
                    settings.messageBox(text);
            });
        };
        bool ok = false;
        const uint port = parser.value(ReceiveOption).toUInt(&ok);
        const QString key = parser.value(ReceiveKeyOption).trimmed();
        if (!ok || port == 0 || port > 65535) {
            tell(QStringLiteral("--receive: не порт: %1").arg(parser.value(ReceiveOption)));
        } else if (parser.isSet(ReceiveKeyOption) && key.size() < 16) {
            tell(QStringLiteral("--receive-key: ключ короче 16 знаков; результаты не принимаются"));
        } else {
            ReceiveControls::Place place;
            place.port = int(port);
            place.address = parser.value(ReceiveAddressOption);
            place.key = key;
            place.file = parser.value(ReceiveFileOption);
            controls->setPlace(place);
            // The key itself is never printed: the dialog shows it to the operator.
            if (controls->setReceiving(true))
                ReportReceiving(
                    QStringLiteral("Принимает результаты на порту %1: SportOrg — %2, MeOS — "
                                   "%3 (ключ — в окне «Принимать результаты по сети…»)")
                        .arg(port)
                        .arg(SportOrgUrl(LanAddress(), int(port), QStringLiteral("…")),
                             MeosUrl(LanAddress(), int(port))));
            else
                tell(QStringLiteral("Результаты по сети не принимаются: %1")
                         .arg(controls->failure()));
        }
    }
    started = [controls] { controls->followReceivedFile(true); };
    settings.setupFiles->addExtension(
        {[controls](BoardSetup& setup) { Collect(*controls, setup); },
         [controls, held](const BoardSetup& setup) { return Apply(*controls, setup, *held); }});
    return receiver;
}
