// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/ReadGuards.h"
#include "platform/FileReplace.h"
#include "platform/SharedFile.h"
#include "results/ResultsFile.h"
#include "support/TestFiles.h"
#if defined(Q_OS_UNIX)
#include "support/LockHolder.h"
#endif

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string_view>

using namespace Qt::StringLiterals;

namespace {

struct EndCase {
    const char* name;
    QByteArray bytes;
    bool endsMidLine;
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class TextEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(TextEnd, EndsMidLineOrNot) {
    EXPECT_EQ(EndsMidLine(GetParam().bytes), GetParam().endsMidLine);
}

INSTANTIATE_TEST_SUITE_P(
    ReadGuards, TextEnd,
    ::testing::Values(
        EndCase{"Empty", QByteArray(), false}, EndCase{"BomAlone", "\xEF\xBB\xBF", false},
        EndCase{"PartOfABom", "\xEF\xBB", true}, EndCase{"EndsWithLf", "a\n", false},
        EndCase{"EndsWithCr", "a\r", false}, EndCase{"EndsWithCrLf", "a\r\n", false},
        EndCase{"EndsInText", "a\nb", true}, EndCase{"EndsInsideACharacter", "a\n\xD0", true},
        EndCase{"EndsWithATab", "a\t", true}, EndCase{"EndsWithANul", QByteArray("a\0", 2), true}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// A file open for reading with its stamp at the opening, and something done to it meanwhile.
struct ChangeCase {
    const char* name;
    // Does something to the file at `path` (its folder is `dir`) while it is open.
    std::function<void(const QString& path, const QTemporaryDir& dir)> change;
    // The bytes the read gave, less the file's size at the opening (a short or long read).
    qint64 readDifference;
    bool changed;
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.name;
}

class ChangeWhileOpen : public ::testing::TestWithParam<ChangeCase> {};

// Sets the modification time to a whole second, so that a change to another whole second is a
// change on any file system.
void setModified(const QString& path, qint64 seconds) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(seconds),
                                 QFileDevice::FileModificationTime));
}

TEST_P(ChangeWhileOpen, IsSeenOrNot) {
#if defined(Q_OS_WIN)
    // Wine keeps a file deleted while it is open under its name, with its stamp, until the
    // open lets go (Windows refuses to open it); the next read finds it gone, as
    // SharedFile/WriterBesideTheBoard.DeletesIt shows.
    if (std::string_view(GetParam().name) == "Deleted")
        GTEST_SKIP() << "a file deleted while open is not told by its path under Wine";
#endif
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"r.vkd"_s);
    ASSERT_TRUE(WriteFile(path, "101\tМ21\n"));
    setModified(path, 1'700'000'000);
    SharedFile file(path);
    ASSERT_EQ(file.opening(), SharedFile::Opening::Opened);
    const std::optional<SharedFile::State> info = file.state();
    ASSERT_TRUE(info);
    const FileStamp before = info->stamp;

    GetParam().change(path, dir);
    EXPECT_EQ(ChangedDuringRead(file, path, before, before.size + GetParam().readDifference),
              GetParam().changed);
}

INSTANTIATE_TEST_SUITE_P(
    ReadGuards, ChangeWhileOpen,
    ::testing::Values(ChangeCase{"Nothing", [](const QString&, const QTemporaryDir&) {}, 0, false},
                      ChangeCase{"ReadGaveMoreThanTheSize",
                                 [](const QString&, const QTemporaryDir&) {}, 5, true},
                      ChangeCase{"ReadGaveLessThanTheSize",
                                 [](const QString&, const QTemporaryDir&) {}, -1, true},
                      ChangeCase{"Appended",
                                 [](const QString& path, const QTemporaryDir&) {
                                     QFile file(path);
                                     ASSERT_TRUE(file.open(QIODevice::Append));
                                     file.write("102");
                                 },
                                 0, true},
                      ChangeCase{"RewrittenInPlaceAtTheSameSize",
                                 [](const QString& path, const QTemporaryDir&) {
                                     QFile file(path);
                                     ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                                     file.write("1");
                                     file.close();
                                     setModified(path, 1'700'000'001);
                                 },
                                 0, true},
                      ChangeCase{"ReplacedThroughRename",
                                 [](const QString& path, const QTemporaryDir& dir) {
                                     const QString other = dir.filePath(u"new.vkd"_s);
                                     ASSERT_TRUE(WriteFile(other, "101\tМ21\n"));
                                     setModified(other, 1'700'000'000);
#if defined(Q_OS_WIN)
                                     // Windows puts nothing in the place of an open file: the
                                     // writer moves the old one aside first.
                                     ASSERT_EQ(FileReplace::MoveOver(path, dir.filePath(u"old"_s)),
                                               std::nullopt);
#endif
                                     ASSERT_EQ(FileReplace::MoveOver(other, path), std::nullopt);
                                 },
                                 0, true},
                      ChangeCase{"Deleted",
                                 [](const QString& path, const QTemporaryDir&) {
                                     ASSERT_TRUE(QFile::remove(path));
                                 },
                                 0, true}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

#if defined(Q_OS_UNIX)
// POSIX locks; Windows' binding locks are tested with the file read beside its writer.
struct LockCase {
    const char* name;
    LockHolder::Kind kind;
    bool busy;
};

void PrintTo(const LockCase& c, std::ostream* os) {
    *os << c.name;
}

class LockedByAnotherProgram : public ::testing::TestWithParam<LockCase> {};

// Each lock a writer may take, and whether the read then counts the file busy; once the lock
// is gone the file reads, and a read leaves no lock of its own behind.
TEST_P(LockedByAnotherProgram, ReadsOrIsBusy) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"held.vkd"_s);
    ASSERT_TRUE(WriteFile(path, "101\tМ21\n"));
    {
        const LockHolder holder(path, GetParam().kind);
        ASSERT_TRUE(holder.holds());
        QByteArray bytes;
        const ResultsFileRead read = ReadResultsBytes(path, bytes);
        EXPECT_EQ(read.ok, !GetParam().busy);
        EXPECT_EQ(read.failure, GetParam().busy ? ReadFailure::Busy : ReadFailure::None);
    }
    QByteArray bytes;
    EXPECT_TRUE(ReadResultsBytes(path, bytes).ok);
    const LockHolder writer(path, LockHolder::Kind::RecordWrite);
    EXPECT_TRUE(writer.holds());
}

INSTANTIATE_TEST_SUITE_P(
    ReadGuards, LockedByAnotherProgram,
    ::testing::Values(LockCase{"ExclusiveFlock", LockHolder::Kind::FlockExclusive, true},
                      LockCase{"SharedFlock", LockHolder::Kind::FlockShared, false},
                      LockCase{"RecordWriteLock", LockHolder::Kind::RecordWrite, true},
                      LockCase{"RecordWriteLockOfTwoBytes", LockHolder::Kind::RecordWriteRange,
                               true},
                      LockCase{"RecordReadLock", LockHolder::Kind::RecordRead, false},
                      LockCase{"Lockf", LockHolder::Kind::Lockf, true}),
    [](const ::testing::TestParamInfo<LockCase>& info) { return std::string(info.param.name); });
#endif

} // namespace
