// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoardProgram.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <iostream>

QSize OuterSizeOf(SettingsState state) {
    switch (state) {
    case SettingsState::Start:
        return {535, 73};
    case SettingsState::Full:
        return {550, 480};
    case SettingsState::Compact:
        return {150, 73};
    }
    return {};
}

const char* NameOf(SettingsState state) {
    switch (state) {
    case SettingsState::Start:
        return "start";
    case SettingsState::Full:
        return "full";
    case SettingsState::Compact:
        return "compact";
    }
    return "?";
}

int BoardGeometry::rowsPerColumn() const {
    return std::max((place.height() - slot()) / std::max(slot(), 1), 1);
}

QRect BoardGeometry::header() const {
    return QRect(place.left(), place.top() + margin(), place.width(), slot() - 2 * margin());
}

QRect BoardGeometry::item(int index) const {
    const int column = index / rowsPerColumn();
    const int row = index % rowsPerColumn();
    return QRect(place.left() + column * columnWidth(), place.top() + slot() + row * slot(),
                 columnWidth(), slot());
}

QRect BoardGeometry::inner(int index) const {
    const int m = margin();
    return item(index).adjusted(2 * m, m, -2 * m, -m);
}

QPoint BoardGeometry::gapLeftOf(int index) const {
    return {item(index).left() + (2 * margin() - 1) / 2, item(index).center().y()};
}

QString GroupLine(const QString& group) {
    return QStringLiteral("0\t") + group;
}

QString ResultLine(int key, const QString& group, const QString& orderKey, const QString& name,
                   const QString& club, const QString& time) {
    return QStringList{QString::number(key), group, orderKey, QStringLiteral("1"), name, club, time}
        .join(u'\t');
}

QStringList SomeResults(int count, int firstKey) {
    static const QStringList names{
        QStringLiteral("Смирнов Алексей"), QStringLiteral("Кузнецова Анна"),
        QStringLiteral("Волков Дмитрий"),  QStringLiteral("Орлова Вероника"),
        QStringLiteral("Попов Игорь"),     QStringLiteral("Морозова Екатерина"),
        QStringLiteral("Соколов Тимофей"), QStringLiteral("Павлова Ольга")};
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        const int key = firstKey + i;
        const QString group = key % 2 ? QStringLiteral("М21") : QStringLiteral("Ж21");
        const int seconds = 200 + 7 * (key % 40);
        const QString time =
            QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
        lines.append(ResultLine(key, group, QStringLiteral("00:0") + time,
                                names.at(key % names.size()), QStringLiteral("Метелица"), time));
    }
    return lines;
}

const QString BoardProgram::FirstCaption = QStringLiteral("Zarvik results board [251012]");
const QString BoardProgram::CurrentFinishCaption = QStringLiteral("Текущий финиш");
const QColor BoardProgram::Header(255, 0, 0);
const QColor BoardProgram::Row(0, 0, 64);

QList<PixelExpectation> BoardProgram::seeThroughPicture(const BoardGeometry& board, int rowsShown) {
    const QColor& header = Header;
    const QColor& row = Row;
    const QColor& desktop = Desktop;
    QList<PixelExpectation> picture{
        {QStringLiteral("the strip above the header"), board.stripAboveHeader(), desktop},
        {QStringLiteral("the header"), board.inHeader(), header},
    };
    const int places = board.rowsPerColumn();
    for (int i = 0; i < places; ++i) {
        const QString n = QString::number(i + 1);
        if (i < rowsShown) {
            picture.append({QStringLiteral("row ") + n, board.inRow(i), row});
            picture.append(
                {QStringLiteral("the gap left of row ") + n, board.gapLeftOf(i), desktop});
            picture.append(
                {QStringLiteral("the strip below row ") + n, board.stripBelow(i), desktop});
        } else {
            picture.append(
                {QStringLiteral("the empty place of row ") + n, board.inRow(i), desktop});
            picture.append({QStringLiteral("the middle of the empty place of row ") + n,
                            board.item(i).center(), desktop});
        }
    }
    for (int column = 1; column < board.columns; ++column)
        picture.append({QStringLiteral("the empty column ") + QString::number(column + 1),
                        board.item(column * places).center(), desktop});
    return picture;
}

void BoardProgram::writeResults(const QString& path, const QStringList& lines) const {
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write((lines.join(u'\n') + u'\n').toUtf8());
    ASSERT_TRUE(file.commit());
}

void BoardProgram::appendResults(const QString& path, const QStringList& lines) const {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    const QByteArray bytes = (lines.join(u'\n') + u'\n').toUtf8();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void BoardProgram::startWith(const QStringList& arguments) {
    ASSERT_NO_FATAL_FAILURE(startProgram(arguments));
    // Under Wine the first program on a new server has once ended at once with exit code 1,
    // before any window, on a CI machine and never here. One more start tells such a hiccup of
    // Wine's start from a fault of the program, which ends the second start too; the first
    // one's log is printed either way.
    if (TestsTheWindowsProgram() &&
        waitUntil([this] { return programEnded() || !windowsNamed(FirstCaption).isEmpty(); },
                  4 * WaitMs) &&
        programEnded()) {
        std::cout << "The Windows program ended before it showed a window: started once more\n";
        printProgramLog();
        ASSERT_NO_FATAL_FAILURE(startProgram(arguments));
    }
    ASSERT_NO_FATAL_FAILURE(findSettingsWindow());
}

void BoardProgram::findSettingsWindow() {
    // The Windows program's first start brings up Wine's own services on the display first.
    const bool shown = waitUntil(
        [this] {
            const QList<WindowId> found = windowsNamed(FirstCaption);
            if (found.isEmpty() || !frameExtents(found.first()))
                return false;
            settings = found.first();
            return true;
        },
        TestsTheWindowsProgram() ? 4 * WaitMs : WaitMs);
    ASSERT_TRUE(shown) << "no framed window named \"" << FirstCaption.toStdString() << '"';
}

void BoardProgram::awaitSettings(SettingsState state) {
    // Wine draws the thin border of a window the user may not resize inside the X window: the
    // Windows program's window is that border wider and taller on each side.
    const QSize expected =
        OuterSizeOf(state) + (TestsTheWindowsProgram() ? QSize(4, 0) : QSize(0, 0));
    waitUntil([&] { return settingsOuterSize() == expected; });
    ASSERT_EQ(settingsOuterSize(), expected)
        << "the settings window does not become " << NameOf(state);
}

QRect BoardProgram::settingsClient() const {
    return clientRect(settings).value_or(QRect());
}

QRect BoardProgram::settingsFrame() const {
    const QRect client = settingsClient();
    const FrameExtents frame = frameExtents(settings).value_or(FrameExtents{});
    return client.adjusted(-frame.left, -frame.top, frame.right, frame.bottom);
}

void BoardProgram::clickStripButton() {
    const QRect client = settingsClient();
    ASSERT_FALSE(client.isEmpty()) << "the settings window is gone";
    click(settings, QPoint(client.width() - Designed::ButtonWidth / 2, Designed::StripHeight / 2));
}

void BoardProgram::typeIntoEdit(const QRect& edit, const QString& text) {
    click(settings, edit.center());
    pressKeys(QStringLiteral("ctrl+a"));
    typeText(text);
}

QString BoardProgram::readEdit(const QRect& edit) {
    click(settings, edit.center());
    return readFocusedEdit();
}

void BoardProgram::setEdit(const QRect& edit, const QString& text) {
    typeIntoEdit(edit, text);
    ASSERT_EQ(readEdit(edit), text)
        << "the edit at " << ::testing::PrintToString(edit) << " does not take the text";
}

void BoardProgram::startBoard() {
    ASSERT_NO_FATAL_FAILURE(awaitSettings(SettingsState::Full));
    clickStripButton();
    ASSERT_NO_FATAL_FAILURE(awaitSettings(SettingsState::Compact));
}

std::optional<WindowId> BoardProgram::windowCovering(const QRect& place) const {
    for (const WindowId window : programWindows()) {
        if (window != settings && clientRect(window) == place)
            return window;
    }
    return std::nullopt;
}

void BoardProgram::expectPixels(const QImage& shot, const QList<PixelExpectation>& expectations,
                                const QString& label) {
    const QRect covered = settingsFrame();
    bool allShown = true;
    for (const PixelExpectation& e : expectations) {
        if (covered.contains(e.at)) {
            ADD_FAILURE() << e.what.toStdString() << " at " << ::testing::PrintToString(e.at)
                          << " lies under the settings window " << ::testing::PrintToString(covered)
                          << "; the test must judge the board elsewhere";
            allShown = false;
            continue;
        }
        const QColor shown = colourAt(shot, e.at);
        EXPECT_EQ(shown, e.colour)
            << e.what.toStdString() << " at " << ::testing::PrintToString(e.at);
        allShown = allShown && shown == e.colour;
    }
    if (!allShown)
        keepForReport(shot, label);
}
