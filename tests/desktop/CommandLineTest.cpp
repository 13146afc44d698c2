#include "BoardProgram.h"

#include <QDir>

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

} // namespace
