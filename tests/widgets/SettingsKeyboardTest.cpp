// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/ui/BoardWindow.h"
#include "settings/ui/KeyboardAccess.h"
#include "settings/ui/SettingsWindow.h"
#include "support/TestFiles.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include <gtest/gtest.h>

namespace {

// The settings window opened on a small results file and shown, so that it is full and has
// the keyboard.
class KeyboardOnly : public ::testing::Test {
protected:
    void SetUp() override {
        settings.setBoard(&board);
        const QString path = dir.filePath(QStringLiteral("event.vkd"));
        ASSERT_TRUE(
            WriteFile(path, "0\tМ21\n0\tЖ21\n101\tМ21\t00:45:10\t1\tИванов Иван\tКлуб\t45:10\n"));
        ASSERT_TRUE(settings.openResultsFile(path));
        settings.show();
        settings.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));
    }

    static QWidget* focused() { return QApplication::focusWidget(); }
    static QString focusedName() { return focused() ? focused()->objectName() : QString(); }

    // The object names of the controls that Tab (or Shift+Tab) visits, from the first button
    // of the file strip until the focus comes back to it.
    QStringList tabRound(Qt::Key key) {
        settings.startButton->setFocus(Qt::TabFocusReason);
        QStringList visited;
        for (int i = 0; i < 60; ++i) {
            visited.append(focusedName());
            QTest::keyClick(focused(), key);
            if (focused() == settings.startButton)
                break;
        }
        return visited;
    }

    QTemporaryDir dir;
    SettingsWindow settings;
    BoardWindow board;
};

// Left to right, then down, panel by panel, as an operator reads the window.
const QStringList ReadingOrder = {
    QStringLiteral("OkBtn"),   QStringLiteral("FRb"),          QStringLiteral("GroupList"),
    QStringLiteral("EdL"),     QStringLiteral("EdR"),          QStringLiteral("EdT"),
    QStringLiteral("EdB"),     QStringLiteral("MonCB"),        QStringLiteral("TimInt"),
    QStringLiteral("NoS"),     QStringLiteral("SD"),           QStringLiteral("NmCol"),
    QStringLiteral("FSG"),     QStringLiteral("Col1CB"),       QStringLiteral("Col2Edt"),
    QStringLiteral("Col3CB"),  QStringLiteral("SpeedButton1"), QStringLiteral("Col4CB"),
    QStringLiteral("FontBtn"), QStringLiteral("BgBtn"),        QStringLiteral("HeadBgBtn"),
    QStringLiteral("TrCB")};

TEST_F(KeyboardOnly, TabVisitsTheControlsInReadingOrderAndShiftTabBackwards) {
    EXPECT_EQ(tabRound(Qt::Key_Tab), ReadingOrder);

    QStringList backwards = ReadingOrder;
    std::reverse(backwards.begin() + 1, backwards.end());
    EXPECT_EQ(tabRound(Qt::Key_Backtab), backwards);
}

// The mode buttons are one stop, at the ticked one, whichever way it came to be ticked; the
// arrows move the tick and the focus among them.
TEST_F(KeyboardOnly, ModeButtonsAreOneStopAtTheTickedOneAndArrowsMoveBetweenThem) {
    settings.allGroupsButton->setChecked(true);
    QStringList expected = ReadingOrder;
    expected[1] = QStringLiteral("AllRb");
    EXPECT_EQ(tabRound(Qt::Key_Tab), expected);

    settings.allGroupsButton->setFocus(Qt::TabFocusReason);
    QTest::keyClick(focused(), Qt::Key_Down);
    EXPECT_EQ(focusedName(), QStringLiteral("MRb"));
    EXPECT_TRUE(settings.menGroupsButton->isChecked());
    EXPECT_EQ(settings.groupMode(), GroupMode::M);
    expected[1] = QStringLiteral("MRb");
    EXPECT_EQ(tabRound(Qt::Key_Tab), expected);
}

// The grid is one stop: Tab leaves it for the editors beside it, and the arrows move its
// current row, which loads the editors.
TEST_F(KeyboardOnly, GridIsOneStopAndArrowsMoveItsRowIntoTheEditors) {
    settings.session.gridModel.setCell(2, 2, QStringLiteral("7"));
    settings.columnsEdit->setFocus(Qt::TabFocusReason);
    QTest::keyClick(focused(), Qt::Key_Tab);
    ASSERT_EQ(focused(), settings.fieldGrid);
    ASSERT_EQ(settings.currentGridRow(), 1);

    QTest::keyClick(focused(), Qt::Key_Down);
    EXPECT_EQ(settings.currentGridRow(), 2);
    EXPECT_EQ(settings.fieldWidthEdit->text(), QStringLiteral("7"));

    QTest::keyClick(focused(), Qt::Key_Tab);
    EXPECT_EQ(focused(), settings.showBox);
    EXPECT_EQ(settings.currentGridRow(), 2);
}

// What a screen reader speaks as a control's name: its accessible name, except for an
// editable box, whose name on Linux is its text; the reader names it by the label it is
// labelled by, where it has one.
QString SpokenName(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    if (!accessible)
        return QString();
    if (qobject_cast<QComboBox*>(widget))
        for (const auto& [label, relation] : accessible->relations(QAccessible::Label))
            if (qobject_cast<QLabel*>(label->object()))
                return label->text(QAccessible::Name);
    return accessible->text(QAccessible::Name);
}

// What a screen reader says for each control: the icon buttons by what they do, as their tool
// tips say; every other control by its visible text or the label beside it.
TEST_F(KeyboardOnly, EveryControlHasTheNameAScreenReaderSpeaks) {
    const std::pair<const char*, const char*> names[] = {
        {"OkBtn", "Старт"},
        {"SetBtn", "Настройка"},
        {"OpenBtn", "Открыть"},
        {"AddressBtn", "Адрес результатов"},
        {"SpeedButton1", "Применить"},
        {"FRb", "Текущий финиш"},
        {"AllRb", "Все группы"},
        {"MRb", "М..."},
        {"WRb", "Ж..."},
        {"ListRB", "Выделенные"},
        {"GroupList", "Группы"},
        {"EdL", "Угол: слева"},
        {"EdT", "Угол: сверху"},
        {"EdR", "Ширина"},
        {"EdB", "Высота"},
        // No label stands by it: spoken by the monitor it names.
        {"MonCB", "Монитор 1"},
        {"TimInt", "Опрос (сек)"},
        {"NoS", "Строк"},
        {"SD", "Листать до"},
        {"NmCol", "Колонок"},
        {"FSG", "Поля"},
        {"Col1CB", "Показ"},
        {"Col2Edt", "Ширина"},
        {"Col3CB", "Выравнивание"},
        {"Col4CB", "Перенос по словам"},
        {"FontBtn", "Шрифт"},
        {"BgBtn", "Фон"},
        {"HeadBgBtn", "Фон заголовка"},
        {"TrCB", "Прозрачность"},
    };
    QStringList named;
    for (const auto& [object, name] : names) {
        SCOPED_TRACE(object);
        auto* widget = settings.findChild<QWidget*>(QString::fromLatin1(object));
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(SpokenName(widget), QString::fromUtf8(name));
        named.append(widget->objectName());
    }
    // Nothing that takes the focus is left out of the table above.
    for (QWidget* widget : settings.findChildren<QWidget*>()) {
        if (widget->focusPolicy() == Qt::NoFocus || widget->focusProxy() ||
            widget->window() != &settings)
            continue;
        EXPECT_TRUE(named.contains(widget->objectName()))
            << "unnamed control " << widget->metaObject()->className() << " "
            << widget->objectName().toStdString();
    }
}

// Enter presses a button as Space does; the file strip hands the focus on to its next step.
TEST_F(KeyboardOnly, EnterAndSpacePressTheButtons) {
    int fontDialogs = 0;
    settings.fontDialog = [&fontDialogs](const QFont&, const QColor&) {
        ++fontDialogs;
        return std::optional<SettingsWindow::FontChoice>();
    };
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(QTest::toString(key));
        const int before = fontDialogs;
        settings.fontButton->setFocus(Qt::TabFocusReason);
        QTest::keyClick(focused(), key);
        EXPECT_TRUE(QTest::qWaitFor([&] { return fontDialogs == before + 1; }, 2000));
    }

    settings.setCurrentGridRow(2);
    settings.fieldWidthEdit->setText(QStringLiteral("33"));
    settings.applyFieldButton->setFocus(Qt::TabFocusReason);
    QTest::keyClick(focused(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return settings.session.gridModel.cell(2, 2) == QLatin1String("33"); }, 2000));

    settings.startButton->setFocus(Qt::TabFocusReason);
    QTest::keyClick(focused(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settings.pollTimer->isActive(); }, 2000));
    EXPECT_EQ(focused(), settings.settingsButton);
    QTest::keyClick(focused(), Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] { return settings.settingsButton->isHidden(); }, 2000));
    EXPECT_EQ(focused(), settings.startButton);
}

// While the board runs the window is shrunk over its settings: Tab goes round what is still
// in sight and never into what the window cuts off.
TEST_F(KeyboardOnly, TabPassesOverWhatTheShrunkWindowCutsOff) {
    settings.startBoard();
    ASSERT_TRUE(settings.settingsButton->isVisible());
    ASSERT_TRUE(settings.fieldGrid->isVisible()) << "the panel is cut off, not hidden";
    settings.settingsButton->setFocus(Qt::TabFocusReason);
    QSet<QWidget*> visited;
    for (int i = 0; i < 10; ++i) {
        visited.insert(focused());
        QTest::keyClick(focused(), Qt::Key_Tab);
    }
    EXPECT_TRUE(visited.contains(settings.settingsButton));
    for (QWidget* widget : visited) {
        SCOPED_TRACE(widget->objectName().toStdString());
        EXPECT_FALSE(widget->visibleRegion().isEmpty());
    }
    EXPECT_FALSE(visited.contains(settings.fieldGrid));
}

// Every control marks its focus with a frame in the highlight colour, flat tool buttons and
// the lists included: at least as many such pixels appear around it as its width and height
// together, against the same window with the focus elsewhere.
TEST_F(KeyboardOnly, EveryStopShowsAFocusMarkInTheHighlightColour) {
    QStringList stops = ReadingOrder;
    stops.append(QStringLiteral("SetBtn"));
    // Start shown together with Settings, as the window never is: both strip buttons are seen.
    settings.settingsButton->show();
    for (const QString& name : stops) {
        SCOPED_TRACE(name.toStdString());
        auto* control = settings.findChild<QWidget*>(name);
        ASSERT_NE(control, nullptr);
        QWidget* elsewhere = control == settings.seeThroughBox
                                 ? static_cast<QWidget*>(settings.startButton)
                                 : settings.seeThroughBox;
        elsewhere->setFocus(Qt::OtherFocusReason);
        const QImage unfocused = settings.grab().toImage();
        // Not by Tab, which would select an edit's text in the highlight colour too.
        control->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(focused(), control);
        const QImage marked = settings.grab().toImage();

        const QRgb highlight =
            control->palette().color(QPalette::Active, QPalette::Highlight).rgb();
        const int m = FocusMarkStyle::MarkWidth;
        const QRect around =
            QRect(control->mapTo(&settings, QPoint(0, 0)), control->size()).adjusted(-m, -m, m, m) &
            marked.rect();
        int appeared = 0;
        for (int y = around.top(); y <= around.bottom(); ++y)
            for (int x = around.left(); x <= around.right(); ++x)
                appeared += marked.pixel(x, y) == highlight && unfocused.pixel(x, y) != highlight;
        EXPECT_GE(appeared, control->width() + control->height());
    }
}

} // namespace

namespace {

// A window with nothing open gives the keyboard to the folder button, the first step; the
// address button beside it is the next stop.
TEST(KeyboardAtStart, FolderButtonHasTheKeyboardAndTheAddressButtonFollows) {
    SettingsWindow settings;
    settings.show();
    settings.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), u"OpenBtn");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), u"AddressBtn");
}

} // namespace
