// SPDX-License-Identifier: GPL-3.0-or-later
// Runs scenario files: each in a fresh process with fresh windows, since the monitors a scenario
// asks for must be known before the application starts.

#include "ScenarioPlayer.h"
#include "ScenarioScript.h"
#include "settings/ui/BoardApplication.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

namespace {

void say(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QJsonObject screenObject(int index, int w, int h, int x, int y) {
    return QJsonObject{{QStringLiteral("name"), QStringLiteral("M%1").arg(index + 1)},
                       {QStringLiteral("x"), x},
                       {QStringLiteral("y"), y},
                       {QStringLiteral("width"), w},
                       {QStringLiteral("height"), h},
                       {QStringLiteral("logicalDpi"), 96},
                       {QStringLiteral("logicalBaseDpi"), 96},
                       {QStringLiteral("dpr"), 1}};
}

// The offscreen platform warns about window hints it cannot honour; that is not news here.
QtMessageHandler previousHandler = nullptr;

void quietPlatformNoise(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.contains(QLatin1String("propagateSizeHints")))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}

int runOne(const QString& path, int argc, char** argv) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        say(QStringLiteral("FAIL %1:0: cannot read the scenario file").arg(path));
        return 2;
    }
    ScenarioParseError parseError;
    const std::optional<ScenarioScript> script =
        ParseScenario(QString::fromUtf8(file.readAll()), parseError);
    if (!script) {
        say(QStringLiteral("FAIL %1:%2: %3")
                .arg(path)
                .arg(parseError.line)
                .arg(parseError.message));
        return 2;
    }

    QTemporaryDir dir;
    QJsonArray screens;
    bool fixedMetrics = false;
    size_t first = 0;
    static const QRegularExpression monitorRe(
        QStringLiteral("^(\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)$"));
    for (; first < script->commands.size(); ++first) {
        const ScenarioCommand& c = script->commands[first];
        if (c.words[0] == QLatin1String("monitors")) {
            for (int i = 1; i < c.words.size(); ++i) {
                const QRegularExpressionMatch m = monitorRe.match(c.words[i]);
                if (!m.hasMatch()) {
                    say(QStringLiteral("FAIL %1:%2: a monitor is WxH+X+Y").arg(path).arg(c.line));
                    return 2;
                }
                screens.append(screenObject(i - 1, m.captured(1).toInt(), m.captured(2).toInt(),
                                            m.captured(3).toInt(), m.captured(4).toInt()));
            }
        } else if (c.words[0] == QLatin1String("metrics") && c.words.size() == 2 &&
                   c.words[1] == QLatin1String("fixed")) {
            fixedMetrics = true;
        } else {
            break;
        }
    }
    if (screens.isEmpty())
        screens.append(screenObject(0, 1920, 1080, 0, 0));
    const QString screensPath = dir.filePath(QStringLiteral("screens.json"));
    QFile screensFile(screensPath);
    if (!screensFile.open(QIODevice::WriteOnly) ||
        screensFile.write(
            QJsonDocument(QJsonObject{{QStringLiteral("screens"), screens}}).toJson()) < 0) {
        say(QStringLiteral("FAIL %1:0: cannot write the monitor layout").arg(path));
        return 2;
    }
    screensFile.close();
    // SCENARIO_PLATFORM=xcb plays a scenario on a real display, to look at it; the monitors are
    // then the display's own.
    const QByteArray platform = qgetenv("SCENARIO_PLATFORM");
    qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen:configfile=") +
                                                        QFile::encodeName(screensPath)
                                                  : platform);
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    previousHandler = qInstallMessageHandler(quietPlatformNoise);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));

    BoardApplication app(argc, argv);
    int result = 0;
    {
        ScenarioPlayer player(dir.filePath(QStringLiteral("results.vkd")));
        player.setFixedMetrics(fixedMetrics);
        for (size_t i = first; i < script->commands.size(); ++i) {
            const ScenarioCommand& c = script->commands[i];
            if (c.words[0] == QLatin1String("monitors") || c.words[0] == QLatin1String("metrics")) {
                say(QStringLiteral("FAIL %1:%2: %3 must come before every other command")
                        .arg(path)
                        .arg(c.line)
                        .arg(c.words[0]));
                return 2;
            }
            if (const std::optional<QString> failure = player.run(c)) {
                say(QStringLiteral("FAIL %1:%2: %3").arg(path).arg(c.line).arg(*failure));
                result = 1;
                break;
            }
        }
    }
    if (result == 0)
        say(QStringLiteral("PASS ") + path);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && QByteArray(argv[1]) == "--single")
        return runOne(QString::fromLocal8Bit(argv[2]), argc, argv);
    if (argc < 2) {
        std::fputs("usage: scenario-runner FILE...\n", stderr);
        return 2;
    }

    QCoreApplication app(argc, argv);
    int passed = 0;
    int failed = 0;
    bool unreadable = false;
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--single"), path});
        child.waitForFinished(-1);
        const QString out = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
        const int code = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
        if (code == 0) {
            ++passed;
        } else {
            ++failed;
            unreadable = unreadable || code == 2;
        }
        say(out.isEmpty() ? QStringLiteral("FAIL %1:0: the scenario crashed").arg(path) : out);
    }
    say(QStringLiteral("%1 passed, %2 failed").arg(passed).arg(failed));
    if (unreadable)
        return 2;
    return failed > 0 ? 1 : 0;
}
