// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoardProgram.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace {

struct NamedFile {
    const char* name;
    // The argument as given; it is made in the program's working directory.
    QString argument;
};

void PrintTo(const NamedFile& value, std::ostream* os) {
    *os << value.name;
}

class CommandLineFile : public BoardProgram, public ::testing::WithParamInterface<NamedFile> {};

TEST_P(CommandLineFile, opensTheSettingsWindowFullAndTheBoardShowsItsRows) {
    const QString file = tempPath(QStringLiteral("results.vkd"));
    writeResults(file, SomeResults(4));
    const QString argument = GetParam().argument.isEmpty() ? file : GetParam().argument;
    ASSERT_NO_FATAL_FAILURE(startWith({argument}));

    // Its frame as openbox draws it counts into the size.
    ASSERT_NO_FATAL_FAILURE(awaitSettings(SettingsState::Full));

    ASSERT_NO_FATAL_FAILURE(startBoard());
    const BoardGeometry board{QRect(QPoint(0, 0), Screen)};
    QImage shot;
    waitUntil([&] {
        shot = screenshot();
        return colourAt(shot, board.inRow(3)) == Row;
    });
    expectPixels(shot, seeThroughPicture(board, 4), QStringLiteral("rows"));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CommandLineFile,
    ::testing::Values(NamedFile{"byItsFullPath", QString()},
                      NamedFile{"byANameInTheWorkingDirectory", QStringLiteral("results.vkd")}),
    [](const ::testing::TestParamInfo<NamedFile>& info) { return std::string(info.param.name); });

struct UnreadablePath {
    const char* name;
    const char* file;
    bool isFolder;
};

void PrintTo(const UnreadablePath& value, std::ostream* os) {
    *os << value.name;
}

class UnreadableCommandLineFile : public BoardProgram,
                                  public ::testing::WithParamInterface<UnreadablePath> {};

TEST_P(UnreadableCommandLineFile, isReportedAndTheSettingsWindowStaysAtItsStart) {
    const QString path = tempPath(QString::fromUtf8(GetParam().file));
    if (GetParam().isFolder) {
        ASSERT_TRUE(QDir().mkpath(path));
    }
    ASSERT_NO_FATAL_FAILURE(startProgram({path}));

    std::optional<WindowId> message;
    waitUntil([&] {
        const QList<WindowId> named = windowsNamed(FirstCaption);
        for (const WindowId window : programWindows())
            if (!named.contains(window))
                message = window;
        return message.has_value();
    });
    ASSERT_TRUE(message) << "no message window appears";

    if (windowsNamed(FirstCaption).isEmpty()) {
        // The settings window may wait for the message to be read first.
        waitUntil([&] { return activeWindow() == message; });
        pressKeys(QStringLiteral("Return"));
    }
    ASSERT_NO_FATAL_FAILURE(findSettingsWindow());
    ASSERT_NO_FATAL_FAILURE(awaitSettings(SettingsState::Start));
    EXPECT_TRUE(windowsNamed(FirstCaption).contains(settings));
}

INSTANTIATE_TEST_SUITE_P(Paths, UnreadableCommandLineFile,
                         ::testing::Values(UnreadablePath{"thatDoesNotExist", "missing.vkd", false},
                                           UnreadablePath{"thatIsAFolder", "folder.vkd", true}),
                         [](const ::testing::TestParamInfo<UnreadablePath>& info) {
                             return std::string(info.param.name);
                         });

// Help and the version are asked for over ssh and from scripts, where there is no display: they
// answer in Russian, like the rest of the program, and end with 0, with nothing on the standard
// error, also where no session gives a runtime folder (as in an autostart or a service).
struct NoDisplayRun {
    const char* name;
    QStringList arguments;
    QStringList said;
};

void PrintTo(const NoDisplayRun& value, std::ostream* os) {
    *os << value.name;
}

class CommandLineWithoutDisplay : public ::testing::TestWithParam<NoDisplayRun> {};

TEST_P(CommandLineWithoutDisplay, answersAndEndsWithZero) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"})
        environment.remove(QString::fromLatin1(name));
    program.setProcessEnvironment(environment);
    const ProgramCommand command = ProgramUnderTest(GetParam().arguments);
    program.start(command.program, command.arguments);
    ASSERT_TRUE(program.waitForFinished(30000));
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    const QString err = QString::fromUtf8(program.readAllStandardError());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << err.toStdString();
    EXPECT_EQ(err, QString());
    for (const QString& text : GetParam().said)
        EXPECT_TRUE(out.contains(text)) << "no \"" << text.toStdString() << "\" in\n"
                                        << out.toStdString();
    // The options' descriptions are Russian: no English sentence is left among them.
    for (const char* english : {"results file", "setup file", "serve the board", "Displays"})
        EXPECT_FALSE(out.contains(QString::fromLatin1(english))) << out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CommandLineWithoutDisplay,
    ::testing::Values(
        NoDisplayRun{"help",
                     {QStringLiteral("--help")},
                     {QStringLiteral("Использование"), QStringLiteral("файл результатов"),
                      QStringLiteral("--setup"), QStringLiteral("--serve")}},
        NoDisplayRun{"shortHelp", {QStringLiteral("-h")}, {QStringLiteral("--start")}},
        NoDisplayRun{"helpAfterAFile",
                     {QStringLiteral("results.vkd"), QStringLiteral("--help")},
                     {QStringLiteral("Использование")}},
        NoDisplayRun{"version", {QStringLiteral("--version")}, {QStringLiteral("zarvik-board 1.")}},
        NoDisplayRun{"shortVersion", {QStringLiteral("-v")}, {QStringLiteral("zarvik-board")}}),
    [](const ::testing::TestParamInfo<NoDisplayRun>& info) {
        return std::string(info.param.name);
    });

// The manual page names every option the program's help lists, and none it does not take.
TEST(ManualPage, namesEveryOptionTheHelpLists) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(ZARVIK_BOARD_PROGRAM), {QStringLiteral("--help")});
    ASSERT_TRUE(program.waitForFinished(30000));
    const QString help = QString::fromUtf8(program.readAllStandardOutput());
    QFile page(QStringLiteral(BOARD_MANUAL_PAGE));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString manual = QString::fromUtf8(page.readAll());
    auto options = [](const QString& text, const QString& pattern) {
        QStringList found;
        const QRegularExpression expression(pattern, QRegularExpression::MultilineOption);
        for (const QRegularExpressionMatch& m : expression.globalMatch(text))
            found.append(m.captured(1).remove(u'\\'));
        found.removeDuplicates();
        found.sort();
        return found;
    };
    const QStringList listed = options(help, QStringLiteral(R"(^\s+(?:-\S, )?(--[\w-]+))"));
    ASSERT_GE(listed.size(), 8) << help.toStdString();
    // An option's entry is a bold line (.B, .BI, .BR) naming it, its dashes escaped.
    const QStringList described =
        options(manual, QStringLiteral(R"(^\.B[IR]? (?:.*? )?(\\-\\-[\w\\-]+))"));
    QStringList leftOut;
    for (const QString& option : listed)
        if (option != u"--help-all" && !described.contains(option))
            leftOut.append(option);
    EXPECT_EQ(leftOut, QStringList()) << help.toStdString();
    QStringList unknown;
    for (const QString& option : described)
        if (!listed.contains(option))
            unknown.append(option);
    EXPECT_EQ(unknown, QStringList());
}

} // namespace
