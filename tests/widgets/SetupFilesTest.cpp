// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ui/SetupFiles.h"
#include "board/ui/BoardWindow.h"
#include "settings/ui/BoardFontDialog.h"
#include "settings/ui/SettingsWindow.h"
#include "support/TestFiles.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const QString Men = QStringLiteral("М21");
const QString Women = QStringLiteral("Ж21 элита");
const QString Mixed = QStringLiteral("МЖ 10");

// An event whose file sets the second field's width itself (18), as timing programs may.
QByteArray EventFile() {
    const QStringList lines{
        QStringLiteral("0\t") + Men,
        QStringLiteral("0\t") + Women,
        QStringLiteral("0\t") + Mixed,
        QStringLiteral("0\tSettings\t2\tда\t18\tслева\tзапятая"),
        QStringLiteral("101\tМ21\t0001\t1\tСмирнов Алексей\tЛыжник, Тверь\t10:01"),
        QStringLiteral("102\tЖ21 элита\t0001\t1\tКузнецова Анна\tЛыжник\t11:02"),
        QStringLiteral("103\tМЖ 10\t0001\t1\tВолков Дмитрий\tСтарт\t12:03")};
    return (lines.join(u'\n') + u'\n').toUtf8();
}

// A settings window with its board, whose messages are kept instead of shown.
struct Window {
    SettingsWindow settings;
    BoardWindow board;
    QStringList messages;
    Window() {
        settings.setBoard(&board);
        settings.messageBox = [this](const QString& text) { messages.append(text); };
    }
};

class SetupFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(WriteFile(results, EventFile()));
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    const QString results = dir.filePath(QStringLiteral("старт.vkd"));
    const QString setup = dir.filePath(QStringLiteral("зал.ini"));
};

QString TickedNames(const SettingsWindow& w) {
    QStringList names;
    for (int i = 0; i < w.session.groupModel.count(); ++i)
        if (w.session.groupModel.isChecked(i))
            names.append(w.session.groupModel.name(i));
    return names.join(u'|');
}

QString GridText(const SettingsWindow& w) {
    QStringList cells;
    for (int r = 1; r < w.session.gridModel.gridRowCount(); ++r)
        for (int c = 0; c < FieldGridModel::ColumnCount; ++c)
            cells.append(w.session.gridModel.cell(c, r));
    return cells.join(u'|');
}

// One setting: how the operator changes it, and how the window shows it.
struct Setting {
    const char* name;
    std::function<void(SettingsWindow&)> change;
    std::function<QString(const SettingsWindow&)> read;
};

void PrintTo(const Setting& value, std::ostream* os) {
    *os << value.name;
}

void PickMode(QRadioButton* SettingsWindow::*button, SettingsWindow& w) {
    (w.*button)->setChecked(true);
}

QString ModeText(const SettingsWindow& w) {
    return QString::number(int(w.groupMode())) + u':' + TickedNames(w);
}

class EverySetting : public SetupFilesTest, public ::testing::WithParamInterface<Setting> {};

// The setting is changed in one window, saved, and loaded into a window just started: it must
// come back as it was set, and differ from what a window gets without the setup.
TEST_P(EverySetting, comesBackAsItWasSet) {
    Window saved;
    ASSERT_TRUE(saved.settings.openResultsFile(results));
    GetParam().change(saved.settings);
    ASSERT_TRUE(saved.settings.setupFiles->save(setup));

    Window untouched;
    ASSERT_TRUE(untouched.settings.openResultsFile(results));
    ASSERT_NE(GetParam().read(untouched.settings), GetParam().read(saved.settings))
        << "the case changes nothing";

    Window loaded;
    ASSERT_TRUE(loaded.settings.setupFiles->load(setup));
    EXPECT_EQ(loaded.messages, QStringList());
    EXPECT_EQ(GetParam().read(loaded.settings), GetParam().read(saved.settings));
    EXPECT_EQ(loaded.settings.session.source(), saved.settings.session.source());
    EXPECT_TRUE(loaded.settings.openButton->isHidden());
    EXPECT_FALSE(loaded.settings.startButton->isHidden());
}

INSTANTIATE_TEST_SUITE_P(
    Settings, EverySetting,
    ::testing::Values(
        Setting{"allGroups",
                [](SettingsWindow& w) { PickMode(&SettingsWindow::allGroupsButton, w); }, ModeText},
        Setting{"menGroups",
                [](SettingsWindow& w) { PickMode(&SettingsWindow::menGroupsButton, w); }, ModeText},
        Setting{"womenGroups",
                [](SettingsWindow& w) { PickMode(&SettingsWindow::womenGroupsButton, w); },
                ModeText},
        Setting{"tickedCyrillicGroups",
                [](SettingsWindow& w) {
                    PickMode(&SettingsWindow::tickedGroupsButton, w);
                    w.session.groupModel.setChecked(w.session.groupModel.indexOfName(Women), true);
                    w.session.groupModel.setChecked(w.session.groupModel.indexOfName(Mixed), true);
                },
                ModeText},
        Setting{"rows", [](SettingsWindow& w) { w.rowsEdit->setText(QStringLiteral("7")); },
                [](const SettingsWindow& w) { return w.rowsEdit->text(); }},
        Setting{"columns", [](SettingsWindow& w) { w.columnsEdit->setText(QStringLiteral("1")); },
                [](const SettingsWindow& w) { return w.columnsEdit->text(); }},
        Setting{"pageUpTo", [](SettingsWindow& w) { w.pageUpToEdit->setText(QStringLiteral("")); },
                [](const SettingsWindow& w) { return w.pageUpToEdit->text(); }},
        Setting{"pollSeconds",
                [](SettingsWindow& w) { w.pollSecondsEdit->setText(QStringLiteral("2")); },
                [](const SettingsWindow& w) { return w.pollSecondsEdit->text(); }},
        Setting{"gridRowOverTheFilesOwnSettings",
                [](SettingsWindow& w) {
                    w.setCurrentGridRow(2);
                    w.editFieldRow();
                    w.fieldWidthEdit->setText(QStringLiteral("33"));
                    w.alignmentBox->setEditText(QStringLiteral("по центру"));
                    w.applyFieldSettings();
                    w.setCurrentGridRow(5);
                    w.editFieldRow();
                    w.showBox->setEditText(QStringLiteral("нет"));
                    w.applyFieldSettings();
                },
                GridText},
        Setting{"font",
                [](SettingsWindow& w) {
                    QFont font(QStringLiteral("DejaVu Serif"), 31);
                    font.setItalic(true);
                    font.setWeight(QFont::Bold);
                    w.boardFont = font;
                },
                [](const SettingsWindow& w) {
                    const QFont font = ResolvedFont(w.boardFont);
                    return font.family() + u'|' + font.styleName() + u'|' +
                           QString::number(font.pointSize());
                }},
        Setting{"fontColour", [](SettingsWindow& w) { w.boardFontColour = QColor(1, 2, 3); },
                [](const SettingsWindow& w) { return w.boardFontColour.name(); }},
        Setting{"rowColour", [](SettingsWindow& w) { w.rowColour = QColor(4, 5, 6); },
                [](const SettingsWindow& w) { return w.rowColour.name(); }},
        Setting{"headerColour", [](SettingsWindow& w) { w.headerColour = QColor(7, 8, 9); },
                [](const SettingsWindow& w) { return w.headerColour.name(); }},
        Setting{
            "transparency", [](SettingsWindow& w) { w.seeThroughBox->setChecked(false); },
            [](const SettingsWindow& w) { return QString::number(w.seeThroughBox->isChecked()); }},
        Setting{"offsetsAndSize",
                [](SettingsWindow& w) {
                    w.leftEdit->setText(QStringLiteral("11"));
                    w.topEdit->setText(QStringLiteral("-12"));
                    w.widthEdit->setText(QStringLiteral("613"));
                    w.heightEdit->setText(QStringLiteral("$100"));
                },
                [](const SettingsWindow& w) {
                    return QStringList{w.leftEdit->text(), w.topEdit->text(), w.widthEdit->text(),
                                       w.heightEdit->text()}
                        .join(u'|');
                }}),
    [](const ::testing::TestParamInfo<Setting>& info) { return std::string(info.param.name); });

struct GridSize {
    const char* name;
    int rows;
};

void PrintTo(const GridSize& value, std::ostream* os) {
    *os << value.name;
}

class GridOfSize : public SetupFilesTest, public ::testing::WithParamInterface<GridSize> {};

TEST_P(GridOfSize, comesBackWithEveryRowAndCell) {
    BoardSetup grid;
    std::vector<std::optional<BoardSetup::GridRow>> rows;
    for (int r = 1; r <= GetParam().rows; ++r)
        rows.push_back(BoardSetup::GridRow{QStringLiteral("нет"), QString::number(r),
                                           QStringLiteral("справа"),
                                           r % 2 ? QStringLiteral("пробел") : QString()});
    grid.grid = rows;

    Window saved;
    EXPECT_EQ(saved.settings.setupFiles->apply(grid), QStringList());
    ASSERT_EQ(saved.settings.session.gridModel.gridRowCount(), GetParam().rows + 1);
    ASSERT_TRUE(saved.settings.setupFiles->save(setup));

    Window loaded;
    ASSERT_TRUE(loaded.settings.setupFiles->load(setup));
    EXPECT_EQ(loaded.settings.session.gridModel.gridRowCount(), GetParam().rows + 1);
    EXPECT_EQ(GridText(loaded.settings), GridText(saved.settings));
    EXPECT_TRUE(loaded.settings.setupFiles->collect() == saved.settings.setupFiles->collect());
}

INSTANTIATE_TEST_SUITE_P(Sizes, GridOfSize,
                         ::testing::Values(GridSize{"empty", 0}, GridSize{"ofOneRow", 1},
                                           GridSize{"of200Rows", 200}),
                         [](const ::testing::TestParamInfo<GridSize>& info) {
                             return std::string(info.param.name);
                         });

// A damaged row of a saved grid is not half taken: the row the operator set stays as it was,
// and the message names the row so that the file can be mended.
TEST_F(SetupFilesTest, damagedGridRowsKeepTheirRowAsItStoodAndAreNamed) {
    Window w;
    ASSERT_TRUE(w.settings.openResultsFile(results));
    ASSERT_EQ(w.settings.session.gridModel.gridRowCount(), 4);
    for (int r = 1; r <= 3; ++r) {
        w.settings.setCurrentGridRow(r);
        w.settings.editFieldRow();
        w.settings.fieldWidthEdit->setText(QString::number(40 + r));
        w.settings.applyFieldSettings();
    }
    const QString before = GridText(w.settings);
    ASSERT_TRUE(WriteFile(setup, QStringLiteral("[Setup]\nFormat=1\n[Grid]\nRows=3\n"
                                                "1=нет, 9, справа, пробел\n2=да\n"
                                                "3=да, 7 px, слева, нет\n")
                                     .toUtf8()));
    ASSERT_TRUE(w.settings.setupFiles->load(setup));

    EXPECT_EQ(w.settings.session.gridModel.cell(2, 1), QStringLiteral("9"));
    EXPECT_EQ(w.settings.session.gridModel.cell(4, 1), QStringLiteral("пробел"));
    // Row 1 took the file's values; rows 2 and 3 must read exactly as before.
    const int rowOneCells = FieldGridModel::ColumnCount;
    EXPECT_EQ(GridText(w.settings).split(u'|').mid(rowOneCells),
              before.split(u'|').mid(rowOneCells));
    ASSERT_EQ(w.messages.size(), 1);
    for (const char* row : {"Grid/2", "Grid/3"})
        EXPECT_TRUE(w.messages[0].contains(QLatin1String(row))) << w.messages[0].toStdString();
    EXPECT_FALSE(w.messages[0].contains(QLatin1String("Grid/1"))) << w.messages[0].toStdString();
}

TEST_F(SetupFilesTest, aResultsFileNotThereYetIsAwaitedAndItsGroupsTickedWhenItComes) {
    const QString later = path(QStringLiteral("позже.vkd"));
    ASSERT_TRUE(WriteFile(
        setup, (QStringLiteral("[Setup]\nFormat=1\n[File]\nPath=позже.vkd\n[Groups]\nMode=ticked\n"
                               "Ticked=Ж21 элита\n[Grid]\nRows=2\n1=да, 5, слева, нет\n"
                               "2=да, 33, по центру, нет\n"))
                   .toUtf8()));
    Window w;
    ASSERT_TRUE(w.settings.setupFiles->load(setup));
    ASSERT_EQ(w.messages.size(), 1);
    EXPECT_TRUE(w.messages[0].contains(QStringLiteral("позже.vkd"))) << w.messages[0].toStdString();
    EXPECT_TRUE(w.messages[0].contains(Women)) << w.messages[0].toStdString();
    EXPECT_EQ(w.settings.session.source(), later);
    EXPECT_FALSE(w.settings.startButton->isHidden());
    EXPECT_EQ(w.settings.setupFiles->pendingTicks(), QStringList{Women});

    // The poll that finds the file: its groups come, the saved tick with them, and the saved
    // grid keeps its word over the file's own Settings line.
    ASSERT_TRUE(WriteFile(later, EventFile()));
    w.settings.loadResultsFile(false);
    w.settings.waitForRead();
    EXPECT_EQ(w.settings.session.groupModel.count(), 3);
    EXPECT_EQ(TickedNames(w.settings), Women);
    EXPECT_EQ(w.settings.session.gridModel.cell(2, 2), QStringLiteral("33"));
    EXPECT_EQ(w.settings.session.gridModel.cell(4, 2), QStringLiteral("нет"));
    EXPECT_EQ(w.settings.setupFiles->pendingTicks(), QStringList());
    // Nor do the first-load widths the file's texts give replace the saved ones.
    EXPECT_EQ(w.settings.session.gridModel.cell(2, 1), QStringLiteral("5"));
}

// A file too large will not be read however long the board waits: the message says so.
TEST_F(SetupFilesTest, aResultsFileTooLargeIsNamedAsSuchAndNotAwaited) {
    {
        QFile file(results);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(MaxResultsFileBytes + 1));
    }
    ASSERT_TRUE(WriteFile(setup, "[Setup]\nFormat=1\n[File]\nPath=старт.vkd\n"));
    Window w;
    ASSERT_TRUE(w.settings.setupFiles->load(setup));
    ASSERT_EQ(w.messages.size(), 1);
    EXPECT_TRUE(
        w.messages[0].contains(QStringLiteral("файл слишком большой (33 МБ, предел 32 МБ)")))
        << w.messages[0].toStdString();
    EXPECT_FALSE(w.messages[0].contains(QStringLiteral("пока"))) << w.messages[0].toStdString();
}

TEST_F(SetupFilesTest, aMissingMonitorGivesThePrimaryAndTheOffsetsStillApply) {
    ASSERT_NO_FATAL_FAILURE(
        WriteFile(setup, "[Setup]\nFormat=1\n[Monitor]\nName=nowhere\nNumber=9\nLeft=5\n"));
    Window w;
    ASSERT_TRUE(w.settings.setupFiles->load(setup));
    const int primary = int(QGuiApplication::screens().indexOf(QGuiApplication::primaryScreen()));
    EXPECT_EQ(w.settings.monitorBox->currentIndex(), primary);
    EXPECT_EQ(w.settings.leftEdit->text(), QStringLiteral("5"));
    ASSERT_EQ(w.messages.size(), 1);
    EXPECT_TRUE(w.messages[0].contains(QStringLiteral("nowhere"))) << w.messages[0].toStdString();
    EXPECT_TRUE(w.messages[0].contains(QStringLiteral("основной"))) << w.messages[0].toStdString();
}

TEST_F(SetupFilesTest, aDamagedSetupLoadsWhatItCanAndSaysWhatItSkipped) {
    ASSERT_TRUE(WriteFile(
        setup,
        QByteArray("[Setup]\nFormat=99\n[Cycle]\nRows=9\nColumns=\"x\\0y\"\n\x01\xff\xfe\n") +
            "[Look]\nHeaderColour=#00ff00\nRowColour=\"blue\\nred\"\n"));
    Window w;
    const QColor rowColour = w.settings.rowColour;
    ASSERT_TRUE(w.settings.setupFiles->load(setup));
    EXPECT_EQ(w.settings.rowsEdit->text(), QStringLiteral("9"));
    EXPECT_EQ(w.settings.columnsEdit->text(), QStringLiteral("3"));
    EXPECT_EQ(w.settings.headerColour, QColor(0, 255, 0));
    EXPECT_EQ(w.settings.rowColour, rowColour);
    ASSERT_EQ(w.messages.size(), 1);
    // A NUL or a line break in a value is shown as a sign: the message is whole, and each note
    // stays on its own line.
    for (const char* word : {"99", "Cycle/Columns: «x␀y»", "Look/RowColour: «blue␊red»"})
        EXPECT_TRUE(w.messages[0].contains(QString::fromUtf8(word)))
            << word << " in " << w.messages[0].toStdString();
    EXPECT_FALSE(w.messages[0].contains(QChar(u'\0')));
}

// A results file deep in folders, one of them with a line break in its name: the setup brings
// it back as the command line would open it. (Windows allows no line break in a name.)
#if defined(Q_OS_UNIX)
TEST_F(SetupFilesTest, aResultsFileAtALongPathWithALineBreakComesBack) {
    QString folder = dir.path();
    for (const QString& part :
         {QString(120, QChar(u'д')), QStringLiteral("день 1\nфинал"), QString(200, u'x')})
        folder += u'/' + part;
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString deep = folder + QStringLiteral("/старт.vkd");
    ASSERT_GT(QFile::encodeName(deep).size(), 256);
    ASSERT_TRUE(WriteFile(deep, EventFile()));

    Window saved;
    ASSERT_TRUE(saved.settings.openResultsFile(deep));
    ASSERT_TRUE(saved.settings.setupFiles->save(setup));
    Window loaded;
    ASSERT_TRUE(loaded.settings.setupFiles->load(setup));
    EXPECT_EQ(loaded.messages, QStringList());
    EXPECT_EQ(loaded.settings.session.source(), deep);
    EXPECT_EQ(loaded.settings.session.groupModel.count(), 3);
}
#endif

TEST_F(SetupFilesTest, aSetupForAnotherFileBringsAllButTheFileOnceOneIsOpen) {
    ASSERT_TRUE(WriteFile(
        setup, "[Setup]\nFormat=1\n[File]\nPath=/elsewhere/other.vkd\n[Cycle]\nRows=4\n"));
    Window w;
    ASSERT_TRUE(w.settings.openResultsFile(results));
    ASSERT_TRUE(w.settings.setupFiles->load(setup));
    EXPECT_EQ(w.settings.session.source(), results);
    EXPECT_EQ(w.settings.rowsEdit->text(), QStringLiteral("4"));
    ASSERT_EQ(w.messages.size(), 1);
    EXPECT_TRUE(w.messages[0].contains(QStringLiteral("other.vkd")));
}

// An extension beyond the window keeps its values in the same file: it fills them on save, is
// handed them on load after the window's own controls are set, and what it could not apply joins
// the load's one message.
TEST_F(SetupFilesTest, anExtensionBeyondTheWindowIsSavedAndLoadedWithIt) {
    Window saved;
    saved.settings.setupFiles->addExtension({[](BoardSetup& values) {
                                                 values.webServe = true;
                                                 values.webPort = 8123;
                                             },
                                             {}});
    saved.settings.rowsEdit->setText(QStringLiteral("6"));
    ASSERT_TRUE(saved.settings.setupFiles->save(setup));
    EXPECT_EQ(saved.settings.setupFiles->collect().webPort, 8123);

    Window loaded;
    std::optional<BoardSetup> handed;
    QString rowsWhenHanded;
    loaded.settings.setupFiles->addExtension({{}, [&](const BoardSetup& values) {
                                                  handed = values;
                                                  rowsWhenHanded = loaded.settings.rowsEdit->text();
                                                  return QStringList{
                                                      QStringLiteral("Web: порт занят")};
                                              }});
    ASSERT_TRUE(loaded.settings.setupFiles->load(setup));
    ASSERT_TRUE(handed);
    EXPECT_EQ(handed->webServe, true);
    EXPECT_EQ(handed->webPort, 8123);
    EXPECT_EQ(rowsWhenHanded, QStringLiteral("6"));
    ASSERT_EQ(loaded.messages.size(), 1);
    EXPECT_TRUE(loaded.messages[0].contains(QStringLiteral("Web: порт занят")))
        << loaded.messages[0].toStdString();
}

TEST_F(SetupFilesTest, areSavedAndLoadedByActionsOfTheWindowAndTheFileStripThroughTheirDialogs) {
    Window w;
    SetupFiles& files = *w.settings.setupFiles;
    // Another part of the program adds its own action to the same menu; both stay.
    auto* other = new QAction(QStringLiteral("Другое"), &w.settings);
    w.settings.addAction(other);
    for (QWidget* widget :
         {static_cast<QWidget*>(&w.settings), static_cast<QWidget*>(w.settings.fileStrip)}) {
        EXPECT_EQ(widget->contextMenuPolicy(), Qt::ActionsContextMenu);
        EXPECT_TRUE(widget->actions().contains(files.saveAction));
        EXPECT_TRUE(widget->actions().contains(files.loadAction));
    }
    EXPECT_TRUE(w.settings.actions().contains(other));
    EXPECT_EQ(files.saveAction->text(), QStringLiteral("Сохранить настройку…"));
    EXPECT_EQ(files.loadAction->text(), QStringLiteral("Загрузить настройку…"));
    EXPECT_EQ(files.saveAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    EXPECT_EQ(files.loadAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));

    int asked = 0;
    files.saveDialog = [&]() -> std::optional<QString> {
        ++asked;
        return setup;
    };
    w.settings.rowsEdit->setText(QStringLiteral("8"));
    w.settings.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.settings));
    w.settings.activateWindow();
    QTest::keyClick(&w.settings, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(QFile::exists(setup));

    Window other2;
    other2.settings.setupFiles->loadDialog = [&]() -> std::optional<QString> { return setup; };
    other2.settings.setupFiles->loadAction->trigger();
    EXPECT_EQ(other2.settings.rowsEdit->text(), QStringLiteral("8"));
    // A cancelled dialog changes nothing.
    other2.settings.setupFiles->loadDialog = [] { return std::optional<QString>(); };
    other2.settings.rowsEdit->setText(QStringLiteral("2"));
    other2.settings.setupFiles->loadAction->trigger();
    EXPECT_EQ(other2.settings.rowsEdit->text(), QStringLiteral("2"));
}

} // namespace
