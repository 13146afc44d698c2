// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/ui/BoardWindow.h"
#include "platform/FileStamp.h"
#include "support/ParsedJson.h"
#include "support/TestFiles.h"
#include "web/BoardPictureReader.h"
#include "web/BoardPublisher.h"
#include "web/BoardUpdate.h"
#if defined(Q_OS_UNIX)
#include "support/AsUnprivileged.h"
#endif

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The inode (the file index on Windows) behind a name: a file replaced by rename gets a new one.
quint64 Inode(const QString& path) {
    const std::optional<FileStamp> stamp = StampOfPath(path);
    return stamp ? stamp->inode : 0;
}

// A board window with two fields per row, each 10 px a character, and the folder it is
// published to.
class Publishing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        BoardWindow::Sources sources;
        sources.cell = [](int column, int row) {
            if ((row == 1 || row == 2) && column == 1)
                return QStringLiteral("да");
            if (column == 2 && (row == 1 || row == 2))
                return QStringLiteral("10");
            return QString();
        };
        sources.currentFinish = [] { return false; };
        board.setSources(sources);
        board.resize(600, 400);
        board.setPanelHeight(30);
        board.setMeasurerOverride([](QStringView text) { return int(text.size()) * 10; });
    }

    void show(const QString& caption, const QStringList& items) {
        BoardView view;
        view.header = caption;
        view.count = QString::number(items.size());
        view.items = items;
        view.itemHeight = 20;
        view.columns = 1;
        board.showView(view);
    }
    // The changes of one turn of the event loop are published once that turn is over.
    void settle() { QTest::qWait(20); }

    QString path(const QString& name) const { return dir.filePath(name); }
    QJsonObject published() const { return Parsed(Read(path(QStringLiteral("board.json")))); }
    qint64 sequence() const { return published()[QLatin1String("seq")].toInteger(); }

    QTemporaryDir dir;
    BoardWindow board;
    BoardPublisher publisher{board};
};

TEST_F(Publishing, writesTheLiveViewsPageAndItsWholePictureAtStart) {
    show(QStringLiteral("М21"), {QStringLiteral("Смирнов\t3:33")});
    const QDateTime before = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(publisher.start(dir.path())) << publisher.errorString().toStdString();
    EXPECT_TRUE(publisher.errorString().isEmpty());

    QStringList names = BoardPublisher::FileNames();
    names.sort();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              names);
    EXPECT_EQ(Read(path(QStringLiteral("index.html"))), Read(QStringLiteral(":/web/board.html")));
    EXPECT_EQ(Read(path(QStringLiteral("board.css"))), Read(QStringLiteral(":/web/board.css")));
    EXPECT_EQ(Read(path(QStringLiteral("board.js"))), Read(QStringLiteral(":/web/board.js")));
    // Any web server's worker, whoever it runs as, may read what is published.
    for (const QString& name : names)
        EXPECT_TRUE(QFileInfo(path(name)).permissions() & QFileDevice::ReadOther)
            << name.toStdString();

    // The whole picture, as the live view's first update, with a number and a time.
    QJsonObject json = published();
    EXPECT_EQ(json.take(QLatin1String("seq")).toInteger(), 1);
    const QDateTime made =
        QDateTime::fromString(json.take(QLatin1String("made")).toString(), Qt::ISODateWithMs);
    ASSERT_TRUE(made.isValid());
    EXPECT_EQ(made.timeSpec(), Qt::UTC);
    EXPECT_GE(made, before.addMSecs(-1));
    EXPECT_LE(made, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(json, Parsed(ComposeBoardUpdate(ReadBoardPicture(board))));
    EXPECT_EQ(publisher.sequence(), 1u);
}

TEST_F(Publishing, writesTheBoardOnceForEachChangeAndNeverForAnUnchangedOne) {
    show(QStringLiteral("М21"), {QStringLiteral("Смирнов\t3:33")});
    ASSERT_TRUE(publisher.start(dir.path()));
    const quint64 page = Inode(path(QStringLiteral("index.html")));
    quint64 json = Inode(path(QStringLiteral("board.json")));

    // A tick that sets caption, rows and layout is one change.
    show(QStringLiteral("М21"), {QStringLiteral("Смирнов\t3:33"), QStringLiteral("Орлов\t3:40")});
    settle();
    EXPECT_EQ(sequence(), 2);
    EXPECT_TRUE(Read(path(QStringLiteral("board.json"))).contains("Орлов"));
    EXPECT_NE(Inode(path(QStringLiteral("board.json"))), json);
    json = Inode(path(QStringLiteral("board.json")));

    // The same view again is no change: nothing is written.
    show(QStringLiteral("М21"), {QStringLiteral("Смирнов\t3:33"), QStringLiteral("Орлов\t3:40")});
    settle();
    EXPECT_EQ(sequence(), 2);
    EXPECT_EQ(Inode(path(QStringLiteral("board.json"))), json);
    // The page files stay as written, so the web server's caches of them stay good.
    EXPECT_EQ(Inode(path(QStringLiteral("index.html"))), page);

    // A page file someone removed comes back with the next change.
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("board.js"))));
    show(QStringLiteral("Ж21"), {});
    settle();
    EXPECT_EQ(sequence(), 3);
    EXPECT_EQ(Read(path(QStringLiteral("board.js"))), Read(QStringLiteral(":/web/board.js")));

    // Stopped, the folder is left as it is.
    publisher.stop();
    show(QStringLiteral("М35"), {});
    settle();
    EXPECT_EQ(sequence(), 3);
    EXPECT_FALSE(publisher.isPublishing());
}

TEST_F(Publishing, writesAQuietBoardAgainSoPagesCanTellItFromALostOne) {
    ASSERT_TRUE(publisher.start(dir.path()));
    QSignalSpy written(&publisher, &BoardPublisher::stateChanged);
    ASSERT_TRUE(written.wait(BoardPublisher::RefreshMs + 2000));
    EXPECT_EQ(sequence(), 2);
}

TEST_F(Publishing, touchesNothingElseInTheFolder) {
    ASSERT_TRUE(WriteFile(path(QStringLiteral("notes.txt")), "судьи"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("photos")));
    ASSERT_TRUE(publisher.start(dir.path()));
    for (int i = 0; i < 20; ++i) {
        show(QString::number(i), {QStringLiteral("Смирнов\t%1").arg(i)});
        settle();
    }
    EXPECT_EQ(sequence(), 21);
    EXPECT_EQ(Read(path(QStringLiteral("notes.txt"))), "судьи");
    QStringList expected = BoardPublisher::FileNames() +
                           QStringList{QStringLiteral("notes.txt"), QStringLiteral("photos")};
    expected.sort();
    // No temporary file stays behind either.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              expected);
}

// A reader that reads board.json as fast as it can while the board changes all the time, with
// pictures of very different sizes, never gets a partial or an empty file.
TEST_F(Publishing, aReaderNeverReadsAPartOfTheFile) {
    QStringList many;
    for (int i = 0; i < 40; ++i)
        many.append(QStringLiteral("Участник %1\t%1:00").arg(i));
    ASSERT_TRUE(publisher.start(dir.path()));
    std::atomic<bool> done = false;
    std::atomic<int> reads = 0;
    std::atomic<int> bad = 0;
    [[maybe_unused]] std::atomic<int> refused = 0;
    QByteArray firstBad;
    std::thread reader([&] {
        const QString file = path(QStringLiteral("board.json"));
        while (!done) {
            QFile opened(file);
            if (!opened.open(QIODevice::ReadOnly)) {
#if defined(Q_OS_WIN)
                // Windows refuses the open for the moment another file takes the name's place:
                // a web server answers that one request with an error and the next with the
                // whole file. What is read is never a part of one.
                ++refused;
                continue;
#endif
            }
            const QByteArray bytes = opened.readAll();
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
            if (error.error != QJsonParseError::NoError || !document.object().contains("seq")) {
                if (bad++ == 0)
                    firstBad = bytes;
            }
            ++reads;
#if defined(Q_OS_WIN)
            // A web server's reads come between requests; one that held the file open without
            // a break would, on a busy machine, hold back every change under Wine.
            opened.close();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
#endif
        }
    });
    QElapsedTimer clock;
    clock.start();
    int changes = 0;
    while (clock.elapsed() < 10'000) {
        show(QString::number(changes), changes % 2 ? many : QStringList{});
        QTest::qWait(1);
        ++changes;
    }
    done = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0) << "first bad read: " << firstBad.left(200).toStdString();
    EXPECT_GT(reads.load(), 100);
#if defined(Q_OS_WIN)
    // Where the system replaces no file that is open (Windows before 10, and Wine), a reader
    // that has it open nearly all the time holds back most changes; publishing goes on.
    EXPECT_GT(sequence(), 1);
    EXPECT_LT(refused.load(), reads.load());
#else
    EXPECT_GT(sequence(), 100);
#endif
}

// Where the board cannot be published, it says why and runs on without publishing.
struct BadFolder {
    const char* name;
    // Makes the place in the test's folder and returns what is to be named.
    std::function<QString(const QTemporaryDir&)> make;
    const char* note;
};

void PrintTo(const BadFolder& value, std::ostream* os) {
    *os << value.name;
}

class AFolderThatCannotBePublishedTo : public ::testing::TestWithParam<BadFolder> {};

TEST_P(AFolderThatCannotBePublishedTo, isNamedAndTheBoardRunsOn) {
    const BadFolder& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
#if defined(Q_OS_UNIX)
    // Root writes into any folder: the refusals are met as an unprivileged user.
    const AsUnprivileged user(dir.path());
    ASSERT_TRUE(user.ok()) << user.error().toStdString();
#endif
    const QString folder = c.make(dir);
    BoardWindow board;
    BoardPublisher publisher(board);
    EXPECT_FALSE(publisher.start(folder));
    EXPECT_FALSE(publisher.isPublishing());
    EXPECT_TRUE(publisher.errorString().contains(QString::fromUtf8(c.note)))
        << publisher.errorString().toStdString();
    for (const QString& name : BoardPublisher::FileNames())
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(name)));
    // The board goes on as before.
    BoardView view;
    view.items = {QStringLiteral("Смирнов")};
    board.showView(view);
    QTest::qWait(20);
    EXPECT_EQ(publisher.sequence(), 0u);
}

std::vector<BadFolder> BadFolders() {
    std::vector<BadFolder> cases{
        BadFolder{"missing", [](const QTemporaryDir& d) { return d.filePath("нет"); }, "Папки нет"},
        BadFolder{"aFileInItsPlace",
                  [](const QTemporaryDir& d) {
                      const QString file = d.filePath("board");
                      EXPECT_TRUE(WriteFile(file, "x"));
                      return file;
                  },
                  "Это не папка"},
        BadFolder{"noName", [](const QTemporaryDir&) { return QString(); }, "не названа"}};
#if defined(Q_OS_UNIX)
    // Folders a user may not write in by their modes, and the kernel's own.
    cases.insert(cases.end(),
                 {BadFolder{"readOnly",
                            [](const QTemporaryDir& d) {
                                const QString folder = d.filePath("ro");
                                EXPECT_TRUE(QDir(d.path()).mkdir("ro"));
                                EXPECT_TRUE(QFile::setPermissions(
                                    folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
                                return folder;
                            },
                            "Не записать"},
                  // A folder that not even the super-user can create files in.
                  BadFolder{"aFolderNoOneWritesIn",
                            [](const QTemporaryDir&) { return QStringLiteral("/proc"); },
                            "Не записать /proc/index.html"}});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, AFolderThatCannotBePublishedTo, ::testing::ValuesIn(BadFolders()),
                         [](const ::testing::TestParamInfo<BadFolder>& info) {
                             return std::string(info.param.name);
                         });

// The folder goes away while publishing: the trouble is shown, and publishing takes up again
// once the folder is back, without the operator's help.
TEST_F(Publishing, aFolderLostWhilePublishingIsWrittenAgainOnceBack) {
    const QString folder = path(QStringLiteral("site"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("site")));
    ASSERT_TRUE(publisher.start(folder));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    show(QStringLiteral("М21"), {QStringLiteral("Смирнов\t3:33")});
    settle();
    EXPECT_TRUE(publisher.isPublishing());
    EXPECT_TRUE(publisher.errorString().contains(QStringLiteral("Не записать")))
        << publisher.errorString().toStdString();

    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("site")));
    show(QStringLiteral("М21"), {QStringLiteral("Смирнов\t3:33"), QStringLiteral("Орлов\t3:40")});
    settle();
    EXPECT_TRUE(publisher.errorString().isEmpty()) << publisher.errorString().toStdString();
    EXPECT_EQ(publisher.sequence(), 2u);
    for (const QString& name : BoardPublisher::FileNames())
        EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(name))) << name.toStdString();
}

// A replacement that fails at the rename (a folder where the file goes) says so and leaves no
// temporary file behind; the folder in the way is left as it is.
TEST(ReplaceFileAtomically, aFailedRenameLeavesNoTemporaryFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("board.json/inside")));
    const std::optional<QString> failed =
        ReplaceFileAtomically(dir.path(), QStringLiteral("board.json"), QByteArray(4096, 'x'));
    ASSERT_TRUE(failed.has_value());
    EXPECT_TRUE(failed->startsWith(QStringLiteral("Не записать"))) << failed->toStdString();
    EXPECT_TRUE(failed->contains(QStringLiteral("board.json"))) << failed->toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("board.json")});
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("board.json/inside"))));
}

// Names from the results file that would be markup or broken JSON reach board.json as the very
// texts, as strings.
TEST_F(Publishing, carriesMarkupInNamesAsPlainStrings) {
    const QString hostile = QStringLiteral("</script><img src=x onerror=alert(1)>\"&\\");
    show(hostile, {hostile + QStringLiteral("\t3:33")});
    ASSERT_TRUE(publisher.start(dir.path()));
    const QJsonObject json = published();
    EXPECT_EQ(json[QLatin1String("header")][QLatin1String("caption")].toString(), hostile);
    QStringList texts;
    for (const QJsonValue row : json[QLatin1String("list")][QLatin1String("rows")].toArray())
        for (const QJsonValue op : row[QLatin1String("ops")].toArray())
            texts.append(op[QLatin1String("text")].toString());
    EXPECT_TRUE(texts.contains(hostile)) << texts.join(u'|').toStdString();
}

TEST(ComposePublishedBoard, putsTheNumberAndTimeBeforeTheUpdatesOwnKeys) {
    const QDateTime made(QDate(2026, 3, 1), QTime(9, 30, 5, 120), Qt::UTC);
    BoardUpdate update;
    update.parts = {{QLatin1StringView("width"), "800"}};
    update.rows = {R"({"rect":[0,0,10,10],"ops":[]})"};
    const QByteArray whole =
        R"({"seq":7,"made":"2026-03-01T09:30:05.120Z","width":800,"list":{"rows":[{"rect":[0,0,10,10],"ops":[]}]}})";
    EXPECT_EQ(ComposePublishedBoard(update, 7, made), whole);
    EXPECT_EQ(ComposePublishedBoard(BoardUpdate(), 1, made),
              QByteArray(R"({"seq":1,"made":"2026-03-01T09:30:05.120Z","list":{"rows":[]}})"));
    // The memory of the file written before is written into again: nothing of what it held
    // stays, whether it was longer or shorter.
    for (const QByteArray& before : {QByteArray(4096, '}'), QByteArray("{\"seq\":"), whole}) {
        QByteArray room = before;
        room.reserve(8192);
        EXPECT_EQ(ComposePublishedBoard(update, 7, made, std::move(room)), whole)
            << before.left(20).toStdString();
    }
}

} // namespace
