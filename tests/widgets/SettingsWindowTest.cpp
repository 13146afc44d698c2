// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ui/SettingsWindow.h"
#include "board/ui/BoardWindow.h"
#include "settings/ui/BoardApplication.h"
#include "settings/ui/BoardFontDialog.h"
#include "support/TestFiles.h"

#include <QAbstractItemView>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QGuiApplication>
#include <QListView>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include <sys/file.h>

namespace {

class TheSettingsWindow : public ::testing::Test {
protected:
    TheSettingsWindow() { settings.setBoard(&board); }
    SettingsWindow settings;
    BoardWindow board;
};

struct DesignedPlace {
    const char* name;
    int x, y, w, h;
    const char* text;
};

} // namespace

TEST_F(TheSettingsWindow, ControlsStandAtTheirDesignedPlacesWithTheirTexts) {
    const DesignedPlace places[] = {
        {"FRb", 16, 16, 129, 33, "Текущий финиш"},
        {"AllRb", 16, 40, 121, 33, "Все группы"},
        {"MRb", 16, 64, 65, 33, "М..."},
        {"WRb", 16, 88, 65, 33, "Ж..."},
        {"ListRB", 16, 114, 108, 33, "Выделенные"},
        {"GroupList", 143, 16, 101, 121, nullptr},
        {"ScrP", 275, 24, 232, 109, nullptr},
        {"MonCB", 8, 74, 214, 23, nullptr},
        {"EdL", 40, 8, 37, 23, nullptr},
        {"EdT", 9, 37, 33, 23, nullptr},
        {"EdR", 180, 5, 41, 23, nullptr},
        {"EdB", 180, 34, 41, 23, nullptr},
        {"Panel2", 23, 150, 491, 27, nullptr},
        {"FontBtn", 3, 3, 73, 35, "Шрифт"},
        {"BgBtn", 82, 3, 73, 35, "Фон "},
        {"HeadBgBtn", 161, 3, 104, 35, "Фон заголовка"},
        {"TrCB", 268, 0, 109, 41, "Прозрачность"},
        // The editors' panel lies over the grid's right part, one pixel inside it.
        {"Panel4", 400, 194, 128, 158, nullptr},
        {"Col1CB", 7, 31, 48, 23, "да"},
        {"Col2Edt", 72, 30, 41, 23, "24"},
        // The alignment box and the apply button beside it: see EditorBoxesShowEveryItemWhole.
        {"Col4CB", 7, 125, 114, 23, "нет"},
    };
    for (const DesignedPlace& p : places) {
        SCOPED_TRACE(p.name);
        auto* widget = settings.findChild<QWidget*>(QString::fromLatin1(p.name));
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), QRect(p.x, p.y, p.w, p.h));
        if (!p.text)
            continue;
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            text = button->text();
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            text = edit->text();
        else if (auto* box = qobject_cast<QComboBox*>(widget))
            text = box->currentText();
        EXPECT_EQ(text, QString::fromUtf8(p.text));
    }
}

// Every word of the editors' boxes shows whole in the window's face ("по центру" was cut to
// ") центру"), and the apply button stays beside the alignment box, inside the panel.
TEST_F(TheSettingsWindow, EditorBoxesShowEveryItemWhole) {
    settings.show();
    EXPECT_EQ(settings.alignmentBox->currentText(), QStringLiteral("слева"));
    for (QComboBox* box : {settings.showBox, settings.alignmentBox, settings.wrapBox}) {
        for (int i = 0; i < box->count(); ++i) {
            SCOPED_TRACE(box->itemText(i).toStdString());
            box->setCurrentIndex(i);
            // QLineEdit keeps 2 px on each side of its text.
            EXPECT_GE(box->lineEdit()->width() - 4,
                      box->lineEdit()->fontMetrics().horizontalAdvance(box->itemText(i)));
        }
    }
    // Grown to the right only, from the designed 7, 75, 74 x 23 and 87, 71, 36 x 30.
    const QRect box = settings.alignmentBox->geometry();
    EXPECT_EQ(box.topLeft(), QPoint(7, 75));
    EXPECT_EQ(box.height(), 23);
    EXPECT_GE(box.width(), 74);
    const QRect button = settings.applyFieldButton->geometry();
    EXPECT_GT(button.left(), box.right());
    EXPECT_GE(button.left(), 87);
    EXPECT_EQ(button.top(), 71);
    EXPECT_EQ(button.height(), 30);
    EXPECT_LE(button.right(), settings.fieldEditor->contentsRect().right());
}

// Each label of the poll strip shows its whole text however wide the face makes it, and the
// edit after it moves right instead of covering it.
TEST_F(TheSettingsWindow, PollStripLabelsShowTheirWholeTextsAndTheirEditsFollowThem) {
    struct Pair {
        QLabel* label;
        QLineEdit* edit;
        int designedEditX;
    };
    const Pair pairs[] = {{settings.pollSecondsLabel, settings.pollSecondsEdit, 75},
                          {settings.rowsLabel, settings.rowsEdit, 145},
                          {settings.pageUpToLabel, settings.pageUpToEdit, 241},
                          {settings.columnsLabel, settings.columnsEdit, 333}};
    for (const QFont& font : {settings.font(), QFont(QStringLiteral("DejaVu Sans"), 11)}) {
        settings.setFont(font);
        int previousRight = -1;
        for (const Pair& p : pairs) {
            SCOPED_TRACE(p.label->text().toStdString() + " in " + font.family().toStdString());
            EXPECT_GE(p.label->width(), p.label->fontMetrics().horizontalAdvance(p.label->text()));
            EXPECT_GT(p.label->x(), previousRight);
            EXPECT_GT(p.edit->x(), p.label->geometry().right());
            EXPECT_GE(p.edit->x(), p.designedEditX);
            EXPECT_EQ(p.edit->y(), 3);
            previousRight = p.edit->geometry().right();
        }
    }
}

// No label's text is cut off or covered by a sibling (the radio buttons' designed boxes
// overlap one another, but they draw nothing where they overlap).
TEST_F(TheSettingsWindow, NoLabelTextIsCutOffOrCovered) {
    settings.show();
    const QList<QLabel*> labels = settings.findChildren<QLabel*>();
    for (QLabel* label : labels) {
        if (label->isHidden() || label->text().isEmpty() || label == settings.fileStrip)
            continue;
        SCOPED_TRACE(label->objectName().toStdString());
        const QRect text(label->pos(), QSize(label->fontMetrics().horizontalAdvance(label->text()),
                                             label->height()));
        EXPECT_LE(text.width(), label->width());
        for (QObject* sibling : label->parent()->children()) {
            auto* widget = qobject_cast<QWidget*>(sibling);
            if (!widget || widget == label || widget->isHidden() || widget->isWindow())
                continue;
            // The editors' panel is designed to lie over the grid, one pixel inside it.
            if (widget->objectName() == QLatin1String("Panel4"))
                continue;
            EXPECT_FALSE(text.intersects(widget->geometry()))
                << "covered by " << widget->objectName().toStdString();
        }
    }
}

// A group name is the file's text: tags in it are shown as written, blanks included.
TEST_F(TheSettingsWindow, FileStripShowsTextFromTheFileAsPlainText) {
    const QString name = QStringLiteral("  <s>М21</s>");
    settings.fileStrip->setText(name);
    // As markup the tags and the leading blanks would take no room at all.
    EXPECT_GE(settings.fileStrip->sizeHint().width(),
              settings.fileStrip->fontMetrics().horizontalAdvance(name));
}

TEST_F(TheSettingsWindow, DigitEditsRefuseEverythingButDigits) {
    for (QLineEdit* edit : {settings.pollSecondsEdit, settings.rowsEdit, settings.pageUpToEdit,
                            settings.columnsEdit, settings.fieldWidthEdit}) {
        SCOPED_TRACE(edit->objectName().toStdString());
        int pos = 0;
        QString minus = QStringLiteral("-5");
        QString digits = QStringLiteral("120");
        EXPECT_NE(edit->validator()->validate(minus, pos), QValidator::Acceptable);
        EXPECT_EQ(edit->validator()->validate(digits, pos), QValidator::Acceptable);
    }
}

TEST_F(TheSettingsWindow, GridIsReadOnlyWithWholeRowSelectionAndFixedColumns) {
    EXPECT_EQ(settings.fieldGrid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(settings.fieldGrid->selectionBehavior(), QAbstractItemView::SelectRows);
    const int widths[] = {50, 70, 70, 70, 70};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(settings.fieldGrid->columnWidth(c), widths[c]);
    EXPECT_EQ(settings.session.gridModel
                  .data(settings.session.gridModel.index(0, 2), Qt::TextAlignmentRole)
                  .toInt(),
              int(Qt::AlignCenter));
}

// The board font grows point by point until "0p" is at least four fifths of the header band,
// and not a point further; a font already big enough keeps its size.
TEST_F(TheSettingsWindow, BoardStartFitsTheFontToTheHeaderAndNeverShrinksIt) {
    struct Case {
        const char* rows;
        const char* height;
        int startSize;
    };
    const Case cases[] = {
        {"15", "960", 10}, {"9", "1080", 10}, {"30", "300", 10}, {"15", "960", 80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rows) + " rows, " + c.height + " px, from " +
                     std::to_string(c.startSize));
        settings.rowsEdit->setText(QString::fromLatin1(c.rows));
        settings.heightEdit->setText(QString::fromLatin1(c.height));
        settings.boardFont.setPointSize(c.startSize);
        settings.startBoard();

        const int wanted = board.headerBand->height() * 4 / 5;
        QFont fitted = board.boardFont();
        EXPECT_GE(fitted.pointSize(), c.startSize);
        if (fitted.pointSize() > c.startSize) {
            EXPECT_GE(QFontMetrics(fitted).height(), wanted);
            fitted.setPointSize(fitted.pointSize() - 1);
            EXPECT_LT(QFontMetrics(fitted).height(), wanted);
        }
    }
}

// Browsers learn from this that the board's captions are the race's.
TEST_F(TheSettingsWindow, OnlyTheStartMarksTheBoardStarted) {
    settings.applyFieldSettings();
    settings.pollTick();
    EXPECT_FALSE(board.isStarted());
    settings.startBoard();
    EXPECT_TRUE(board.isStarted());
}

TEST_F(TheSettingsWindow, ClosingTheWindowStopsTheBoardCycle) {
    settings.startBoard();
    ASSERT_TRUE(settings.pollTimer->isActive());
    settings.close();
    EXPECT_FALSE(settings.pollTimer->isActive());
}

namespace {

// A results file with three display fields of different widths, in a temporary folder.
class SettingsWithFile : public TheSettingsWindow {
protected:
    SettingsWithFile() {
        path = dir.filePath(QStringLiteral("event.vkd"));
        EXPECT_TRUE(WriteFile(path, "0\tМ21\n101\tМ21\t00:45:10\t1\tИванов Иван\tКлуб\t45:10\n"));
    }
    QTemporaryDir dir;
    QString path;
};

// The arrow keys move the grid's current row; the editors then hold that row, so that
// applying them writes the row's own values back, not those of the row loaded before.
TEST_F(SettingsWithFile, ArrowKeysInTheGridLoadTheEditorsAsAClickDoes) {
    ASSERT_TRUE(settings.openResultsFile(path));
    settings.show();
    settings.fieldGrid->setFocus();
    settings.setCurrentGridRow(1);
    settings.editFieldRow();
    ASSERT_EQ(settings.fieldWidthEdit->text(), QStringLiteral("11"));

    QTest::keyClick(settings.fieldGrid, Qt::Key_Down);
    EXPECT_EQ(settings.currentGridRow(), 2);
    EXPECT_EQ(settings.fieldWidthEdit->text(), QStringLiteral("4"));
    settings.applyFieldSettings();
    EXPECT_EQ(settings.session.gridModel.cell(2, 2), QStringLiteral("4"));
    EXPECT_EQ(settings.session.gridModel.cell(3, 2), QStringLiteral("слева"));

    QTest::keyClick(settings.fieldGrid, Qt::Key_Down);
}

// The grid highlights its current row from the first load on; the editors show that row after
// every load, so applying without a change changes nothing. What the operator typed and has not
// applied stays through a poll.
TEST_F(SettingsWithFile, EditorsShowTheCurrentRowAfterEveryLoad) {
    ASSERT_TRUE(settings.openResultsFile(path));
    ASSERT_EQ(settings.currentGridRow(), 1);
    EXPECT_EQ(settings.showBox->currentText(), QStringLiteral("да"));
    EXPECT_EQ(settings.fieldWidthEdit->text(), QStringLiteral("11"));
    EXPECT_EQ(settings.alignmentBox->currentText(), QStringLiteral("слева"));
    EXPECT_EQ(settings.wrapBox->currentText(), QStringLiteral("нет"));
    settings.applyFieldSettings();
    EXPECT_EQ(settings.session.gridModel.cell(2, 1), QStringLiteral("11"));

    // Row 2 nobody set widens with a longer text; the editors follow it, except the typed one.
    settings.setCurrentGridRow(2);
    ASSERT_EQ(settings.fieldWidthEdit->text(), QStringLiteral("4"));
    settings.alignmentBox->setEditText(QStringLiteral("по центру"));
    ASSERT_TRUE(WriteFile(path, "0\tМ21\n101\tМ21\t00:45:10\t1\tИванов Иван\tКлуб\t45:10\n"
                                "102\tМ21\t00:46:00\t2\tПетров\tСеверный\t+0:50\n"));
    settings.loadResultsFile(false);
    settings.waitForRead();
    EXPECT_EQ(settings.session.gridModel.cell(2, 2), QStringLiteral("8"));
    EXPECT_EQ(settings.fieldWidthEdit->text(), QStringLiteral("8"));
    EXPECT_EQ(settings.alignmentBox->currentText(), QStringLiteral("по центру"));
}

// A board the typed size leaves unseen starts as typed, and the operator is told so once the
// start is done, rather than left to wonder where it went.
TEST_F(TheSettingsWindow, BoardOfNoWidthIsSaidAfterTheStart) {
    QStringList messages;
    settings.messageBox = [&messages](const QString& text) { messages.append(text); };
    settings.widthEdit->setText(QStringLiteral("0"));
    settings.startBoard();
    EXPECT_TRUE(settings.pollTimer->isActive());
    QTest::qWait(20);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Табло не видно: ширина 0")});
}

// A row the operator applies before its field first occurs keeps what was applied: the poll
// that brings the field's first values does not write over it.
TEST_F(TheSettingsWindow, RowAppliedBeforeItsFieldOccursKeepsWhatWasApplied) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("event.vkd"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("0\tМ21\n");
    file.flush();
    ASSERT_TRUE(settings.openResultsFile(path));
    settings.setCurrentGridRow(1);
    settings.editFieldRow();
    settings.showBox->setEditText(QStringLiteral("нет"));
    settings.fieldWidthEdit->setText(QStringLiteral("33"));
    settings.alignmentBox->setEditText(QStringLiteral("по центру"));
    settings.wrapBox->setEditText(QStringLiteral("пробел"));
    settings.applyFieldSettings();

    file.write("101\tМ21\t00:45:10\t1\tИванов Иван\tКлуб\n");
    file.close();
    settings.loadResultsFile(false);
    settings.waitForRead();
    ASSERT_EQ(settings.session.gridModel.gridRowCount(), 3);
    EXPECT_EQ(settings.session.gridModel.cell(1, 1), QStringLiteral("нет"));
    EXPECT_EQ(settings.session.gridModel.cell(2, 1), QStringLiteral("33"));
    EXPECT_EQ(settings.session.gridModel.cell(3, 1), QStringLiteral("по центру"));
    EXPECT_EQ(settings.session.gridModel.cell(4, 1), QStringLiteral("пробел"));
    EXPECT_EQ(settings.session.gridModel.cell(2, 2), QStringLiteral("4"))
        << "a row not applied takes its values";
}

// Picking the monitor that is already chosen from the list resets typed offsets and size.
TEST_F(TheSettingsWindow, ChoosingTheChosenMonitorAgainResetsThePlacement) {
    settings.show();
    settings.leftEdit->setText(QStringLiteral("100"));
    settings.widthEdit->setText(QStringLiteral("5"));
    settings.monitorBox->showPopup();
    QAbstractItemView* list = settings.monitorBox->view();
    list->setCurrentIndex(
        settings.monitorBox->model()->index(settings.monitorBox->currentIndex(), 0));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(settings.leftEdit->text(), QStringLiteral("0"));
    EXPECT_EQ(settings.widthEdit->text(),
              QString::number(QGuiApplication::screens().constLast()->geometry().width()));
}

// The file named on the command line is opened as if chosen in the dialog; one that cannot be
// read is reported and leaves the window in its first state.
// Opening shows the file's first look in the window at once; a board shows only what a second
// look confirmed, so a writer caught mid-way at the opening never reaches it.
TEST_F(SettingsWithFile, FirstLookIsShownInTheWindowAndOnTheBoardOnlyOnceConfirmed) {
    ASSERT_TRUE(settings.openResultsFile(path));
    EXPECT_EQ(settings.session.groupModel.count(), 1);
    EXPECT_EQ(settings.session.results().lines().size(), 1);

    // The writer holds the file at the start: the board shows nothing rather than the first look.
    auto writer = std::make_unique<QFile>(path);
    ASSERT_TRUE(writer->open(QIODevice::ReadWrite));
    ASSERT_EQ(::flock(writer->handle(), LOCK_EX | LOCK_NB), 0);
    settings.startBoard();
    settings.pollTick();
    settings.waitForRead();
    EXPECT_EQ(board.view().items, QStringList());

    // It lets go of the file with other lines: those are what the board shows.
    ASSERT_TRUE(WriteFile(path, "0\tМ21\n102\tМ21\t00:44:00\t1\tПетров Пётр\tКлуб\t44:00\n"));
    writer.reset();
    settings.pollTick();
    settings.waitForRead();
    const QString shown = board.view().items.join(u'\n');
    EXPECT_TRUE(shown.contains(QStringLiteral("Петров Пётр"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("Иванов"))) << shown.toStdString();
}

TEST_F(SettingsWithFile, FileNamedAtStartIsOpenedOrReported) {
    QStringList messages;
    settings.messageBox = [&messages](const QString& text) { messages.append(text); };
    const QString missing = dir.filePath(QStringLiteral("absent.vkd"));
    EXPECT_FALSE(settings.openResultsFile(missing));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QDir::toNativeSeparators(missing)));
    EXPECT_FALSE(settings.openButton->isHidden());
    EXPECT_EQ(settings.outerSize().height(), 73);
    EXPECT_TRUE(settings.session.groupModel.rowCount() == 0);

    EXPECT_TRUE(settings.openResultsFile(path));
    EXPECT_TRUE(settings.openButton->isHidden());
    EXPECT_FALSE(settings.startButton->isHidden());
    EXPECT_EQ(settings.session.groupModel.rowCount(), 1);
    EXPECT_EQ(settings.readStatus().state(), FileReadStatus::State::Reading);
    EXPECT_EQ(messages.size(), 1);
}

// The font dialog opens on the face the board really draws with, not on a design face the
// machine lacks, and its colour reaches the board at the next start.
TEST_F(TheSettingsWindow, FontDialogOpensOnTheFaceInUseAndCarriesTheColour) {
    BoardFontDialog dialog(settings.boardFont, settings.boardFontColour, Qt::darkBlue);
    const QString inUse = QFontInfo(settings.boardFont).family();
    EXPECT_EQ(dialog.selectedFont().family(), inUse);
    EXPECT_TRUE(QFontDatabase::families().contains(dialog.selectedFont().family()));
    // OK without a change keeps the board as it was: same face, no bold, no italic.
    EXPECT_EQ(dialog.selectedFont().weight(), settings.boardFont.weight());
    EXPECT_EQ(dialog.selectedFont().italic(), settings.boardFont.italic());
    EXPECT_EQ(dialog.selectedFont().pointSize(), settings.boardFont.pointSize());
    EXPECT_EQ(dialog.selectedColour(), QColor(Qt::white));
    dialog.colourDialog = [](const QColor&) { return std::optional<QColor>(Qt::yellow); };
    dialog.chooseColour();
    EXPECT_EQ(dialog.selectedColour(), QColor(Qt::yellow));

    settings.fontDialog = [&dialog](const QFont&, const QColor&) {
        return std::optional<SettingsWindow::FontChoice>(
            SettingsWindow::FontChoice{dialog.selectedFont(), dialog.selectedColour()});
    };
    settings.chooseBoardFont();
    settings.startBoard();
    EXPECT_EQ(board.fontColour(), QColor(Qt::yellow));
    EXPECT_EQ(QFontInfo(board.boardFont()).family(), inUse);
}

TEST(ToolkitDialogs, SpeakRussian) {
    ASSERT_TRUE(InstallToolkitTranslation(*QCoreApplication::instance()));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Open"), QStringLiteral("Открыть"));
}

} // namespace

namespace {

// Enter in the chooser's lists closes the whole dialog with its answer, never the chooser
// alone inside it.
TEST(BoardFontDialogKeys, EnterInTheFaceListAnswersTheWholeDialog) {
    BoardFontDialog dialog(QFont(), Qt::white, Qt::darkBlue);
    dialog.show();
    QListView* faces = dialog.findChild<QListView*>();
    ASSERT_NE(faces, nullptr);
    QTest::keyClick(faces, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    auto* chooser = dialog.findChild<QFontDialog*>();
    ASSERT_NE(chooser, nullptr);
    EXPECT_FALSE(chooser->isHidden()) << "the chooser closed inside the dialog";
}

} // namespace

namespace {

// A file opened while its writer is mid-line: the window takes the finished lines, says the file
// is changing, and a poll of its own a moment later takes the last line of the file that has
// stood still since, without the board having been started.
TEST_F(TheSettingsWindow, ReadHeldBackAtTheOpeningIsTakenOnceTheFileStandsStill) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("live.vkd"));
    ASSERT_TRUE(WriteFile(path, "0\tМ21\n101\tМ21\t00:45:10\t1\tИванов\n102\tЖ2"));
    settings.openDialog = [&path]() { return std::optional<QString>(path); };
    settings.chooseResultsFile();
    EXPECT_EQ(settings.session.results().lines(),
              QStringList{QStringLiteral("101\tМ21\t00:45:10\t1\tИванов")});
    EXPECT_EQ(settings.session.groupModel.count(), 1);
    EXPECT_EQ(settings.readStatus().state(), FileReadStatus::State::Changing);
    EXPECT_TRUE(settings.fileStatusMark->toolTip().contains(
        QStringLiteral("Файл меняется, оставлены прежние данные")));

    QElapsedTimer waited;
    waited.start();
    while (settings.readStatus().state() != FileReadStatus::State::Reading &&
           waited.elapsed() < 5000)
        QTest::qWait(50);
    EXPECT_EQ(settings.readStatus().state(), FileReadStatus::State::Reading);
    EXPECT_EQ(settings.session.results().lines().size(), 2);
    EXPECT_EQ(settings.session.results().lines().value(0), QStringLiteral("102\tЖ2"));
    EXPECT_EQ(settings.session.groupModel.count(), 2);
}

} // namespace

// A result list's fields are as wide as their texts in the board's own font: every status word
// and a long Cyrillic name whole, however wider than a digit zero their letters are. The widths
// follow later exports as a file's widths nobody set do.
TEST_F(TheSettingsWindow, ResultListFieldsFitTheirTextsInTheBoardFont) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("results.xml"));
    auto person = [](int id, const char* family, const char* result) {
        return "<PersonResult><Person><Id>" + QByteArray::number(id) + "</Id><Name><Family>" +
               family + "</Family><Given>Ж</Given></Name></Person><Result>" + result +
               "</Result></PersonResult>";
    };
    auto list = [](const QByteArray& people) {
        return "<?xml version=\"1.0\"?><ResultList><ClassResult><Class><Name>М21</Name></Class>" +
               people + "</ClassResult></ResultList>";
    };
    const char* statuses[] = {"Finished", "MissingPunch",       "DidNotFinish", "Disqualified",
                              "OverTime", "SportingWithdrawal", "NotCompeting"};
    QByteArray people = person(1, "Щукин", "<Time>60</Time><Status>OK</Status>");
    for (int i = 0; i < int(std::size(statuses)); ++i)
        people += person(10 + i, "Ю", ("<Status>" + QByteArray(statuses[i]) + "</Status>").data());
    ASSERT_TRUE(WriteFile(path, list(people)));
    // Bold, as boards often are: its letters are wider still than its zeros. A board wide
    // enough for the whole first look.
    settings.boardFont.setBold(true);
    settings.widthEdit->setText(QStringLiteral("3840"));
    ASSERT_TRUE(settings.openResultsFile(path));

    const QFontMetrics metrics(settings.boardFont);
    auto fieldWidth = [&](int row) {
        return metrics.horizontalAdvance(
            QString(settings.session.gridModel.cell(2, row).toInt(), QLatin1Char('0')));
    };
    for (const QString& word :
         {QStringLiteral("финиш"), QStringLiteral("п.п."), QStringLiteral("н/финиш"),
          QStringLiteral("дискв."), QStringLiteral("превыш. КВ"), QStringLiteral("снят"),
          QStringLiteral("вне конк.")})
        EXPECT_LE(metrics.horizontalAdvance(word), fieldWidth(3)) << word.toStdString();

    // A later export with a longer name widens the name's field.
    const QString longName = QStringLiteral("Щербаковская-Шишкина Ж");
    ASSERT_LT(fieldWidth(1), metrics.horizontalAdvance(longName));
    ASSERT_TRUE(WriteFile(path, list(people + person(2, "Щербаковская-Шишкина",
                                                     "<Time>70</Time><Status>OK</Status>"))));
    settings.loadResultsFile(false);
    settings.waitForRead();
    EXPECT_LE(metrics.horizontalAdvance(longName), fieldWidth(1));
}

// A result list's first look fits a column of the board it is started on: the place, the name
// and the result drawn, what cannot fit hidden in the grid; a field shown again that does not
// fit is said at the start.
TEST_F(TheSettingsWindow, ResultListsFirstLookFitsTheBoardsColumn) {
    QStringList messages;
    settings.messageBox = [&messages](const QString& text) { messages.append(text); };
    settings.widthEdit->setText(QStringLiteral("1920"));
    settings.heightEdit->setText(QStringLiteral("800"));
    settings.columnsEdit->setText(QStringLiteral("2"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("results.xml"));
    ASSERT_TRUE(WriteFile(
        path, "<?xml version=\"1.0\"?><ResultList><ClassResult><Class><Name>М21</Name></Class>"
              "<PersonResult><Person><Id>1</Id><Name><Family>Константинопольский</Family>"
              "<Given>Александр</Given></Name></Person><Organisation><Name>Спортивный клуб "
              "ориентирования</Name></Organisation><Result><Time>3723</Time><Status>OK</Status>"
              "</Result></PersonResult></ClassResult></ResultList>"));
    ASSERT_TRUE(settings.openResultsFile(path));
    EXPECT_EQ(settings.session.gridModel.cell(1, 2), QStringLiteral("да"))
        << "club, before the start";
    settings.startBoard();
    QTest::qWait(20);
    EXPECT_EQ(settings.session.gridModel.cell(1, 1), QStringLiteral("да")) << "name";
    EXPECT_EQ(settings.session.gridModel.cell(1, 3), QStringLiteral("да")) << "result";
    EXPECT_EQ(settings.session.gridModel.cell(1, 2), QStringLiteral("нет")) << "club";
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();

    settings.showAllSettings();
    settings.session.gridModel.setCell(1, 2, QStringLiteral("да"));
    messages.clear();
    settings.startBoard();
    QTest::qWait(20);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Не помещаются в колонку табло: ")))
        << messages[0].toStdString();
}

// The open dialog comes back at the file type it was last left at, in the folder it was left
// in, also in a window of a later run: a folder holding only result lists does not look empty.
TEST(TheOpenDialog, ComesBackAtTheFileTypeAndFolderLastUsed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.filePath(QStringLiteral("config"));
    const QString folder = dir.filePath(QStringLiteral("event"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString list = folder + QStringLiteral("/results.xml");
    ASSERT_TRUE(WriteFile(list, "<?xml version=\"1.0\"?>\n<ResultList/>\n"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home);
    const QString ownFiles = QStringLiteral("Zarvik results board files (*.vkd)");
    const QString resultLists = QStringLiteral("Результаты IOF XML (*.xml)");

    // What the dialog offers when it opens, and what the operator does in it.
    struct Opened {
        QString filter;
        QString folder;
    };
    auto open = [](const std::function<void(QFileDialog&)>& act) {
        Opened opened;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            opened = {dialog->selectedNameFilter(), dialog->directory().absolutePath()};
            act(*dialog);
        });
        SettingsWindow window;
        const std::optional<QString> chosen = window.openDialog();
        return std::make_pair(opened, chosen);
    };
    auto [first, chosen] = open([&](QFileDialog& dialog) {
        dialog.setDirectory(folder);
        dialog.selectNameFilter(resultLists);
        dialog.selectFile(list);
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    EXPECT_EQ(first.filter, ownFiles);
    EXPECT_EQ(chosen, std::optional<QString>(list));

    auto [again, none] = open([](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(again.filter, resultLists);
    EXPECT_EQ(again.folder, QFileInfo(folder).absoluteFilePath());
    EXPECT_EQ(none, std::nullopt);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}
