// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "board/logic/BoardView.h"
#include "board/logic/RecentTexts.h"
#include "board/logic/RowLayout.h"
#include "board/logic/RowLayoutCache.h"
#include "board/ui/TextInk.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QLabel>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QWidget>

#include <functional>
#include <optional>

class BoardList;
class QWindow;

// The board window the audience sees: a borderless window with a coloured header band
// (headerBand, its caption at the left and countLabel at its right end) over the list of board rows
// (rowList). It holds no logic beyond choosing its colours when shown; the cycle puts a BoardView
// into it and the settings window sizes the header and sets the font.
class BoardWindow : public QWidget {
    Q_OBJECT
public:
    explicit BoardWindow(QWidget* parent = nullptr);
    ~BoardWindow() override;

    QLabel* headerBand = nullptr;
    QLabel* countLabel = nullptr;
    BoardList* rowList = nullptr;

    // What the settings window supplies, read afresh at every paint and every show.
    struct Sources {
        std::function<QColor()> rowColour; // row background
        std::function<bool()> transparent; // the transparency box ticked
    };
    void setSources(Sources sources);

    // Header band: its height and the blank strips above and below it.
    void setPanelHeight(int height);
    void setPanelMargins(int top, int bottom);
    int panelMarginTop() const;
    int panelMarginBottom() const;
    void setHeaderColour(const QColor& colour);
    QColor headerColour() const;
    // The header and row font (the header shows it; the rows are drawn in it).
    void setBoardFont(const QFont& font);
    // The font together with the colour of its text (setFontColour).
    void setBoardFont(const QFont& font, const QColor& colour);
    QFont boardFont() const;

    // What the board shows: captions, items, item height, columns.
    void showView(const BoardView& view);
    // Read back from the controls that show it, so there is no second copy to keep in step.
    BoardView view() const;

    // The window's colour and the list's colour (the see-through key or black).
    QColor windowColour() const;
    QColor listColour() const;
    // The machine's button-face colour, painted see-through when transparency is on.
    static QColor keyColour();

    // Replaces the row font's measuring (tests give every UTF-16 unit 10 px).
    void setMeasurerOverride(TextMeasurer measurer);
    // The drawing of item `index` at its present place in the list.
    QList<DrawOp> itemOps(int index) const;
    struct ShownItem {
        QRect rect; // in list coordinates
        QList<DrawOp> ops;
    };
    // Every shown item's place and drawing, for showing the board elsewhere (the web view,
    // publishing) at each change. A row that only moved since the last call is moved rather
    // than laid out again.
    QList<ShownItem> shownItems() const;
    // Draws item `index` into `rect` (the list calls this for every visible item).
    void drawRow(QPainter& painter, int index, const QRect& rect);

    // Runs each time the window becomes visible: chooses the key colour or black.
    void chooseColours();
    // Puts the board at `place` and holds it there: the window manager is told the size is
    // fixed, and a move by the window manager (an Alt-drag, say) is undone, since every tick
    // lays the rows out for this place.
    void placeAt(const QRect& place);

    // Set by the operator's first start. Before it the window holds only its first captions,
    // which a browser must not show as if they were the race's.
    void markStarted();
    bool isStarted() const;

    // The colour of the header's and the rows' text (headerBand's WindowText).
    void setFontColour(const QColor& colour);
    QColor fontColour() const;

    // Cuts the key-coloured parts out of the window. The window runs it by itself before each
    // repaint, at each show and resize, so the shape always matches what is about to be painted;
    // tests call it directly.
    void refreshSeeThrough();

Q_SIGNALS:
    // What the board shows has changed: captions, rows, look or size.
    void contentChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TextMeasurer rowMeasurer() const;
    RowLayoutInput layoutInput(int index, const QRect& rect) const;
    QList<DrawOp> opsFor(int index, const QRect& rect) const;
    // The part of the window that stands on the screen: everything not painted in the key
    // colour, worked out from what the header and the rows draw.
    QRegion opaqueRegion() const;
    QRegion opaqueHeader() const;
    QRegion opaqueItem(int index, const QRect& rect) const;
    void layOut();
    void layOutLabel();
    void setColours(const QColor& colour);
    void followContent();

    Sources m_sources;
    TextMeasurer m_measurerOverride;
    // What the rows of the paint under way share, made at its start; none between paints, when
    // each drawing reads the grid and the font afresh.
    mutable std::optional<RowLayoutContext> m_paintLayout;
    // Widths of texts in the row font, kept from paint to paint: the rows after a tick show
    // mostly the texts of the rows before it. Forgotten when the font changes, and once the
    // board no longer shows them.
    mutable RecentTexts<int> m_textWidths;
    mutable QFont m_textWidthsFont;
    TextInk m_textInk;
    // The layouts shownItems() gave last, and how many measurers tests have put in, which
    // names the measurer those layouts were made with.
    mutable RowLayoutCache m_shownLayouts;
    int m_measurerOverrides = 0;
    int m_panelHeight = 73;
    int m_marginTop = 0;
    int m_marginBottom = 0;
    QWindow* m_watchedWindow = nullptr;
    // The colour the window system cuts out of this window itself, while it does.
    std::optional<quint32> m_windowKey;
    std::optional<QRect> m_place;
    bool m_started = false;
    // The shown rows are the current finish's (BoardView::currentFinish).
    bool m_currentFinishRows = false;
    // How the shown rows' fields show (BoardView::looks).
    std::vector<FieldLook> m_looks;
};
