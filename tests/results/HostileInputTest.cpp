// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/ReadStability.h"
#include "session/ApplyLoad.h"
#include "session/FieldGridModel.h"
#include "session/GroupListModel.h"
#include "support/AsUnprivileged.h"
#include "support/LockHolder.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "support/QtPrinting.h"
#include "support/WriterVersions.h"

using namespace Qt::StringLiterals;

// Every kind of thing a careless writer or a hostile user can leave at the results path, met by
// a board that already shows a good file. Each case says what two polls after it show, and
// whether the first one kept the board's data. The same input as the first load of a fresh
// board must fail or load the same way and show no more than the file says.

namespace {

const QByteArray GoodFile = writer_versions::Good;
const QStringList GoodLines = {u"102\tМ21\t00:46:00\t1\tПетров"_s,
                               u"101\tМ21\t00:45:10\t1\tИванов"_s};

// Whatever must outlive the making of the input: a lock holder, an open descriptor.
using Keeper = std::shared_ptr<void>;

struct Input {
    QString path;
    Keeper keeper;
};

void writeBytes(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode) {
    QFile file(path);
    ASSERT_TRUE(file.open(mode));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Replaces the good file by new content, as a writer rewriting it whole.
std::function<Input(const QString&)> rewritten(QByteArray bytes) {
    return [bytes](const QString& path) {
        writeBytes(path, bytes, QIODevice::WriteOnly | QIODevice::Truncate);
        return Input{path, {}};
    };
}

std::function<Input(const QString&)> appended(QByteArray bytes) {
    return [bytes](const QString& path) {
        writeBytes(path, bytes, QIODevice::Append);
        return Input{path, {}};
    };
}

// The path turned into a symbolic link to `target` (a device, a loop).
std::function<Input(const QString&)> linkedTo(QString target) {
    return [target](const QString& path) {
        EXPECT_TRUE(QFile::remove(path));
        EXPECT_EQ(::symlink(QFile::encodeName(target.isEmpty() ? path : target).constData(),
                            QFile::encodeName(path).constData()),
                  0);
        return Input{path, {}};
    };
}

std::function<Input(const QString&)> lockedBy(LockHolder::Kind kind) {
    return [kind](const QString& path) {
        auto holder = std::make_shared<LockHolder>(path, kind);
        EXPECT_TRUE(holder->holds());
        return Input{path, holder};
    };
}

// What a poll must have left on the board: the good file's lines kept, these lines, or lines
// that pass a check (where the exact decoding of garbage is not the point).
struct Shows {
    bool kept = false;
    QStringList lines;
    std::function<bool(const QStringList&)> check;
};

const Shows Kept{true, {}, {}};
Shows lines(QStringList l) {
    return Shows{false, std::move(l), {}};
}
// These lines, newest first, over the good file's.
Shows goodAnd(QStringList l) {
    return lines(l + GoodLines);
}
Shows linesThat(std::function<bool(const QStringList&)> check) {
    return Shows{false, {}, std::move(check)};
}

struct HostileCase {
    const char* name;
    std::function<Input(const QString& path)> make;
    Shows firstPoll;
    Shows secondPoll;
    ReadFailure failure = ReadFailure::None; // of the first poll
    ReadHold hold = ReadHold::None;          // of the first poll
    QStringList groups = {u"М21"_s};         // after the second poll
    // Done to the path between the two polls: the writer goes on.
    std::function<void(const QString& path)> between = {};
    bool runsAsRoot = true; // false: run as an unprivileged user, whom permissions stop
    // Done while the first poll waits to look at the file again: the writer finishes.
    std::function<void(const QString& path)> duringFirstPoll = {};
    // A third poll, after this is done to the path, and what it must show.
    std::function<void(const QString& path)> beforeThird = {};
    std::optional<Shows> thirdPoll = {};
};

void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

// The settings window's data as a load writes it, with the memory it keeps between polls.
struct Board {
    ResultsLoader loader;
    GroupListModel groups;
    FieldGridModel grid;
    // Done at the next wait between two looks at the file within a poll.
    std::function<void()> duringNextPause;
    // Each poll a full default poll period after the one before, as the board polls.
    ReadStability memory{[now = qint64{0}]() mutable { return now += 15000; },
                         [this](int) {
                             if (const auto work = std::exchange(duringNextPause, {}))
                                 work();
                         }};

    PolledLoad poll(const QString& path, bool firstLoad) {
        const PolledLoad load =
            LoadPolledResultsFile(loader, path, FirstMeasuredField(firstLoad, grid), memory);
        ApplyLoad(load.report, firstLoad, groups, grid);
        return load;
    }
    QStringList resultLines() const { return loader.results().lines(); }
    QStringList groupNames() const {
        QStringList names;
        for (int i = 0; i < groups.count(); ++i)
            names.append(groups.name(i));
        return names;
    }
};

void expectShows(const Board& board, const Shows& shows) {
    if (shows.check)
        EXPECT_TRUE(shows.check(board.resultLines()));
    else
        EXPECT_EQ(board.resultLines(), shows.kept ? GoodLines : shows.lines);
    // However many fields a line has, the grid stays small.
    EXPECT_LE(board.grid.gridRowCount(), MaxFieldCount + 1);
}

class HostileInput : public ::testing::TestWithParam<HostileCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(u"results.vkd"_s);
        if (!GetParam().runsAsRoot) {
            m_user.emplace(m_dir.path());
            ASSERT_TRUE(m_user->ok()) << m_user->error().toStdString();
        }
    }
    void TearDown() override { m_user.reset(); }

    QTemporaryDir m_dir;
    QString m_path;
    std::optional<AsUnprivileged> m_user;
};

TEST_P(HostileInput, LeavesTheBoardShowingOnlyWhatTheFileSays) {
    const HostileCase& c = GetParam();
    Board board;
    writeBytes(m_path, GoodFile, QIODevice::WriteOnly);
    ASSERT_TRUE(board.poll(m_path, true).report.fileRead);
    ASSERT_EQ(board.resultLines(), GoodLines);

    const Input input = c.make(m_path);
    if (c.duringFirstPoll)
        board.duringNextPause = [&] { c.duringFirstPoll(input.path); };
    const PolledLoad first = board.poll(input.path, false);
    EXPECT_EQ(first.report.failure, c.failure);
    EXPECT_EQ(first.hold, c.hold);
    {
        SCOPED_TRACE("first poll");
        expectShows(board, c.firstPoll);
    }
    if (c.between)
        c.between(input.path);
    board.poll(input.path, false);
    {
        SCOPED_TRACE("second poll");
        expectShows(board, c.secondPoll);
    }
    if (c.thirdPoll) {
        c.beforeThird(input.path);
        board.poll(input.path, false);
        SCOPED_TRACE("third poll");
        expectShows(board, *c.thirdPoll);
    }
    EXPECT_EQ(board.groupNames(), c.groups);

    // A board that opens the input as it stands now has nothing to keep, and shows no line
    // that the board above does not.
    Board fresh;
    const PolledLoad opened = fresh.poll(input.path, true);
    if (!c.between && !c.duringFirstPoll) {
        EXPECT_EQ(opened.report.failure, c.failure);
    }
    if (!opened.report.fileRead) {
        EXPECT_TRUE(fresh.resultLines().isEmpty());
    } else if (c.secondPoll.check) {
        EXPECT_TRUE(c.secondPoll.check(fresh.resultLines()));
    }
    const QStringList shownByBoard = board.resultLines();
    const QStringList shownByFresh = fresh.resultLines();
    for (const QString& line : shownByFresh)
        EXPECT_TRUE(shownByBoard.contains(line)) << line.left(80).toStdString();
}

const QString Replacement = QString(QChar(0xFFFD));

QByteArray withGood(const QByteArray& more) {
    return GoodFile + more;
}

QString resultLine(const QString& key, const QString& tail) {
    return key + u"\tМ21\t00:50:00\t1\t"_s + tail;
}
QByteArray resultBytes(const char* key, const QByteArray& tail) {
    return QByteArray(key) + "\tМ21\t00:50:00\t1\t" + tail;
}

std::function<Input(const QString&)> replacedBy(std::function<void(const QString&)> make) {
    return [make](const QString& path) {
        EXPECT_TRUE(QFile::remove(path));
        make(path);
        return Input{path, {}};
    };
}

// Text a file decoded as UTF-8 though it is not: the key, then garbage, and never a character
// the bytes do not spell.
bool garbageAfterKey(const QStringList& shown, const QString& key) {
    if (shown.size() != GoodLines.size() + 1 || shown.mid(1) != GoodLines)
        return false;
    const QString& line = shown[0];
    return line.startsWith(key + u"\tМ21\t"_s) && line.contains(Replacement) &&
           !line.contains(u'/') &&
           std::none_of(line.begin(), line.end(), [](QChar ch) { return ch.isSurrogate(); });
}

QByteArray utf16(const QByteArray& utf8, bool bigEndian) {
    const QString text = QString::fromUtf8(utf8);
    QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (QChar ch : text) {
        const char hi = static_cast<char>(ch.unicode() >> 8);
        const char lo = static_cast<char>(ch.unicode() & 0xFF);
        bytes.append(bigEndian ? hi : lo);
        bytes.append(bigEndian ? lo : hi);
    }
    return bytes;
}

// UTF-16 read as UTF-8: a NUL after nearly every byte ends each line's text at once, so no line
// gives a group and at most one gives a result.
bool utf16Garbage(const QStringList& shown) {
    return shown.size() <= 1;
}

// Writes `bytes` over the file from its first byte, without cutting it first.
void writeOver(const QString& path, const QByteArray& bytes) {
    writeBytes(path, bytes, QIODevice::ReadWrite);
}

// A new version written beside the file and renamed over it.
void renameOver(const QString& path, const QByteArray& bytes) {
    const QString next = path + u".new"_s;
    writeBytes(next, bytes, QIODevice::WriteOnly | QIODevice::Truncate);
    EXPECT_EQ(::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()),
              0);
}

using writer_versions::Anew;
using writer_versions::AnewOne;
using writer_versions::AnewTwo;
using writer_versions::Corrected;
using writer_versions::Sorted;

const QByteArray Finish = "1\t00:50:00\t1\tСидоров\n";
const QString FinishedLine = u"103\tМ21\t00:50:00\t1\tСидоров"_s;

INSTANTIATE_TEST_SUITE_P(
    Reliability, HostileInput,
    ::testing::Values(
        // What the text may hold.
        HostileCase{"EmptyFile", rewritten({}), Kept, lines({}), {}, ReadHold::Shrunk},
        HostileCase{"ByteOrderMarkOnly", rewritten("\xEF\xBB\xBF"), Kept, lines({}), {},
                    ReadHold::Shrunk},
        HostileCase{"OnlyLineBreaks", rewritten("\r\n\n\r\r\n"), Kept, lines({}), {},
                    ReadHold::Shrunk},
        HostileCase{"CrBreaks", rewritten(QByteArray(GoodFile).replace('\n', '\r')),
                    lines(GoodLines), lines(GoodLines)},
        HostileCase{"CrLfBreaks", rewritten(QByteArray(GoodFile).replace("\n", "\r\n")),
                    lines(GoodLines), lines(GoodLines)},
        HostileCase{"MixedBreaks",
                    rewritten("0\tМ21\r101\tМ21\t00:45:10\t1\tИванов\r\n\n102\tМ21\t00:46:00\t1"
                              "\tПетров\n\r"),
                    lines(GoodLines), lines(GoodLines)},
        HostileCase{"InvalidUtf8", appended(resultBytes("103", "\xFF\xFE\t\x80\n")),
                    goodAnd({resultLine(u"103"_s, Replacement + Replacement + u"\t"_s +
                                                      Replacement)}),
                    goodAnd({resultLine(u"103"_s, Replacement + Replacement + u"\t"_s +
                                                      Replacement)})},
        // An overlong "/" must not come out as a slash.
        HostileCase{"OverlongUtf8", appended(resultBytes("103", "\xC0\xAF\xE0\x80\xAF\n")),
                    linesThat([](const QStringList& l) { return garbageAfterKey(l, u"103"_s); }),
                    linesThat([](const QStringList& l) { return garbageAfterKey(l, u"103"_s); })},
        HostileCase{"EncodedSurrogate", appended(resultBytes("103", "\xED\xA0\x80\n")),
                    linesThat([](const QStringList& l) { return garbageAfterKey(l, u"103"_s); }),
                    linesThat([](const QStringList& l) { return garbageAfterKey(l, u"103"_s); })},
        HostileCase{"CharacterCutBeforeTheBreak", appended(resultBytes("103", "Иван\xD0\n")),
                    goodAnd({resultLine(u"103"_s, u"Иван"_s + Replacement)}),
                    goodAnd({resultLine(u"103"_s, u"Иван"_s + Replacement)})},
        // Its last line break is followed by a NUL, so the last line is unended.
        HostileCase{"Utf16LittleEndian", rewritten(utf16(GoodFile, false)),
                    linesThat(utf16Garbage), linesThat(utf16Garbage), {},
                    ReadHold::UnendedLastLine},
        HostileCase{"Utf16BigEndian", rewritten(utf16(GoodFile, true)), linesThat(utf16Garbage),
                    linesThat(utf16Garbage)},
        // Neither a text of the board's own kind nor a result list: refused for what it seems.
        HostileCase{"Utf16WithoutItsMark", rewritten(utf16(GoodFile, false).sliced(2)), Kept,
                    Kept, ReadFailure::Refused},
        HostileCase{"Utf32WithItsMark",
                    rewritten(QStringEncoder(QStringConverter::Utf32BE,
                                             QStringConverter::Flag::WriteBom)(
                        QString::fromUtf8(GoodFile))),
                    Kept, Kept, ReadFailure::Refused},
        HostileCase{"Utf32WithoutItsMark",
                    rewritten(QStringEncoder(QStringConverter::Utf32LE)(QString::fromUtf8(GoodFile))),
                    Kept, Kept, ReadFailure::Refused},
        HostileCase{"SemicolonCsv", rewritten("Место;Фамилия;Время\r\n1;Иванов;45:10\r\n"), Kept,
                    Kept, ReadFailure::Refused},
        HostileCase{"Json", rewritten("{\"results\": [{\"name\": \"Иванов\"}]}"), Kept, Kept,
                    ReadFailure::Refused},
        HostileCase{"XmlOfAnotherKind", rewritten("<html><body>М21</body></html>\n"), Kept, Kept,
                    ReadFailure::Refused},
        HostileCase{"NulInALine", appended(resultBytes("103", QByteArray("A\0B\n", 4))),
                    goodAnd({resultLine(u"103"_s, u"A"_s + QChar(u'\0') + u"B"_s)}),
                    goodAnd({resultLine(u"103"_s, u"A"_s + QChar(u'\0') + u"B"_s)})},
        // One line of NULs and no break: nothing to show, once it is a line at all.
        HostileCase{"OnlyNuls", rewritten(QByteArray(4096, '\0')), lines({}), lines({}), {},
                    ReadHold::UnendedLastLine},
        HostileCase{"OneMebibyteLine",
                    appended(resultBytes("103", QByteArray(1 << 20, 'x') + "\n")),
                    goodAnd({resultLine(u"103"_s, QString(1 << 20, u'x'))}),
                    goodAnd({resultLine(u"103"_s, QString(1 << 20, u'x'))})},
        HostileCase{"HundredThousandTabs",
                    appended(resultBytes("103", QByteArray(100'000, '\t') + "\n")),
                    goodAnd({resultLine(u"103"_s, QString(100'000, u'\t'))}),
                    goodAnd({resultLine(u"103"_s, QString(100'000, u'\t'))})},
        HostileCase{"SettingsWithHugeNumbers",
                    appended("0\tSettings\t99999999999999999999\tнет\t99999999999\n"
                             "0\tSettings\t2147483647\tда\t-2147483648\n"
                             "0\tSettings\t1\tда\t2147483647\tслева\tпробел\n"),
                    lines(GoodLines), lines(GoodLines)},
        HostileCase{"SettingsWithNegativeAndZeroRows",
                    appended("0\tSettings\t-1\tнет\t5\n0\tSettings\t0\tнет\t5\n"
                             "0\tSettings\t-2147483648\n"),
                    lines(GoodLines), lines(GoodLines)},
        HostileCase{"GroupWithAnEmptyName", appended("0\t\n"), lines(GoodLines),
                    lines(GoodLines), {}, ReadHold::None, {QString(), u"М21"_s}},
        HostileCase{"LoneZerosAndBlankLines", appended("0\n\n\r\n0\n"), lines(GoodLines),
                    lines(GoodLines)},
        HostileCase{"OneFieldLine", appended("109\n"), goodAnd({u"109"_s}), goodAnd({u"109"_s})},

        // Too large to read at every poll.
        HostileCase{"SparseGibibyte",
                    [](const QString& path) {
                        QFile file(path);
                        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
                        EXPECT_TRUE(file.resize(qint64{1} << 30));
                        return Input{path, {}};
                    },
                    Kept, Kept, ReadFailure::TooLarge},
        HostileCase{"ThirtyThreeMebibytes",
                    rewritten(QByteArray(GoodFile).repeated((33 << 20) / GoodFile.size() + 1)),
                    Kept, Kept, ReadFailure::TooLarge},

        // Not a file to read.
        HostileCase{"Folder", replacedBy([](const QString& path) {
                        EXPECT_TRUE(QDir().mkdir(path));
                    }),
                    Kept, Kept, ReadFailure::Other},
        HostileCase{"PipeWithoutAWriter", replacedBy([](const QString& path) {
                        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
                    }),
                    Kept, Kept, ReadFailure::Other},
        HostileCase{"PipeWithAWriter",
                    [](const QString& path) {
                        EXPECT_TRUE(QFile::remove(path));
                        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
                        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
                        EXPECT_GE(fd, 0);
                        EXPECT_EQ(::write(fd, "101\tМ21\n", 9), 9);
                        return Input{path, Keeper(new int(fd), [](int* held) {
                                         ::close(*held);
                                         delete held;
                                     })};
                    },
                    Kept, Kept, ReadFailure::Other},
        HostileCase{"Socket",
                    [](const QString& path) {
                        EXPECT_TRUE(QFile::remove(path));
                        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                        sockaddr_un address{};
                        address.sun_family = AF_UNIX;
                        const QByteArray name = QFile::encodeName(path);
                        EXPECT_LT(name.size(), static_cast<qsizetype>(sizeof address.sun_path));
                        std::copy(name.begin(), name.end(), address.sun_path);
                        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address),
                                         sizeof address),
                                  0);
                        return Input{path, Keeper(new int(fd), [](int* held) {
                                         ::close(*held);
                                         delete held;
                                     })};
                    },
                    Kept, Kept, ReadFailure::Other},
        HostileCase{"DevZero", linkedTo(u"/dev/zero"_s), Kept, Kept, ReadFailure::Other},
        HostileCase{"DevUrandom", linkedTo(u"/dev/urandom"_s), Kept, Kept, ReadFailure::Other},
        HostileCase{"DevNull", linkedTo(u"/dev/null"_s), Kept, Kept, ReadFailure::Other},
        // Its size says 0 and a read gives more: no way to tell a finished read.
        HostileCase{"PseudoFile", linkedTo(u"/proc/self/status"_s), Kept, Kept,
                    ReadFailure::Changing, ReadHold::ChangedDuringRead},
        HostileCase{"SymlinkLoop", linkedTo(QString()), Kept, Kept, ReadFailure::Other},
        HostileCase{"DanglingSymlink", linkedTo(u"/nonexistent/results.vkd"_s), Kept, Kept,
                    ReadFailure::Missing},
        HostileCase{"Unreadable",
                    [](const QString& path) {
                        EXPECT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
                        return Input{path, {}};
                    },
                    Kept, Kept, ReadFailure::NotPermitted, ReadHold::None, {u"М21"_s}, {},
                    false},
        HostileCase{"DeletedBetweenPolls", replacedBy([](const QString&) {}), Kept, Kept,
                    ReadFailure::Missing},
        HostileCase{"ReplacedThroughRename",
                    [](const QString& path) {
                        const QString next = path + u".new"_s;
                        writeBytes(next, withGood(resultBytes("103", "Сидоров\n")),
                                   QIODevice::WriteOnly);
                        EXPECT_EQ(::rename(QFile::encodeName(next).constData(),
                                           QFile::encodeName(path).constData()),
                                  0);
                        return Input{path, {}};
                    },
                    goodAnd({resultLine(u"103"_s, u"Сидоров"_s)}),
                    goodAnd({resultLine(u"103"_s, u"Сидоров"_s)})},

        // Writers' locks.
        HostileCase{"ExclusiveFlock", lockedBy(LockHolder::Kind::FlockExclusive), Kept, Kept,
                    ReadFailure::Busy, ReadHold::Locked},
        HostileCase{"SharedFlock", lockedBy(LockHolder::Kind::FlockShared), lines(GoodLines),
                    lines(GoodLines)},
        HostileCase{"RecordWriteLock", lockedBy(LockHolder::Kind::RecordWrite), Kept, Kept,
                    ReadFailure::Busy, ReadHold::Locked},
        HostileCase{"RecordWriteLockOfTwoBytes", lockedBy(LockHolder::Kind::RecordWriteRange),
                    Kept, Kept, ReadFailure::Busy, ReadHold::Locked},
        HostileCase{"Lockf", lockedBy(LockHolder::Kind::Lockf), Kept, Kept, ReadFailure::Busy, ReadHold::Locked},

        // A writer caught mid-way.
        HostileCase{"HalfLineThenFinished", appended("103\tМ2"), lines(GoodLines),
                    goodAnd({FinishedLine}), {}, ReadHold::UnendedLastLine, {u"М21"_s},
                    [](const QString& path) { writeBytes(path, Finish, QIODevice::Append); }},
        // Left as it is, the line is the file's last line without a break.
        HostileCase{"HalfLineLeftAsItIs", appended("103\tМ2"), lines(GoodLines),
                    goodAnd({u"103\tМ2"_s}), {}, ReadHold::UnendedLastLine,
                    {u"М2"_s, u"М21"_s}},
        HostileCase{"TruncatedThenRewritten", rewritten("0\tМ21\n101\tМ21"), Kept,
                    goodAnd({FinishedLine}), {}, ReadHold::Shrunk, {u"М21"_s},
                    [](const QString& path) {
                        writeBytes(path, withGood("103\tМ21\t00:50:00\t1\tСидоров\n"),
                                   QIODevice::WriteOnly | QIODevice::Truncate);
                    }},
        HostileCase{"EmptiedThenRewritten", rewritten({}), Kept, goodAnd({FinishedLine}), {},
                    ReadHold::Shrunk, {u"М21"_s},
                    [](const QString& path) {
                        writeBytes(path, withGood("103\tМ21\t00:50:00\t1\tСидоров\n"),
                                   QIODevice::WriteOnly | QIODevice::Truncate);
                    }},
        // Written over in place at the same size, caught with its new start before the old
        // rest: a line the file never held, unless the poll looks again once the writer is done.
        HostileCase{"RewrittenInPlaceAtTheSameSize",
                    [](const QString& path) {
                        writeOver(path, Corrected.first(Corrected.indexOf("00:4") + 4));
                        return Input{path, {}};
                    },
                    lines({u"101\tМ21\t00:45:10\t1\tИванов"_s, u"102\tМ21\t00:44:59\t1\tПетров"_s}),
                    lines({u"101\tМ21\t00:45:10\t1\tИванов"_s, u"102\tМ21\t00:44:59\t1\tПетров"_s}),
                    {}, ReadHold::None, {u"М21"_s}, {}, true,
                    [](const QString& path) { writeOver(path, Corrected); }},
        // Cut and written again in time order, caught past the old length: its whole lines are
        // as many as before, but 102 is not among them yet.
        HostileCase{"SortedRewriteCaughtPastTheOldLength",
                    rewritten(Sorted.first(GoodFile.size() + 5)),
                    lines({u"102\tМ21\t00:46:00\t1\tПетров"_s, u"103\tМ21\t00:45:30\t1\tСидоров"_s,
                           u"101\tМ21\t00:45:10\t1\tИванов"_s}),
                    lines({u"102\tМ21\t00:46:00\t1\tПетров"_s, u"103\tМ21\t00:45:30\t1\tСидоров"_s,
                           u"101\tМ21\t00:45:10\t1\tИванов"_s}),
                    {}, ReadHold::None, {u"М21"_s}, {}, true,
                    [](const QString& path) {
                        writeBytes(path, Sorted.sliced(GoodFile.size() + 5), QIODevice::Append);
                    }},
        // A smaller file renamed over, growing at every poll (an export begun anew): shown at
        // the third poll though it never stands still.
        HostileCase{"RenamedOverBySmallerAndGrowing",
                    [](const QString& path) {
                        renameOver(path, Anew);
                        return Input{path, {}};
                    },
                    Kept, Kept, {}, ReadHold::Shrunk, {u"Ж21"_s, u"М21"_s},
                    [](const QString& path) { renameOver(path, AnewOne); }, true, {},
                    [](const QString& path) { renameOver(path, AnewTwo); },
                    lines({u"202\tЖ21\t2"_s, u"201\tЖ21\t1"_s})},
        // Shorter for good: taken once a second poll finds it at the same size.
        HostileCase{"ShortenedForGood", rewritten("0\tМ21\n101\tМ21\t00:45:10\t1\tИванов\n"),
                    Kept, lines({u"101\tМ21\t00:45:10\t1\tИванов"_s}), {}, ReadHold::Shrunk}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

} // namespace
