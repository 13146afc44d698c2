// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/ResultsFile.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "support/QtPrinting.h"
#include "support/WriterLock.h"
#if defined(Q_OS_UNIX)
#include "support/AsUnprivileged.h"
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;

namespace {

struct DecodeCase {
    const char* name;
    QByteArray bytes;
    QStringList lines;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class DecodedText : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodedText, CutsIntoTheseLines) {
    EXPECT_EQ(DecodeResultsText(GetParam().bytes), GetParam().lines);
}

const QString Bom = QString(QChar(0xFEFF));
const QString ReplacementCharacter = QString(QChar(0xFFFD));

INSTANTIATE_TEST_SUITE_P(
    ResultsFile, DecodedText,
    ::testing::Values(DecodeCase{"EmptyFileHasNoLines", QByteArray(), {}},
                      DecodeCase{"CrLfBreaks", "a\r\nb\r\nc", {u"a"_s, u"b"_s, u"c"_s}},
                      DecodeCase{"LoneLfBreaks", "a\nb", {u"a"_s, u"b"_s}},
                      DecodeCase{"LoneCrBreaks", "a\rb", {u"a"_s, u"b"_s}},
                      DecodeCase{"MixedBreaks", "a\rb\nc\r\nd", {u"a"_s, u"b"_s, u"c"_s, u"d"_s}},
                      DecodeCase{"FinalBreakAddsNoEmptyLine", "a\r\nb\r\n", {u"a"_s, u"b"_s}},
                      DecodeCase{"TwoFinalBreaksEndWithAnEmptyLine", "a\n\n", {u"a"_s, QString()}},
                      DecodeCase{
                          "TwoBreaksMakeAnEmptyLine", "a\r\n\r\nb", {u"a"_s, QString(), u"b"_s}},
                      // LF CR is two breaks, not one.
                      DecodeCase{"LfThenCrIsTwoBreaks", "a\n\rb", {u"a"_s, QString(), u"b"_s}},
                      DecodeCase{"LoneBreakIsOneEmptyLine", "\n", {QString()}},
                      DecodeCase{"NothingIsTrimmed", " a\t \n\tb ", {u" a\t "_s, u"\tb "_s}},
                      DecodeCase{"Utf8IsDecoded", "0\tЖ21\n", {u"0\tЖ21"_s}},
                      DecodeCase{"LeadingBomIsSkipped",
                                 "\xEF\xBB\xBF"
                                 "a\nb",
                                 {u"a"_s, u"b"_s}},
                      DecodeCase{"BomAloneIsAnEmptyFile", "\xEF\xBB\xBF", {}},
                      DecodeCase{"SecondBomIsACharacter",
                                 "\xEF\xBB\xBF\xEF\xBB\xBF"
                                 "a",
                                 {Bom + u"a"_s}},
                      DecodeCase{"BomOnALaterLineIsACharacter",
                                 "a\n\xEF\xBB\xBF"
                                 "b",
                                 {u"a"_s, Bom + u"b"_s}},
                      DecodeCase{"InvalidBytesBecomeReplacementCharacters",
                                 "a\xFF"
                                 "b\n\xC3",
                                 {u"a"_s + ReplacementCharacter + u"b"_s, ReplacementCharacter}},
                      DecodeCase{"NulIsKeptInTheLine",
                                 QByteArray("a\0b\nc", 5),
                                 {u"a"_s + QChar(u'\0') + u"b"_s, u"c"_s}}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST(ResultsFile, Utf16FileIsDecodedAsUtf8WithoutCrashing) {
    // "0 TAB A" in UTF-16 LE with its byte-order mark: NULs between the characters, no BOM skip.
    const QByteArray bytes("\xFF\xFE"
                           "0\0\t\0A\0\n\0",
                           10);
    const QStringList lines = DecodeResultsText(bytes);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(ReplacementCharacter + ReplacementCharacter + u"0"_s));
    EXPECT_EQ(lines[1], QString(QChar(u'\0')));
}

// A read as a load makes it, and the lines the load sees in what it read.
struct FileLines {
    bool ok = false;
    QStringList lines;
    ReadFailure failure = ReadFailure::None;
    QString error;
};

FileLines readLines(const QString& path) {
    QByteArray bytes;
    const ResultsFileRead read = ReadResultsBytes(path, bytes);
    return {read.ok, DecodeResultsText(bytes), read.failure, read.error};
}

QString writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.write(bytes), bytes.size());
    return path;
}

class ResultsFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString write(const QString& name, const QByteArray& bytes) {
        return writeFile(m_dir.filePath(name), bytes);
    }

    QTemporaryDir m_dir;
};

TEST_F(ResultsFileOnDisk, ReadsTheLinesOfAFile) {
    const QString path = write(u"a.vkd"_s, "\xEF\xBB\xBF"
                                           "0\tМ21\r\n101\tМ21\r\n");
    const FileLines read = readLines(path);
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.failure, ReadFailure::None);
    EXPECT_EQ(read.lines, (QStringList{u"0\tМ21"_s, u"101\tМ21"_s}));
}

TEST_F(ResultsFileOnDisk, ABufferKeptFromALongerFileHoldsOnlyTheNextFile) {
    QByteArray bytes;
    ASSERT_TRUE(ReadResultsBytes(write(u"long.vkd"_s, QByteArray(5000, 'x') + "\n"), bytes).ok);
    ASSERT_TRUE(ReadResultsBytes(write(u"short.vkd"_s, "101\tМ21\n"), bytes).ok);
    EXPECT_EQ(bytes, QByteArray("101\tМ21\n"));
    ASSERT_FALSE(ReadResultsBytes(m_dir.filePath(u"absent.vkd"_s), bytes).ok);
    EXPECT_TRUE(bytes.isEmpty());
}

TEST_F(ResultsFileOnDisk, EmptyFileReadsAsNoLines) {
    const FileLines read = readLines(write(u"empty.vkd"_s, QByteArray()));
    EXPECT_TRUE(read.ok);
    EXPECT_TRUE(read.lines.isEmpty());
}

TEST_F(ResultsFileOnDisk, FileHeldByAWriterFailsUntilTheWriterLetsGo) {
    const QString path = write(u"held.vkd"_s, "101\tМ21\n");
    QFile writer(path);
    ASSERT_TRUE(writer.open(QIODevice::ReadWrite));
    ASSERT_TRUE(LockWholeFileForWriting(writer));

    EXPECT_FALSE(readLines(path).ok);

    ASSERT_TRUE(UnlockWholeFile(writer));
    const FileLines read = readLines(path);
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.lines, QStringList{u"101\tМ21"_s});
}

TEST_F(ResultsFileOnDisk, ReadLeavesNoLockBehind) {
    const QString path = write(u"free.vkd"_s, "101\tМ21\n");
    ASSERT_TRUE(readLines(path).ok);
    QFile writer(path);
    ASSERT_TRUE(writer.open(QIODevice::ReadWrite));
    EXPECT_TRUE(LockWholeFileForWriting(writer));
}

// A path that cannot be read, made in a fresh folder, and whatever must stay open meanwhile.
struct Unreadable {
    QString path;
    std::unique_ptr<QFile> holder;
};

struct FailureCase {
    const char* name;
    std::function<Unreadable(const QTemporaryDir&)> make;
    ReadFailure failure;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadFailsFor : public ResultsFileOnDisk, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ReadFailsFor, ThisReason) {
#if defined(Q_OS_UNIX)
    std::optional<AsUnprivileged> user;
    if (GetParam().failure == ReadFailure::NotPermitted) {
        user.emplace(m_dir.path());
        ASSERT_TRUE(user->ok()) << user->error().toStdString();
    }
#endif
    const Unreadable unreadable = GetParam().make(m_dir);
    const FileLines read = readLines(unreadable.path);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.failure, GetParam().failure);
    EXPECT_TRUE(read.lines.isEmpty());
    EXPECT_FALSE(read.error.isEmpty());
}

std::vector<FailureCase> FailureCases() {
    std::vector<FailureCase> cases{
        FailureCase{"MissingFile",
                    [](const QTemporaryDir& dir) {
                        return Unreadable{dir.filePath(u"absent.vkd"_s), {}};
                    },
                    ReadFailure::Missing},
        FailureCase{"MissingFolderOnTheWay",
                    [](const QTemporaryDir& dir) {
                        return Unreadable{dir.filePath(u"gone/absent.vkd"_s), {}};
                    },
                    ReadFailure::Missing},
        FailureCase{"FileWhereAFolderShouldBe",
                    [](const QTemporaryDir& dir) {
                        writeFile(dir.filePath(u"a.vkd"_s), "101\tМ21\n");
                        return Unreadable{dir.filePath(u"a.vkd/b.vkd"_s), {}};
                    },
                    ReadFailure::Missing},
        FailureCase{"EmptyPath",
                    [](const QTemporaryDir&) {
                        return Unreadable{QString(), {}};
                    },
                    ReadFailure::Missing},
        FailureCase{"FileHeldLockedForWriting",
                    [](const QTemporaryDir& dir) {
                        const QString path = writeFile(dir.filePath(u"held.vkd"_s), "1\tA\n");
                        auto writer = std::make_unique<QFile>(path);
                        EXPECT_TRUE(writer->open(QIODevice::ReadWrite));
                        EXPECT_TRUE(LockWholeFileForWriting(*writer));
                        return Unreadable{path, std::move(writer)};
                    },
                    ReadFailure::Busy},
        // A sparse file: big on paper, cheap on disk.
        FailureCase{"FileOverTheSizeCap",
                    [](const QTemporaryDir& dir) {
                        const QString path = dir.filePath(u"huge.vkd"_s);
                        QFile file(path);
                        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                        EXPECT_TRUE(file.resize(MaxResultsFileBytes + 1));
                        return Unreadable{path, {}};
                    },
                    ReadFailure::TooLarge},
        FailureCase{"Folder",
                    [](const QTemporaryDir& dir) {
                        return Unreadable{dir.path(), {}};
                    },
                    ReadFailure::Other},
        // The name must not be cut at the NUL, which would read the file before it.
        FailureCase{"NameWithANul",
                    [](const QTemporaryDir& dir) {
                        const QString path = writeFile(dir.filePath(u"a.vkd"_s), "1\tA\n");
                        return Unreadable{path + QChar(u'\0') + u"b"_s, {}};
                    },
                    ReadFailure::Other}};
#if defined(Q_OS_UNIX)
    // Where a user's rights are file modes, and files may be pipes.
    cases.insert(
        cases.end(),
        {FailureCase{"FileWithoutReadPermission",
                     [](const QTemporaryDir& dir) {
                         const QString path = writeFile(dir.filePath(u"closed.vkd"_s), "1\tA\n");
                         EXPECT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
                         return Unreadable{path, {}};
                     },
                     ReadFailure::NotPermitted},
         // Opening a pipe that no one writes must not wait for a writer.
         FailureCase{"PipeWithoutWriter",
                     [](const QTemporaryDir& dir) {
                         const QString path = dir.filePath(u"pipe.vkd"_s);
                         EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
                         return Unreadable{path, {}};
                     },
                     ReadFailure::Other}});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(ResultsFile, ReadFailsFor, ::testing::ValuesIn(FailureCases()),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                             return std::string(info.param.name);
                         });

// The operator is told how large the file is and what the limit is, the size rounded up: a
// file a byte over the limit must not read as no larger than it. Sparse files: big on paper,
// cheap on disk.
struct TooLargeCase {
    const char* name;
    QByteArray start;
    qint64 size;
    const char* text;
};

void PrintTo(const TooLargeCase& c, std::ostream* os) {
    *os << c.name;
}

class TooLargeFile : public ResultsFileOnDisk,
                     public ::testing::WithParamInterface<TooLargeCase> {};

TEST_P(TooLargeFile, SaysItsSizeAndTheLimit) {
    const QString path = write(u"huge"_s, GetParam().start);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(GetParam().size));
    }
    QByteArray bytes;
    const ResultsFileRead read = ReadResultsBytes(path, bytes);
    ASSERT_EQ(read.failure, ReadFailure::TooLarge);
    EXPECT_EQ(ReadFailureText(read.failure, read.error), QString::fromUtf8(GetParam().text));
}

constexpr qint64 MiB = qint64{1} << 20;

INSTANTIATE_TEST_SUITE_P(
    ResultsFile, TooLargeFile,
    ::testing::Values(TooLargeCase{"AByteOverTheLimit", "101\tМ21\n", MaxResultsFileBytes + 1,
                                   "файл слишком большой (33 МБ, предел 32 МБ)"},
                      TooLargeCase{"AHundredMegabytes", "101\tМ21\n", 100 * MiB,
                                   "файл слишком большой (100 МБ, предел 32 МБ)"},
                      // A result list has a limit of its own.
                      TooLargeCase{"AResultListOverItsLimit",
                                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ResultList>",
                                   200 * MiB, "файл слишком большой (200 МБ, предел 128 МБ)"}),
    [](const ::testing::TestParamInfo<TooLargeCase>& info) {
        return std::string(info.param.name);
    });

} // namespace
