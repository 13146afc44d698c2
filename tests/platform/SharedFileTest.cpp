// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SharedFile.h"
#include "platform/FileReplace.h"
#include "platform/FileStamp.h"
#include "results/ResultsFile.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>

#if defined(Q_OS_WIN)
#include <windows.h>
#endif

using namespace Qt::StringLiterals;

namespace {

const QByteArray FirstVersion = "101\tМ21\tСмирнов\n";
const QByteArray NextVersion = "101\tМ21\tСмирнов\n102\tЖ21\tОрлова\n";

// What a timing program does to its results file while the board has it open for a read, and
// what the board then reads from the path.
struct WriterCase {
    const char* name;
    // Whether the writer's step worked.
    std::function<bool(const QString& path, const QTemporaryDir& dir)> step;
    std::optional<QByteArray> thenRead; // nothing: the file is gone
    // Windows refuses to put another file in the place of one that is open, whatever the
    // open allows: the writer's step works once the board's read is over, a moment later.
    bool waitsForTheReadOnWindows = false;
};

void PrintTo(const WriterCase& c, std::ostream* os) {
    *os << c.name;
}

class WriterBesideTheBoard : public ::testing::TestWithParam<WriterCase> {};

// The board never makes the writer's step fail, and reads what the step left once it is done.
TEST_P(WriterBesideTheBoard, isNeverStoppedAndIsFollowed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"результаты.vkd"_s);
    ASSERT_TRUE(WriteFile(path, FirstVersion));
#if defined(Q_OS_WIN)
    const bool refusedWhileRead = GetParam().waitsForTheReadOnWindows;
#else
    const bool refusedWhileRead = false;
#endif
    {
        SharedFile reading(path);
        ASSERT_EQ(reading.opening(), SharedFile::Opening::Opened) << reading.error().toStdString();
        char head[4];
        ASSERT_EQ(reading.read(head, sizeof head), qint64(sizeof head));
        EXPECT_EQ(GetParam().step(path, dir), !refusedWhileRead);
    }
    if (refusedWhileRead) {
        EXPECT_TRUE(GetParam().step(path, dir));
    }
    QByteArray bytes;
    const ResultsFileRead read = ReadResultsBytes(path, bytes);
    if (GetParam().thenRead) {
        ASSERT_TRUE(read.ok) << read.error.toStdString();
        EXPECT_EQ(bytes, *GetParam().thenRead);
    } else {
        EXPECT_EQ(read.failure, ReadFailure::Missing) << read.error.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    SharedFile, WriterBesideTheBoard,
    ::testing::Values(WriterCase{"AppendsALine",
                                 [](const QString& path, const QTemporaryDir&) {
                                     QFile file(path);
                                     return file.open(QIODevice::Append) &&
                                            file.write(NextVersion.sliced(FirstVersion.size())) > 0;
                                 },
                                 NextVersion},
                      WriterCase{"RewritesItFromTheTop",
                                 [](const QString& path, const QTemporaryDir&) {
                                     QFile file(path);
                                     return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                                            file.write(NextVersion) == NextVersion.size();
                                 },
                                 NextVersion},
                      WriterCase{"RenamesANewVersionOverIt",
                                 [](const QString& path, const QTemporaryDir& dir) {
                                     const QString next = dir.filePath(u"новые.tmp"_s);
                                     return WriteFile(next, NextVersion) &&
                                            FileReplace::MoveOver(next, path) == std::nullopt;
                                 },
                                 NextVersion, true},
                      WriterCase{"RenamesItAsideAndANewVersionIn",
                                 [](const QString& path, const QTemporaryDir& dir) {
                                     const QString next = dir.filePath(u"новые.tmp"_s);
                                     const QString old = dir.filePath(u"старые.bak"_s);
                                     return WriteFile(next, NextVersion) &&
                                            FileReplace::MoveOver(path, old) == std::nullopt &&
                                            FileReplace::MoveOver(next, path) == std::nullopt;
                                 },
                                 NextVersion},
                      WriterCase{"DeletesIt",
                                 [](const QString& path, const QTemporaryDir&) {
                                     return QFile::remove(path);
                                 },
                                 std::nullopt}),
    [](const ::testing::TestParamInfo<WriterCase>& info) { return std::string(info.param.name); });

// Names beyond the old 260-character limit of Windows, in Cyrillic, read and publish as any.
TEST(SharedFile, readsAndReplacesFilesUnderLongCyrillicPaths) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString folder = dir.path();
    for (int depth = 0; depth < 8; ++depth)
        folder += u"/соревнования-лыжный-спринт-финал-%1"_s.arg(depth);
    ASSERT_GT(folder.size(), 260);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + u"/протокол финиша.vkd"_s;
    ASSERT_TRUE(FileReplace::WriteNewFile(path, FirstVersion).ok);
    QByteArray bytes;
    ASSERT_TRUE(ReadResultsBytes(path, bytes).ok);
    EXPECT_EQ(bytes, FirstVersion);

    const QString next = folder + u"/.протокол.tmp"_s;
    ASSERT_TRUE(FileReplace::WriteNewFile(next, NextVersion).ok);
    const std::optional<FileStamp> before = StampOfPath(path);
    ASSERT_EQ(FileReplace::MoveOver(next, path), std::nullopt);
    ASSERT_TRUE(ReadResultsBytes(path, bytes).ok);
    EXPECT_EQ(bytes, NextVersion);
    EXPECT_FALSE(QFile::exists(next));
    // Another file now: the stamp tells it even where size and time could agree.
    const std::optional<FileStamp> after = StampOfPath(path);
    ASSERT_TRUE(before && after);
    EXPECT_NE(before->inode, after->inode);
}

// A new file is made only where nothing stands, and never written through what does.
TEST(SharedFile, aNewFileIsNeverWrittenThroughAnExistingOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"board.json"_s);
    ASSERT_TRUE(WriteFile(path, "theirs"));
    const FileReplace::Created created = FileReplace::WriteNewFile(path, "ours");
    EXPECT_FALSE(created.ok);
    EXPECT_TRUE(created.nameTaken);
    EXPECT_FALSE(created.error.isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "theirs");
}

#if defined(Q_OS_WIN)
// Windows' own ways for a writer to hold its file: opening it allowing no reader beside it, and
// a lock on a range of it, which binds every other handle. Both make the board wait (busy) and
// keep its lines; once the writer lets go the file reads again.
TEST(SharedFile, aWriterHoldingTheFileOnWindowsMakesItBusyUntilItLetsGo) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"занят.vkd"_s);
    ASSERT_TRUE(WriteFile(path, FirstVersion));
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    QByteArray bytes;
    {
        HANDLE alone = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(alone, INVALID_HANDLE_VALUE);
        const ResultsFileRead read = ReadResultsBytes(path, bytes);
        EXPECT_EQ(read.failure, ReadFailure::Busy) << read.error.toStdString();
        CloseHandle(alone);
    }
    {
        HANDLE writer = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(writer, INVALID_HANDLE_VALUE);
        OVERLAPPED second{};
        second.Offset = 4;
        ASSERT_TRUE(LockFileEx(writer, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 2, 0,
                               &second));
        const ResultsFileRead read = ReadResultsBytes(path, bytes);
        EXPECT_EQ(read.failure, ReadFailure::Busy) << read.error.toStdString();
        UnlockFileEx(writer, 0, 2, 0, &second);
        // The board's look at the lock left none behind: the writer writes on.
        const ResultsFileRead free = ReadResultsBytes(path, bytes);
        EXPECT_TRUE(free.ok) << free.error.toStdString();
        DWORD wrote = 0;
        EXPECT_TRUE(WriteFile(writer, "1", 1, &wrote, nullptr));
        CloseHandle(writer);
    }
}

// A writer that opens its file for writing while allowing readers is not stopped by the board's
// open, which asks for reading only.
TEST(SharedFile, aWriterOpensItsFileWhileTheBoardReadsIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"r.vkd"_s);
    ASSERT_TRUE(WriteFile(path, FirstVersion));
    const SharedFile reading(path);
    ASSERT_EQ(reading.opening(), SharedFile::Opening::Opened);
    HANDLE writer =
        CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(), GENERIC_WRITE,
                    FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(writer, INVALID_HANDLE_VALUE) << GetLastError();
    if (writer != INVALID_HANDLE_VALUE)
        CloseHandle(writer);
}
#endif

} // namespace
