// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/logic/BoardSetup.h"
#include "platform/OwnerOnly.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#else
#include <windows.h>

#include <aclapi.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// An absolute path on this system: from the root folder, of the current drive on Windows, where
// a path from "/" alone is relative to the drive and comes back with its letter.
QString Rooted(const QString& rest) {
    return QDir::rootPath() + rest;
}

BoardSetup FullSetup() {
    BoardSetup setup;
    setup.resultsPath = Rooted(QStringLiteral("соревнования/спринт, финал.vkd"));
    setup.mode = GroupMode::Selected;
    setup.tickedGroups = QStringList{QStringLiteral("М21"), QStringLiteral("Ж21, элита"),
                                     QStringLiteral("\"МЖ\" 10"), QStringLiteral("мальчики 12")};
    setup.pollSeconds = QStringLiteral("5");
    setup.rows = QStringLiteral("20");
    setup.pageUpTo = QStringLiteral("100");
    setup.columns = QStringLiteral("2");
    using Row = BoardSetup::GridRow;
    setup.grid = std::vector<std::optional<Row>>{
        Row{QStringLiteral("да"), QStringLiteral("24"), QStringLiteral("слева"),
            QStringLiteral("нет")},
        Row{QStringLiteral("нет"), QString(), QStringLiteral("по центру"),
            QStringLiteral("запятая")},
        Row{QString(), QString(), QString(), QString()},
        Row{QStringLiteral("да"), QStringLiteral("7"), QStringLiteral("справа"),
            QStringLiteral("двойн.запятая")}};
    setup.fontFamily = QStringLiteral("DejaVu Sans Condensed");
    setup.fontStyle = QStringLiteral("Condensed Bold Oblique");
    setup.fontPointSize = 36;
    setup.fontWeight = 700;
    setup.fontItalic = true;
    setup.fontColour = QStringLiteral("#ffff00");
    setup.rowColour = QStringLiteral("#000040");
    setup.headerColour = QStringLiteral("#800000");
    setup.seeThrough = false;
    setup.monitorName = QStringLiteral("HDMI-1");
    setup.monitorNumber = 2;
    setup.left = QStringLiteral("10");
    setup.top = QStringLiteral("-20");
    setup.width = QStringLiteral("1900");
    setup.height = QStringLiteral("1000");
    setup.webServe = true;
    setup.webAddress = QStringLiteral("192.168.1.20");
    setup.webPort = 8081;
    setup.webPublish = Rooted(QStringLiteral("srv/табло"));
    setup.webHost = QStringLiteral("tablo.lan");
    setup.receivePort = 8090;
    setup.receiveAddress = QStringLiteral("0.0.0.0");
    setup.receiveKey = QStringLiteral("Abcdefgh12345678XyZ");
    setup.receiveFile = Rooted(QStringLiteral("srv/приём/event.vkd"));
    return setup;
}

struct RoundTrip {
    const char* name;
    std::function<BoardSetup()> make;
};

void PrintTo(const RoundTrip& value, std::ostream* os) {
    *os << value.name;
}

class SetupRoundTrip : public ::testing::TestWithParam<RoundTrip> {
protected:
    QTemporaryDir dir;
};

TEST_P(SetupRoundTrip, readsBackWhatWasWrittenAndSkipsNothing) {
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("зал.ini"));
    const BoardSetup written = GetParam().make();
    ASSERT_EQ(WriteBoardSetup(written, path), std::nullopt);
    // Read from a copy: the toolkit keeps a file this process wrote in memory, and what counts
    // is what the bytes on disk give.
    const QString copy = dir.filePath(QStringLiteral("копия.ini"));
    ASSERT_TRUE(QFile::copy(path, copy));
    QFile text(copy);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    // An operator reads and edits the file: no toolkit markers such as "@Invalid()".
    EXPECT_FALSE(text.readAll().contains("@")) << "in " << copy.toStdString();
    const SetupReading read = ReadBoardSetup(copy);
    EXPECT_TRUE(read.readable);
    EXPECT_EQ(read.skipped, QStringList());
    EXPECT_TRUE(read.setup == written);
    EXPECT_EQ(read.setup.tickedGroups, written.tickedGroups);
    EXPECT_EQ(read.setup.grid, written.grid);
}

INSTANTIATE_TEST_SUITE_P(
    Setups, SetupRoundTrip,
    ::testing::Values(RoundTrip{"everySetting", FullSetup},
                      RoundTrip{"anEmptyGridAndNoTicks",
                                [] {
                                    BoardSetup setup = FullSetup();
                                    setup.grid = std::vector<std::optional<BoardSetup::GridRow>>();
                                    setup.tickedGroups = QStringList();
                                    return setup;
                                }},
                      RoundTrip{"aGridOf200Rows",
                                [] {
                                    BoardSetup setup = FullSetup();
                                    std::vector<std::optional<BoardSetup::GridRow>> grid;
                                    for (int r = 1; r <= 200; ++r)
                                        grid.push_back(BoardSetup::GridRow{
                                            r % 3 ? QStringLiteral("да") : QStringLiteral("нет"),
                                            QString::number(r), QStringLiteral("слева"),
                                            QStringLiteral("пробел")});
                                    setup.grid = grid;
                                    return setup;
                                }},
                      RoundTrip{"oneTickedGroup",
                                [] {
                                    BoardSetup setup = FullSetup();
                                    setup.tickedGroups = QStringList{QStringLiteral("Ж21")};
                                    return setup;
                                }},
                      RoundTrip{"eachMode",
                                [] {
                                    BoardSetup setup = FullSetup();
                                    setup.mode = GroupMode::W;
                                    return setup;
                                }},
                      RoundTrip{"noResultsFile",
                                [] {
                                    BoardSetup setup = FullSetup();
                                    setup.resultsPath = QString();
                                    return setup;
                                }},
                      RoundTrip{"notServedAtTheEdgesOfThePorts",
                                [] {
                                    BoardSetup setup = FullSetup();
                                    setup.webServe = false;
                                    setup.webAddress = QString();
                                    setup.webPort = 65535;
                                    return setup;
                                }},
                      RoundTrip{"servedOnPortOneToEveryAddress",
                                [] {
                                    BoardSetup setup = FullSetup();
                                    setup.webAddress = QStringLiteral("0.0.0.0");
                                    setup.webPort = 1;
                                    return setup;
                                }},
                      RoundTrip{"withoutTheWebView",
                                [] {
                                    BoardSetup setup = FullSetup();
                                    setup.webServe.reset();
                                    setup.webAddress.reset();
                                    setup.webPort.reset();
                                    setup.webPublish.reset();
                                    setup.webHost.reset();
                                    return setup;
                                }},
                      // As long as the system lets a path be: 4095 bytes and the end.
                      RoundTrip{"pathsOfTheSystemsLength",
                                [] {
                                    BoardSetup setup = FullSetup();
                                    setup.resultsPath = Rooted(QString(2047, QChar(u'д')));
                                    setup.webPublish =
                                        Rooted(QString(4095 - QDir::rootPath().size(), u'p'));
                                    return setup;
                                }},
                      RoundTrip{"pathsWithLineBreaksAndTabs",
                                [] {
                                    BoardSetup setup = FullSetup();
                                    setup.resultsPath = Rooted(
                                        QStringLiteral("старты/день 1\nфинал\r\t/итог\n.vkd"));
                                    setup.webPublish = Rooted(QStringLiteral("srv/табло\nзал"));
                                    return setup;
                                }},
                      RoundTrip{"notPublished",
                                [] {
                                    BoardSetup setup = FullSetup();
                                    setup.webPublish = QString();
                                    return setup;
                                }},
                      RoundTrip{"noHostNameBeyondTheMachinesOwn",
                                [] {
                                    BoardSetup setup = FullSetup();
                                    setup.webHost = QString();
                                    return setup;
                                }}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

TEST(SetupFile, isReadableTextWithItsFormatAndNoGeneralSection) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hall.ini"));
    ASSERT_EQ(WriteBoardSetup(FullSetup(), path), std::nullopt);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(WithLfLineEnds(file.readAll()));
    EXPECT_TRUE(text.contains(QStringLiteral("[Setup]\nFormat=1\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Mode=ticked"))) << text.toStdString();
    // Cyrillic is written as itself, not escaped.
    EXPECT_TRUE(text.contains(QStringLiteral("М21"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("1=да, 24, слева, нет"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("[General]")));
    const QString publish = u"\nPublish="_s + Rooted(u"srv/табло\n"_s);
    for (const QString& line : {u"[Web]\n"_s, u"\nServe=true\n"_s, u"\nAddress=192.168.1.20\n"_s,
                                u"\nPort=8081\n"_s, publish, u"\nHost=tablo.lan\n"_s})
        EXPECT_TRUE(text.contains(line)) << line.toStdString() << " in " << text.toStdString();
}

// The key lets whoever reads it send results to the board: a setup holding one is the
// owner's alone, from its first byte on disk, also when it replaces a file readable by all.
TEST(SetupFile, holdingAReceiveKeyIsReadableByItsOwnerOnly) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hall.ini"));
#if defined(Q_OS_UNIX)
    const auto others = QFileDevice::ReadGroup | QFileDevice::ReadOther;
    BoardSetup open = FullSetup();
    open.receiveKey.reset();
    ASSERT_EQ(WriteBoardSetup(open, path), std::nullopt);
    ASSERT_TRUE(QFile::setPermissions(path, QFile::permissions(path) | others));
    ASSERT_EQ(WriteBoardSetup(FullSetup(), path), std::nullopt);
    EXPECT_EQ(QFile::permissions(path) & others, QFileDevice::Permissions());
    EXPECT_TRUE(QFile::permissions(path) & QFileDevice::ReadOwner);
    const QString fresh = dir.filePath(QStringLiteral("new.ini"));
    ASSERT_EQ(WriteBoardSetup(FullSetup(), fresh), std::nullopt);
    EXPECT_EQ(QFile::permissions(fresh) & others, QFileDevice::Permissions());
#else
    // Windows has no modes: the file gets an access list of its owner alone, which takes
    // nothing from its folder's. Wine takes such a list but keeps none on its files, so the list
    // is looked at on Windows itself.
    ASSERT_EQ(WriteBoardSetup(FullSetup(), path), std::nullopt);
    EXPECT_TRUE(KeepFromOthers(path));
    const bool underWine =
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    if (!underWine) {
        PACL list = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_EQ(GetNamedSecurityInfoW(QDir::toNativeSeparators(path).toStdWString().c_str(),
                                        SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                        &list, nullptr, &descriptor),
                  DWORD(ERROR_SUCCESS));
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        EXPECT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
        EXPECT_TRUE(control & SE_DACL_PROTECTED);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->AceCount, 1);
        LocalFree(descriptor);
    }
#endif

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = WithLfLineEnds(file.readAll());
    EXPECT_TRUE(text.contains("[Receive]\n")) << text.constData();
    EXPECT_TRUE(text.contains("\nKey=Abcdefgh12345678XyZ\n")) << text.constData();
}

// A key too short to keep anyone out is not taken from a setup.
TEST(SetupFile, aShortReceiveKeyIsSkipped) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hall.ini"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Setup]\nFormat=1\n[Receive]\nPort=8090\nKey=abc123\nFile=приём.vkd\n");
    file.close();
    const SetupReading reading = ReadBoardSetup(path);
    EXPECT_EQ(reading.setup.receivePort, 8090);
    EXPECT_EQ(reading.setup.receiveKey, std::nullopt);
    EXPECT_EQ(reading.setup.receiveFile, dir.filePath(QStringLiteral("приём.vkd")));
    EXPECT_EQ(reading.skipped.size(), 1) << reading.skipped.join(u'\n').toStdString();
}

// A setup with nothing of the web view writes no section for it: the file reads as one
// written before the web view had a place in setups.
TEST(SetupFile, withoutTheWebViewHasNoWebSection) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hall.ini"));
    BoardSetup setup = FullSetup();
    setup.webServe.reset();
    setup.webAddress.reset();
    setup.webPort.reset();
    setup.webPublish.reset();
    setup.webHost.reset();
    ASSERT_EQ(WriteBoardSetup(setup, path), std::nullopt);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("[Web]"));
}

TEST(SetupFile, aRelativeResultsPathIsTakenFromTheSetupsFolder) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hall.ini"));
    ASSERT_TRUE(WriteFile(path, "[Setup]\nFormat=1\n[File]\nPath=events/sprint.vkd\n"));
    EXPECT_EQ(ReadBoardSetup(path).setup.resultsPath,
              QDir::cleanPath(dir.path() + QStringLiteral("/events/sprint.vkd")));
}

// A damaged setup: what it must still give, and a word the note on what it skipped must hold.
struct DamagedSetup {
    const char* name;
    QByteArray content;
    bool readable;
    std::function<void(const BoardSetup&)> check;
    const char* skipNote;
};

void PrintTo(const DamagedSetup& value, std::ostream* os) {
    *os << value.name;
}

class DamagedSetupFile : public ::testing::TestWithParam<DamagedSetup> {};

TEST_P(DamagedSetupFile, loadsWhatItCanAndNamesWhatItSkipped) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("damaged.ini"));
    ASSERT_TRUE(WriteFile(path, GetParam().content));

    const SetupReading read = ReadBoardSetup(path);
    EXPECT_EQ(read.readable, GetParam().readable);
    GetParam().check(read.setup);
    const QString notes = read.skipped.join(u'\n');
    EXPECT_TRUE(notes.contains(QString::fromUtf8(GetParam().skipNote))) << notes.toStdString();
}

const QByteArray GoodPart = "[Setup]\nFormat=1\n[Cycle]\nRows=12\n";

void RowsAreTwelve(const BoardSetup& setup) {
    EXPECT_EQ(setup.rows, QStringLiteral("12"));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DamagedSetupFile,
    ::testing::Values(
        DamagedSetup{"binaryGarbage",
                     QByteArray("\x00\xff\xfe[\x01=\x02\n\x80\x81", 10) + GoodPart +
                         QByteArray(300, '\xff'),
                     true, RowsAreTwelve, ""},
        DamagedSetup{"noSettingAtAll", QByteArray("just some words\n\x01\x02"), true,
                     [](const BoardSetup& setup) { EXPECT_TRUE(setup == BoardSetup()); }, "нет"},
        DamagedSetup{"fromANewerVersion",
                     "[Setup]\nFormat=7\n[Cycle]\nRows=12\nSpeed=warp\n[Hologram]\nDepth=3\n", true,
                     RowsAreTwelve, "новой версии"},
        DamagedSetup{"cutOffMidLine", GoodPart + "[Look]\nHeaderColour=#ff00", true,
                     [](const BoardSetup& setup) {
                         RowsAreTwelve(setup);
                         EXPECT_EQ(setup.headerColour, std::nullopt);
                     },
                     "HeaderColour"},
        DamagedSetup{"numbersNoEditTakes", GoodPart + "Columns=-3\nPageUpTo=1e3\nPollSeconds=$10\n",
                     true,
                     [](const BoardSetup& setup) {
                         RowsAreTwelve(setup);
                         EXPECT_EQ(setup.columns, std::nullopt);
                         EXPECT_EQ(setup.pageUpTo, std::nullopt);
                         EXPECT_EQ(setup.pollSeconds, std::nullopt);
                     },
                     "Cycle/Columns"},
        DamagedSetup{"numbersOutOfRangeAreClamped",
                     GoodPart + "[Font]\nSize=999999999\nWeight=-5\n[Monitor]\nNumber=0\n", true,
                     [](const BoardSetup& setup) {
                         EXPECT_EQ(setup.fontPointSize, 4000);
                         EXPECT_EQ(setup.fontWeight, 1);
                         EXPECT_EQ(setup.monitorNumber, 1);
                     },
                     "Font/Size"},
        DamagedSetup{"numbersBeyond32Bits", GoodPart + "[Font]\nSize=99999999999999999999\n", true,
                     [](const BoardSetup& setup) { EXPECT_EQ(setup.fontPointSize, std::nullopt); },
                     "не число"},
        DamagedSetup{"wordsNoControlTakes",
                     GoodPart + "[Groups]\nMode=sideways\n[Look]\nSeeThrough=maybe\n"
                                "RowColour=navy\n",
                     true,
                     [](const BoardSetup& setup) {
                         RowsAreTwelve(setup);
                         EXPECT_EQ(setup.mode, std::nullopt);
                         EXPECT_EQ(setup.seeThrough, std::nullopt);
                         EXPECT_EQ(setup.rowColour, std::nullopt);
                     },
                     "sideways"},
        DamagedSetup{"aGridBeyondAnyFile",
                     GoodPart + "[Grid]\nRows=2000000000\n1=да, 3, слева, нет\n", true,
                     [](const BoardSetup& setup) {
                         ASSERT_TRUE(setup.grid);
                         EXPECT_EQ(setup.grid->size(), 1000u);
                         ASSERT_TRUE(setup.grid->front());
                         EXPECT_EQ((*setup.grid->front())[1], QStringLiteral("3"));
                     },
                     "Grid/Rows"},
        // A damaged row is nullopt, so that the grid keeps the row as it stands.
        DamagedSetup{"gridRowsMissingOrTooWide",
                     GoodPart + "[Grid]\nRows=3\n1=да, 3, слева, нет\n3=a, b, c, d, e, f\n", true,
                     [](const BoardSetup& setup) {
                         ASSERT_TRUE(setup.grid);
                         ASSERT_EQ(setup.grid->size(), 3u);
                         ASSERT_TRUE(setup.grid->at(0));
                         EXPECT_EQ((*setup.grid->at(0))[0], QStringLiteral("да"));
                         EXPECT_EQ(setup.grid->at(1), std::nullopt);
                         EXPECT_EQ(setup.grid->at(2), std::nullopt);
                     },
                     "Grid/2: строки таблицы полей нет, строка 2 осталась как была"},
        DamagedSetup{"aGridRowOfOneValue",
                     GoodPart + "[Grid]\nRows=2\n1=нет\n2=да, 4, слева, нет\n", true,
                     [](const BoardSetup& setup) {
                         ASSERT_TRUE(setup.grid);
                         ASSERT_EQ(setup.grid->size(), 2u);
                         EXPECT_EQ(setup.grid->at(0), std::nullopt);
                         EXPECT_TRUE(setup.grid->at(1));
                     },
                     "Grid/1: в строке таблицы полей 1 из 4 значений, строка 1 осталась как была"},
        DamagedSetup{"aGridRowCutShort", GoodPart + "[Grid]\nRows=1\n1=нет, 7\n", true,
                     [](const BoardSetup& setup) {
                         ASSERT_TRUE(setup.grid);
                         ASSERT_EQ(setup.grid->size(), 1u);
                         EXPECT_EQ(setup.grid->at(0), std::nullopt);
                     },
                     "Grid/1: в строке таблицы полей 2 из 4"},
        DamagedSetup{"aGridRowOfThreeValues", GoodPart + "[Grid]\nRows=1\n1=нет, 7, слева\n", true,
                     [](const BoardSetup& setup) {
                         ASSERT_TRUE(setup.grid);
                         EXPECT_EQ(setup.grid->at(0), std::nullopt);
                     },
                     "Grid/1: в строке таблицы полей 3 из 4"},
        DamagedSetup{"aGridWidthThatIsNoNumber",
                     GoodPart + "[Grid]\nRows=2\n1=да, -5, слева, нет\n2=да, , слева, нет\n", true,
                     [](const BoardSetup& setup) {
                         ASSERT_TRUE(setup.grid);
                         ASSERT_EQ(setup.grid->size(), 2u);
                         EXPECT_EQ(setup.grid->at(0), std::nullopt);
                         // An empty width is what an untouched row saves: it is no damage.
                         ASSERT_TRUE(setup.grid->at(1));
                         EXPECT_EQ((*setup.grid->at(1))[1], QString());
                     },
                     "Grid/1: ширина «-5» — не число"},
        DamagedSetup{"aGridRowOfNoValues", GoodPart + "[Grid]\nRows=1\n1=\n", true,
                     [](const BoardSetup& setup) {
                         ASSERT_TRUE(setup.grid);
                         EXPECT_EQ(setup.grid->at(0), std::nullopt);
                     },
                     "Grid/1: в строке таблицы полей 0 из 4"},
        // A path may hold a line break: it is taken, from the setup's folder.
        DamagedSetup{"aPathWithALineBreak", GoodPart + "[File]\nPath=\"a\\nb.vkd\"\n", true,
                     [](const BoardSetup& setup) {
                         RowsAreTwelve(setup);
                         ASSERT_TRUE(setup.resultsPath);
                         EXPECT_TRUE(setup.resultsPath->endsWith(QStringLiteral("/a\nb.vkd")));
                     },
                     ""},
        DamagedSetup{"aPathBeyondTheSystemsLimit",
                     GoodPart + "[File]\nPath=/" + QByteArray(4095, 'a') + "\n", true,
                     [](const BoardSetup& setup) {
                         RowsAreTwelve(setup);
                         EXPECT_EQ(setup.resultsPath, std::nullopt);
                     },
                     "File/Path: путь длиннее 4095 байт"},
        DamagedSetup{"aPathWithANul", GoodPart + "[File]\nPath=\"/a\\0b.vkd\"\n", true,
                     [](const BoardSetup& setup) {
                         RowsAreTwelve(setup);
                         EXPECT_EQ(setup.resultsPath, std::nullopt);
                     },
                     "File/Path: знак NUL"},
        DamagedSetup{"aTextLongerThanAnyTyped",
                     GoodPart + "[Monitor]\nLeft=" + QByteArray(5000, '1') + "\n", true,
                     [](const BoardSetup& setup) {
                         RowsAreTwelve(setup);
                         EXPECT_EQ(setup.left, std::nullopt);
                     },
                     "Monitor/Left"},
        DamagedSetup{"noFormatKey", "[Cycle]\nRows=12\n", true, RowsAreTwelve, "Setup/Format"},
        // Serving is taken only with the port it was saved on: a file never opens another.
        DamagedSetup{"aPortBeyondAnyPort", GoodPart + "[Web]\nServe=true\nPort=65536\n", true,
                     [](const BoardSetup& setup) {
                         RowsAreTwelve(setup);
                         EXPECT_EQ(setup.webPort, std::nullopt);
                         EXPECT_EQ(setup.webServe, std::nullopt);
                     },
                     "65536 вне 1..65535"},
        DamagedSetup{"aPortOfZeroWithServingOff", GoodPart + "[Web]\nServe=false\nPort=0\n", true,
                     [](const BoardSetup& setup) {
                         EXPECT_EQ(setup.webPort, std::nullopt);
                         EXPECT_EQ(setup.webServe, false);
                     },
                     "Web/Port"},
        DamagedSetup{"aPortThatIsNoNumber",
                     GoodPart + "[Web]\nServe=true\nAddress=0.0.0.0\nPort=80 80\n", true,
                     [](const BoardSetup& setup) {
                         EXPECT_EQ(setup.webPort, std::nullopt);
                         EXPECT_EQ(setup.webServe, std::nullopt);
                         EXPECT_EQ(setup.webAddress, QStringLiteral("0.0.0.0"));
                     },
                     "«80 80» — не число"},
        DamagedSetup{"servingWithNoPortNamed", GoodPart + "[Web]\nServe=true\n", true,
                     [](const BoardSetup& setup) {
                         RowsAreTwelve(setup);
                         EXPECT_EQ(setup.webServe, std::nullopt);
                     },
                     "нет годного порта"},
        DamagedSetup{"anAddressLongerThanAnyTyped",
                     GoodPart + "[Web]\nServe=true\nPort=8080\nAddress=" + QByteArray(5000, '1') +
                         "\n",
                     true,
                     [](const BoardSetup& setup) {
                         EXPECT_EQ(setup.webAddress, std::nullopt);
                         EXPECT_EQ(setup.webPort, 8080);
                         EXPECT_EQ(setup.webServe, std::nullopt);
                     },
                     "Web/Address"},
        DamagedSetup{"anAddressWithALineBreak",
                     GoodPart + "[Web]\nServe=true\nPort=8080\nAddress=\"127.0.0.1\\n0.0.0.0\"\n",
                     true,
                     [](const BoardSetup& setup) {
                         EXPECT_EQ(setup.webAddress, std::nullopt);
                         EXPECT_EQ(setup.webServe, std::nullopt);
                     },
                     "адрес не прочитан"},
        DamagedSetup{"servingNeitherOnNorOff",
                     GoodPart + "[Web]\nServe=yes\nAddress=127.0.0.1\nPort=8080\n", true,
                     [](const BoardSetup& setup) {
                         EXPECT_EQ(setup.webServe, std::nullopt);
                         EXPECT_EQ(setup.webPort, 8080);
                     },
                     "Web/Serve"},
        // A name the browser could never send is not taken; the rest of the section is.
        DamagedSetup{
            "aHostNameWithAPort", GoodPart + "[Web]\nHost=tablo.lan:8080\nPort=8080\n", true,
            [](const BoardSetup& setup) {
                EXPECT_EQ(setup.webHost, std::nullopt);
                EXPECT_EQ(setup.webPort, 8080);
            },
            "Web/Host: «tablo.lan:8080» — не имя компьютера в сети: порт"},
        DamagedSetup{"onlyTheWebViewIsASetupToo", "[Setup]\nFormat=1\n[Web]\nServe=false\n", true,
                     [](const BoardSetup& setup) {
                         BoardSetup off;
                         off.webServe = false;
                         EXPECT_TRUE(setup == off);
                     },
                     ""}),
    [](const ::testing::TestParamInfo<DamagedSetup>& info) {
        return std::string(info.param.name);
    });

TEST(SetupFile, thatIsNotAReadableFileGivesNothingAndSaysWhy) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.ini"));
    const QString folder = dir.filePath(QStringLiteral("folder.ini"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString huge = dir.filePath(QStringLiteral("huge.ini"));
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(GoodPart);
    ASSERT_TRUE(file.resize(BoardSetup::MaxFileBytes + 1));
    file.close();
    for (const QString& path : {missing, folder, huge}) {
        const SetupReading read = ReadBoardSetup(path);
        EXPECT_FALSE(read.readable) << path.toStdString();
        EXPECT_TRUE(read.setup == BoardSetup()) << path.toStdString();
        EXPECT_EQ(read.skipped.size(), 1) << path.toStdString();
    }
}

#if defined(Q_OS_UNIX)
TEST(SetupFile, thatIsAPipeIsRefusedWithoutWaitingForAWriter) {
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe.ini"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const SetupReading read = ReadBoardSetup(pipe);
    EXPECT_FALSE(read.readable);
    EXPECT_EQ(read.skipped, QStringList{QStringLiteral("Это не файл")});
}
#endif

struct ShownControls {
    QString text;
    QString shown;
};

TEST(VisibleControls, showsEveryControlCharacterAsASignAndKeepsTheRest) {
    const ShownControls cases[] = {
        {QStringLiteral("Монитор «HDMI-1»"), QStringLiteral("Монитор «HDMI-1»")},
        {QString::fromUtf16(u"a\0b", 3), QStringLiteral("a␀b")},
        {QStringLiteral("a\nb\r\tc"), QStringLiteral("a␊b␍␉c")},
        {QStringLiteral("\x1b[2J\x7f"), QStringLiteral("␛[2J␡")},
        {QStringLiteral("a\u0085b"), QStringLiteral("a\\u0085b")},
    };
    for (const ShownControls& c : cases)
        EXPECT_EQ(VisibleControls(c.text), c.shown) << c.shown.toStdString();
}

TEST(SetupFile, thatCannotBeWrittenSaysSo) {
    QTemporaryDir dir;
    // A folder that is a file cannot be made.
    QFile notAFolder(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    EXPECT_NE(WriteBoardSetup(FullSetup(), dir.filePath(QStringLiteral("file/x.ini"))),
              std::nullopt);
}

} // namespace

// The names a browser may send in Host are taken; anything else is refused with its reason.
TEST(SetupHostName, isTakenOnlyAsAPlainHostName) {
    struct Case {
        QString name;
        const char* problem; // a part of the reason; empty: taken
    };
    const Case cases[] = {
        {QStringLiteral("tablo"), ""},
        {QStringLiteral("tablo.venue-1.lan"), ""},
        {QStringLiteral("xn--80aaj1c.xn--p1ai"), ""},
        {QStringLiteral("10.0.0.5"), ""},
        {QString(63, u'a') + QStringLiteral(".lan"), ""},
        {QStringLiteral("tablo.lan:8080"), "порт"},
        {QStringLiteral("http://tablo.lan:8080/"), "«/»"},
        {QStringLiteral("tablo.lan/board"), "«/»"},
        {QStringLiteral("tablo lan"), "пробел"},
        {QStringLiteral("табло.lan"), "xn--"},
        {QStringLiteral("tablo_1.lan"), "«_»"},
        {QStringLiteral("tablo!"), "«!»"},
        {QStringLiteral("tablo..lan"), "пустая часть"},
        {QStringLiteral(".tablo"), "пустая часть"},
        {QStringLiteral("tablo.lan."), "пустая часть"},
        {QStringLiteral("-tablo.lan"), "дефисом"},
        {QStringLiteral("tablo-.lan"), "дефисом"},
        {QString(64, u'a') + QStringLiteral(".lan"), "длиннее 63"},
        {QString(254, u'a'), "длиннее 253"},
        {QString::fromUtf16(u"tablo\u0007"), "управляющий"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString problem = HostNameProblem(c.name);
        if (*c.problem == '\0') {
            EXPECT_EQ(problem, QString());
        } else {
            EXPECT_TRUE(problem.contains(QString::fromUtf8(c.problem))) << problem.toStdString();
            EXPECT_TRUE(problem.contains(QStringLiteral("не имя компьютера")))
                << problem.toStdString();
        }
    }
}
