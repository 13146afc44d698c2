#include "settings/ui/SettingsWindow.h"
#include "board/ui/BoardWindow.h"
#include "settings/ui/BoardApplication.h"
#include "settings/ui/BoardFontDialog.h"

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

#include <QFontMetrics>
#include <QSet>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class TheSettingsWindow : public ::testing::Test {
protected:
    TheSettingsWindow() { form1.setBoard(&form2); }
    SettingsWindow form1;
    BoardWindow form2;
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
        {"Col3CB", 7, 75, 74, 23, "слева"},
        {"SpeedButton1", 87, 71, 36, 30, nullptr},
        {"Col4CB", 7, 125, 114, 23, "нет"},
    };
    for (const DesignedPlace& p : places) {
        SCOPED_TRACE(p.name);
        auto* widget = form1.findChild<QWidget*>(QString::fromLatin1(p.name));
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

// Each label of the poll strip shows its whole text however wide the face makes it, and the
// edit after it moves right instead of covering it.
TEST_F(TheSettingsWindow, PollStripLabelsShowTheirWholeTextsAndTheirEditsFollowThem) {
    struct Pair {
        QLabel* label;
        QLineEdit* edit;
        int designedEditX;
    };
    const Pair pairs[] = {{form1.pollSecondsLabel, form1.pollSecondsEdit, 75},
                          {form1.rowsLabel, form1.rowsEdit, 145},
                          {form1.pageUpToLabel, form1.pageUpToEdit, 241},
                          {form1.columnsLabel, form1.columnsEdit, 333}};
    for (const QFont& font : {form1.font(), QFont(QStringLiteral("DejaVu Sans"), 11)}) {
        form1.setFont(font);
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
    form1.show();
    const QList<QLabel*> labels = form1.findChildren<QLabel*>();
    for (QLabel* label : labels) {
        if (label->isHidden() || label->text().isEmpty() || label == form1.fileStrip)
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
    form1.fileStrip->setText(name);
    // As markup the tags and the leading blanks would take no room at all.
    EXPECT_GE(form1.fileStrip->sizeHint().width(),
              form1.fileStrip->fontMetrics().horizontalAdvance(name));
}

TEST_F(TheSettingsWindow, DigitEditsRefuseEverythingButDigits) {
    for (QLineEdit* edit : {form1.pollSecondsEdit, form1.rowsEdit, form1.pageUpToEdit,
                            form1.columnsEdit, form1.fieldWidthEdit}) {
        SCOPED_TRACE(edit->objectName().toStdString());
        int pos = 0;
        QString minus = QStringLiteral("-5");
        QString digits = QStringLiteral("120");
        EXPECT_NE(edit->validator()->validate(minus, pos), QValidator::Acceptable);
        EXPECT_EQ(edit->validator()->validate(digits, pos), QValidator::Acceptable);
    }
}

TEST_F(TheSettingsWindow, GridIsReadOnlyWithWholeRowSelectionAndFixedColumns) {
    EXPECT_EQ(form1.fieldGrid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(form1.fieldGrid->selectionBehavior(), QAbstractItemView::SelectRows);
    const int widths[] = {50, 70, 70, 70, 70};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(form1.fieldGrid->columnWidth(c), widths[c]);
    EXPECT_EQ(form1.gridModel.data(form1.gridModel.index(0, 2), Qt::TextAlignmentRole).toInt(),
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
        form1.rowsEdit->setText(QString::fromLatin1(c.rows));
        form1.heightEdit->setText(QString::fromLatin1(c.height));
        form1.boardFont.setPointSize(c.startSize);
        form1.startBoard();

        const int wanted = form2.headerBand->height() * 4 / 5;
        QFont fitted = form2.boardFont();
        EXPECT_GE(fitted.pointSize(), c.startSize);
        if (fitted.pointSize() > c.startSize) {
            EXPECT_GE(QFontMetrics(fitted).height(), wanted);
            fitted.setPointSize(fitted.pointSize() - 1);
            EXPECT_LT(QFontMetrics(fitted).height(), wanted);
        }
    }
}

TEST_F(TheSettingsWindow, ClosingTheWindowStopsTheBoardCycle) {
    form1.startBoard();
    ASSERT_TRUE(form1.pollTimer->isActive());
    form1.close();
    EXPECT_FALSE(form1.pollTimer->isActive());
}

namespace {

// A results file with three display fields of different widths, in a temporary folder.
class SettingsWithFile : public TheSettingsWindow {
protected:
    SettingsWithFile() {
        path = dir.filePath(QStringLiteral("event.vkd"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("0\tМ21\n101\tМ21\t00:45:10\t1\tИванов Иван\tКлуб\t45:10\n");
    }
    QTemporaryDir dir;
    QString path;
};

// The arrow keys move the grid's current row; the editors then hold that row, so that
// applying them writes the row's own values back, not those of the row loaded before.
TEST_F(SettingsWithFile, ArrowKeysInTheGridLoadTheEditorsAsAClickDoes) {
    ASSERT_TRUE(form1.openResultsFile(path));
    form1.show();
    form1.fieldGrid->setFocus();
    form1.setCurrentGridRow(1);
    form1.editFieldRow();
    ASSERT_EQ(form1.fieldWidthEdit->text(), QStringLiteral("11"));

    QTest::keyClick(form1.fieldGrid, Qt::Key_Down);
    EXPECT_EQ(form1.currentGridRow(), 2);
    EXPECT_EQ(form1.fieldWidthEdit->text(), QStringLiteral("4"));
    form1.applyFieldSettings();
    EXPECT_EQ(form1.gridModel.cell(2, 2), QStringLiteral("4"));
    EXPECT_EQ(form1.gridModel.cell(3, 2), QStringLiteral("слева"));

    QTest::keyClick(form1.fieldGrid, Qt::Key_Down);
    EXPECT_EQ(form1.alignmentBox->currentText(), QStringLiteral("справа"));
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
    ASSERT_TRUE(form1.openResultsFile(path));
    form1.setCurrentGridRow(1);
    form1.editFieldRow();
    form1.showBox->setEditText(QStringLiteral("нет"));
    form1.fieldWidthEdit->setText(QStringLiteral("33"));
    form1.alignmentBox->setEditText(QStringLiteral("по центру"));
    form1.wrapBox->setEditText(QStringLiteral("пробел"));
    form1.applyFieldSettings();

    file.write("101\tМ21\t00:45:10\t1\tИванов Иван\tКлуб\n");
    file.close();
    form1.loadResultsFile(false);
    ASSERT_EQ(form1.gridModel.gridRowCount(), 3);
    EXPECT_EQ(form1.gridModel.cell(1, 1), QStringLiteral("нет"));
    EXPECT_EQ(form1.gridModel.cell(2, 1), QStringLiteral("33"));
    EXPECT_EQ(form1.gridModel.cell(3, 1), QStringLiteral("по центру"));
    EXPECT_EQ(form1.gridModel.cell(4, 1), QStringLiteral("пробел"));
    EXPECT_EQ(form1.gridModel.cell(2, 2), QStringLiteral("4"))
        << "a row not applied takes its values";
}

// Picking the monitor that is already chosen from the list resets typed offsets and size.
TEST_F(TheSettingsWindow, ChoosingTheChosenMonitorAgainResetsThePlacement) {
    form1.show();
    form1.leftEdit->setText(QStringLiteral("100"));
    form1.widthEdit->setText(QStringLiteral("5"));
    form1.monitorBox->showPopup();
    QAbstractItemView* list = form1.monitorBox->view();
    list->setCurrentIndex(form1.monitorBox->model()->index(form1.monitorBox->currentIndex(), 0));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(form1.leftEdit->text(), QStringLiteral("0"));
    EXPECT_EQ(form1.widthEdit->text(),
              QString::number(QGuiApplication::screens().constLast()->geometry().width()));
}

// The file named on the command line is opened as if chosen in the dialog; one that cannot be
// read is reported and leaves the window in its first state.
TEST_F(SettingsWithFile, FileNamedAtStartIsOpenedOrReported) {
    QStringList messages;
    form1.messageBox = [&messages](const QString& text) { messages.append(text); };
    const QString missing = dir.filePath(QStringLiteral("absent.vkd"));
    EXPECT_FALSE(form1.openResultsFile(missing));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QDir::toNativeSeparators(missing)));
    EXPECT_FALSE(form1.openButton->isHidden());
    EXPECT_EQ(form1.outerSize().height(), 73);
    EXPECT_TRUE(form1.groupModel.rowCount() == 0);

    EXPECT_TRUE(form1.openResultsFile(path));
    EXPECT_TRUE(form1.openButton->isHidden());
    EXPECT_FALSE(form1.startButton->isHidden());
    EXPECT_EQ(form1.groupModel.rowCount(), 1);
    EXPECT_EQ(form1.readStatus().state(), FileReadStatus::State::Reading);
    EXPECT_EQ(messages.size(), 1);
}

// The font dialog opens on the face the board really draws with, not on a design face the
// machine lacks, and its colour reaches the board at the next start.
TEST_F(TheSettingsWindow, FontDialogOpensOnTheFaceInUseAndCarriesTheColour) {
    BoardFontDialog dialog(form1.boardFont, form1.boardFontColour, Qt::darkBlue);
    const QString inUse = QFontInfo(form1.boardFont).family();
    EXPECT_EQ(dialog.selectedFont().family(), inUse);
    EXPECT_TRUE(QFontDatabase::families().contains(dialog.selectedFont().family()));
    // OK without a change keeps the board as it was: same face, no bold, no italic.
    EXPECT_EQ(dialog.selectedFont().weight(), form1.boardFont.weight());
    EXPECT_EQ(dialog.selectedFont().italic(), form1.boardFont.italic());
    EXPECT_EQ(dialog.selectedFont().pointSize(), form1.boardFont.pointSize());
    EXPECT_EQ(dialog.selectedColour(), QColor(Qt::white));
    dialog.colourDialog = [](const QColor&) { return std::optional<QColor>(Qt::yellow); };
    dialog.chooseColour();
    EXPECT_EQ(dialog.selectedColour(), QColor(Qt::yellow));

    form1.fontDialog = [&dialog](const QFont&, const QColor&) {
        return std::optional<SettingsWindow::FontChoice>(
            SettingsWindow::FontChoice{dialog.selectedFont(), dialog.selectedColour()});
    };
    form1.chooseBoardFont();
    form1.startBoard();
    EXPECT_EQ(form2.fontColour(), QColor(Qt::yellow));
    EXPECT_EQ(QFontInfo(form2.boardFont()).family(), inUse);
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
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("0\tМ21\n101\tМ21\t00:45:10\t1\tИванов\n102\tЖ2");
    }
    form1.openDialog = [&path]() { return std::optional<QString>(path); };
    form1.chooseResultsFile();
    EXPECT_EQ(form1.results().lines(),
              QStringList{QStringLiteral("101\tМ21\t00:45:10\t1\tИванов")});
    EXPECT_EQ(form1.groupModel.count(), 1);
    EXPECT_EQ(form1.readStatus().state(), FileReadStatus::State::Changing);
    EXPECT_TRUE(form1.fileStatusMark->toolTip().contains(
        QStringLiteral("Файл меняется, оставлены прежние данные")));

    QElapsedTimer waited;
    waited.start();
    while (form1.readStatus().state() != FileReadStatus::State::Reading && waited.elapsed() < 5000)
        QTest::qWait(50);
    EXPECT_EQ(form1.readStatus().state(), FileReadStatus::State::Reading);
    EXPECT_EQ(form1.results().lines().size(), 2);
    EXPECT_EQ(form1.results().lines().value(0), QStringLiteral("102\tЖ2"));
    EXPECT_EQ(form1.groupModel.count(), 2);
}

} // namespace
