// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoardApplication.h"

#include "SettingsWindow.h"
#include "SetupFiles.h"
#include "board/ui/BoardWindow.h"
#include "fetch/AddressRead.h"
#include "platform/Console.h"
#include "results/ResultsAddress.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <cstring>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <exception>
#include <optional>

namespace {
const QString ProgramName = QStringLiteral("Zarvik results board");
const char* const PrintLinesOption = "--print-lines";

// Prints what the board reads from the file and ends: no window, so it runs over ssh and from
// scripts, where there is no display.
int PrintBoardLines(int argc, char** argv, const char* path) {
    if (!path) {
        std::fprintf(stderr, "zarvik-board: после %s нужен путь к файлу результатов\n",
                     PrintLinesOption);
        return 1;
    }
    const QString source = QFile::decodeName(path);
    // The sockets of an address want the toolkit's application object; no window is made.
    std::optional<QCoreApplication> app;
    if (IsResultsAddress(source))
        app.emplace(argc, argv);
    const BoardLinesOfFile lines = ReadBoardLinesOfSource(source);
    if (!lines.ok) {
        std::fprintf(stderr, "zarvik-board: %s: %s\n", qUtf8Printable(ShownSource(source)),
                     qUtf8Printable(lines.reason));
        return 1;
    }
    std::fwrite(lines.lines.constData(), 1, size_t(lines.lines.size()), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

bool RunShowingExceptions(const std::function<bool()>& work,
                          const std::function<void(const QString&)>& show) {
    try {
        return work();
    } catch (const std::exception& e) {
        // Our own messages are UTF-8, the library's ASCII; the local code page of Windows is
        // neither.
        show(QString::fromUtf8(e.what()));
    } catch (...) {
        show(QString());
    }
    return false;
}

BoardApplication::BoardApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool BoardApplication::notify(QObject* receiver, QEvent* event) {
    return RunShowingExceptions([&] { return QApplication::notify(receiver, event); },
                                &BoardApplication::showException);
}

void BoardApplication::showException(const QString& message) {
    ShowPlainMessage(nullptr, QMessageBox::Critical, message);
}

void ShowPlainMessage(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, ProgramName, text, QMessageBox::Ok, parent);
    // Paths and messages come from outside: shown as written, never read as markup.
    box.setTextFormat(Qt::PlainText);
    // A parent not on the screen yet (a message before the settings window shows) places the
    // box nowhere in particular: it goes to the middle of the screen the parent is meant for.
    if (!parent || !parent->isVisible()) {
        if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
            box.adjustSize();
            box.move(screen->availableGeometry().center() - box.rect().center());
        }
    }
    box.exec();
}

bool InstallToolkitTranslation(QCoreApplication& app) {
    // The operators read Russian whatever the machine's language: the toolkit's own dialogs
    // (open, font, colour, messages) speak it too.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

namespace {

// Help and the version need no window: asked for them, the program starts on the offscreen
// platform, so that they work over ssh and from scripts, where there is no display.
void NeedNoDisplayForHelp(int argc, char** argv) {
    static const QByteArrayList asksOnly = {"-h", "--help", "-?", "--help-all", "-v", "--version"};
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--")
            return;
        if (asksOnly.contains(arg)) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            return;
        }
    }
}

// Started outside a login session (an autostart before the session is up, a service, su), the
// environment names no runtime folder, and the toolkit warns on the standard error at every
// start before it makes one of its own in the temporary folder. The same folder is made here,
// as the toolkit makes it: the user's own, for the user alone. One that is not (another user's,
// a link, open to others) is left for the toolkit to judge and say so.
void GiveRuntimeFolder() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const uid_t user = geteuid();
    const passwd* entry = getpwuid(user);
    const QByteArray name = entry && entry->pw_name && *entry->pw_name
                                ? QByteArray(entry->pw_name)
                                : QByteArray::number(qulonglong(user));
    const QByteArray folder = QFile::encodeName(QDir::tempPath()) + "/runtime-" + name;
    ::mkdir(folder.constData(), 0700);
    struct stat found {};
    if (::lstat(folder.constData(), &found) != 0 || !S_ISDIR(found.st_mode) ||
        found.st_uid != user || (found.st_mode & 0777) != 0700)
        return;
    qputenv("XDG_RUNTIME_DIR", folder);
#endif
}

} // namespace

int RunProgram(int argc, char** argv, const ProgramExtension& extension) {
    UseTheStartingConsole();
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], PrintLinesOption) == 0)
            return PrintBoardLines(argc, argv, i + 1 < argc ? argv[i + 1] : nullptr);
    NeedNoDisplayForHelp(argc, argv);
    GiveRuntimeFolder();
    BoardApplication app(argc, argv);
    // No display name: the toolkit would append it to every window title, and the settings
    // window's caption is exactly what it is set to.
    BoardApplication::setApplicationName(QStringLiteral("zarvik-board"));
    BoardApplication::setApplicationVersion(QStringLiteral(BOARD_VERSION));
    InstallToolkitTranslation(app);

    QCommandLineParser parser;
    parser.setApplicationDescription(ProgramName + QStringLiteral(" — табло результатов"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("файл"),
        QStringLiteral("файл результатов (.vkd или список IOF XML) или его адрес "
                       "http:// или https://, открываемый при запуске"),
        QStringLiteral("[файл]"));
    if (extension.addOptions)
        extension.addOptions(parser);
    const QCommandLineOption setupOption(
        QStringLiteral("setup"), QStringLiteral("файл настройки (.ini), применяемый при запуске"),
        QStringLiteral("настройка.ini"));
    const QCommandLineOption startOption(
        QStringLiteral("start"),
        QStringLiteral("сразу запустить табло, как галочка; сообщения идут в stderr"));
    // Handled before the application starts; named here so that --help lists it.
    const QCommandLineOption printLinesOption(
        QStringLiteral("print-lines"),
        QStringLiteral("вывести строки, которые табло читает из файла (.vkd или IOF XML) "
                       "или по адресу, и выйти"),
        QStringLiteral("файл"));
    parser.addOption(setupOption);
    parser.addOption(startOption);
    parser.addOption(printLinesOption);
    if (PrintsItsOwnAnswers() && parser.parse(QCoreApplication::arguments())) {
        const QByteArray answer = parser.isSet(QStringLiteral("help")) ? parser.helpText().toUtf8()
                                  : parser.isSet(QStringLiteral("version"))
                                      ? (BoardApplication::applicationName() + QLatin1Char(' ') +
                                         BoardApplication::applicationVersion() + QLatin1Char('\n'))
                                            .toUtf8()
                                      : QByteArray();
        if (!answer.isEmpty()) {
            std::fwrite(answer.constData(), 1, size_t(answer.size()), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }
    parser.process(app);
    const QStringList files = parser.positionalArguments();
    const QString setupPath = parser.value(setupOption);
    const bool startAtOnce = parser.isSet(startOption);

    RunShowingExceptions(
        [&files, &parser, &extension, &setupPath, startAtOnce] {
            SettingsWindow settings;
            BoardWindow board;
            settings.setBoard(&board);
            const std::shared_ptr<void> extended =
                extension.attach ? extension.attach(parser, settings, board) : nullptr;
            // No one is there to read a message: a modal box would keep the board from ever
            // starting.
            if (startAtOnce)
                settings.messageBox = [](const QString& text) {
                    std::fprintf(stderr, "zarvik-board: %s\n", qUtf8Printable(text));
                };
            // Opened before the window shows, so that the window manager places it at its full
            // size; a message about a file that cannot be read comes before the window. A file
            // named on the command line comes before the setup's own.
            if (!files.isEmpty())
                settings.openResultsFile(files.constFirst());
            if (!setupPath.isEmpty())
                settings.setupFiles->load(setupPath);
            // Told apart from the operator's later loads: an extension may let its command-line
            // options stand over the start's setup, never over what the operator loads by hand.
            if (extension.started)
                extension.started();
            settings.show();
            if (startAtOnce) {
                if (settings.startButton->isHidden())
                    settings.messageBox(
                        QStringLiteral("Табло не запущено: не назван файл результатов"));
                else
                    QTimer::singleShot(0, &settings, [&settings] { settings.startBoard(); });
            }
            BoardApplication::exec();
            return true;
        },
        &BoardApplication::showException);
    return 0;
}
