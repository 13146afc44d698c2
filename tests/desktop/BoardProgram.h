// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RealDesktop.h"

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

// Where the settings window's controls stand in its client area when it is full: the top
// strip, then the panel under it holding everything else at the designed places.
namespace Designed {
constexpr int StripHeight = 35;
constexpr int ButtonWidth = 45;
constexpr QPoint Panel{0, StripHeight};
constexpr QPoint GroupBox = Panel + QPoint(7, 3);
constexpr QPoint ScreenBox = GroupBox + QPoint(275, 24);
constexpr QPoint TimingBox = Panel + QPoint(23, 150);

constexpr QRect leftEdit{ScreenBox + QPoint(40, 8), QSize(37, 23)};
constexpr QRect topEdit{ScreenBox + QPoint(9, 37), QSize(33, 23)};
constexpr QRect widthEdit{ScreenBox + QPoint(180, 5), QSize(41, 23)};
constexpr QRect heightEdit{ScreenBox + QPoint(180, 34), QSize(41, 23)};
constexpr QRect monitorBox{ScreenBox + QPoint(8, 74), QSize(214, 23)};
constexpr QRect pollSecondsEdit{TimingBox + QPoint(75, 3), QSize(21, 21)};
constexpr QRect columnsEdit{TimingBox + QPoint(333, 3), QSize(28, 21)};
} // namespace Designed

// The settings window's states, told apart by the size of the window with its frame.
enum class SettingsState { Start, Full, Compact };
QSize OuterSizeOf(SettingsState state);
const char* NameOf(SettingsState state);

// The board's parts in screen coordinates, for a board of `rows` rows per column and
// `columns` columns placed at `place`: a header band of a slot's height less a twentieth of
// it above and below, then the rows, a slot each, down the first column and on into the next.
struct BoardGeometry {
    QRect place;
    int rows = 15;
    int columns = 3;

    int slot() const { return place.height() / (rows + 1); }
    int margin() const { return slot() / 20; }
    int rowsPerColumn() const;
    int columnWidth() const { return place.width() / columns; }
    QRect header() const;
    QRect item(int index) const;
    // The row-coloured part of an item: inset twice the margin at the sides, once at top and
    // bottom.
    QRect inner(int index) const;

    // Points to judge: each lies in one part only and clear of any text.
    QPoint stripAboveHeader() const { return {place.center().x(), place.top()}; }
    QPoint inHeader() const { return header().center(); }
    QPoint inRow(int index) const { return inner(index).topLeft() + QPoint(1, 1); }
    QPoint gapLeftOf(int index) const;
    QPoint stripBelow(int index) const { return {item(index).center().x(), item(index).bottom()}; }
};

// One colour expected at one point, said in words for the failure message.
struct PixelExpectation {
    QString what;
    QPoint at;
    QColor colour;
};

// A line of the results file.
QString GroupLine(const QString& group);
QString ResultLine(int key, const QString& group, const QString& orderKey, const QString& name,
                   const QString& club, const QString& time);
// `count` results in М21 and Ж21, keys from `firstKey` on.
QStringList SomeResults(int count, int firstKey = 101);

// The program on a real desktop: its settings window found by its first caption, and the
// steps a person takes with it.
class BoardProgram : public RealDesktop {
protected:
    static const QString FirstCaption;
    static const QString CurrentFinishCaption;
    static const QColor Header;
    static const QColor Row;
    static constexpr QSize Screen{1280, 720};

    // Writes the whole file at once, so the program never reads it half written.
    void writeResults(const QString& path, const QStringList& lines) const;
    // Adds lines at the end of the file in one write, as the timing software does.
    void appendResults(const QString& path, const QStringList& lines) const;

    // Starts the program and waits for its settings window.
    void startWith(const QStringList& arguments);
    // Waits for the settings window: shown, framed and still named by its first caption.
    void findSettingsWindow();
    // Waits for the settings window to take the state's size, and fails the test if it does
    // not.
    void awaitSettings(SettingsState state);
    std::optional<QSize> settingsOuterSize() const { return outerSize(settings); }
    QRect settingsClient() const;
    // The settings window's client area with the frame around it, in screen coordinates.
    QRect settingsFrame() const;

    // The rightmost button of the top strip: open, start or settings by the state.
    void clickStripButton();
    void typeIntoEdit(const QRect& edit, const QString& text);
    QString readEdit(const QRect& edit);
    // Types into the edit and makes sure it took the text, as a setting the test relies on.
    void setEdit(const QRect& edit, const QString& text);
    // Presses the check mark on the full settings window and waits for the compact one.
    void startBoard();

    // The program's window that covers exactly `place`, if one is shown.
    std::optional<WindowId> windowCovering(const QRect& place) const;

    // What a see-through board showing `rowsShown` rows in its first column looks like: header
    // and rows in their colours, the desktop in the strip above the header, beside and
    // between the rows and in every empty place of the list.
    static QList<PixelExpectation> seeThroughPicture(const BoardGeometry& board, int rowsShown);
    // Checks every expectation on `shot`; a point the settings window covers is a fault of
    // the test's layout, reported as such. A failing shot is kept under `label`.
    void expectPixels(const QImage& shot, const QList<PixelExpectation>& expectations,
                      const QString& label);

    WindowId settings = 0;
};
