// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoardProgram.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

// A timing program writing its file the way Windows programs do, beside the board: lines added
// one at a time and the whole file renamed over it now and then. The writer never fails, and
// the board follows it to its last line, which the folder it publishes to shows.
using WriterBesideTheWindowsBoard = BoardProgram;

TEST_F(WriterBesideTheWindowsBoard, neverFailsAndIsFollowedToItsLastLine) {
    if (!TestsTheWindowsProgram() || !qEnvironmentVariableIsSet("ZARVIK_BOARD_WINDOWS_WRITER"))
        GTEST_SKIP() << "a Windows writer beside the Windows program, under Wine; on Linux the "
                        "soak and the live writer write beside the board";
    const QString file = tempPath(QStringLiteral("results.vkd"));
    const QString site = tempPath(QStringLiteral("site"));
    ASSERT_TRUE(QDir().mkpath(site));
    writeResults(file, {GroupLine(QStringLiteral("М21"))});
    ASSERT_NO_FATAL_FAILURE(startWith({file, QStringLiteral("--publish"), site}));
    ASSERT_NO_FATAL_FAILURE(awaitSettings(SettingsState::Full));
    ASSERT_NO_FATAL_FAILURE(setEdit(Designed::pollSecondsEdit, QStringLiteral("1")));
    ASSERT_NO_FATAL_FAILURE(startBoard());

    // Forty steps a fifth of a second apart: about twenty reads of the board fall among them.
    constexpr int Steps = 40;
    QProcess writer;
    // Beside the board, under its Wine server.
    QProcessEnvironment environment = desktopEnvironment();
    environment.remove(QStringLiteral("WINE_RUN_OWN_SERVER"));
    writer.setProcessEnvironment(environment);
    const ProgramCommand command =
        ProgramUnderTest({file, QString::number(Steps), QStringLiteral("200")});
    QStringList arguments = command.arguments;
    arguments[0] = qEnvironmentVariable("ZARVIK_BOARD_WINDOWS_WRITER");
    writer.start(command.program, arguments);
    ASSERT_TRUE(writer.waitForFinished(60000)) << "the writer does not finish";
    const QString said = QString::fromUtf8(writer.readAllStandardOutput());
    EXPECT_EQ(writer.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("failed 0"))) << said.toStdString();

    const QString last = QStringLiteral("Участник %1").arg(Steps);
    const bool followed = waitUntil([&] {
        QFile published(QDir(site).filePath(QStringLiteral("board.json")));
        return published.open(QIODevice::ReadOnly) &&
               QString::fromUtf8(published.readAll()).contains(last);
    });
    EXPECT_TRUE(followed) << "the board does not show \"" << last.toStdString() << "\"; "
                          << said.toStdString();
}

} // namespace
