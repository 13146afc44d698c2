// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

// The board's list of rows: every item is drawn by its owner, all items are equally high, and
// the items run down one or more columns. It takes no input, since the audience only looks.
class BoardList : public QWidget {
    Q_OBJECT
public:
    using ItemPainter = std::function<void(QPainter& painter, int index, const QRect& rect)>;

    explicit BoardList(QWidget* parent = nullptr);

    void setItems(const QStringList& items);
    const QStringList& items() const { return m_items; }

    // A height of 0 or less would stack every item on one line; it is ignored.
    void setItemHeight(int height);
    int itemHeight() const { return m_itemHeight; }

    // 0 (or less): one column as wide as the list; k: k columns of a k-th of the width each.
    void setColumns(int columns);
    int columns() const { return m_columns; }

    // Painted everywhere outside the items.
    void setColour(const QColor& colour);
    QColor colour() const { return m_colour; }

    // The painter covers the whole of the item's rectangle: the list's colour is not laid
    // beneath it first.
    void setItemPainter(ItemPainter painter);
    // Called at the start and the end of every paint of the items: what the items of one paint
    // share is made once for them.
    void setPaintBracket(std::function<void()> begins, std::function<void()> ends);

    // Where item `index` lies now; nothing for an index outside the items or a place beyond
    // the reach of widget coordinates.
    std::optional<QRect> itemRect(int index) const;
    // The items from 0 up to this count are (at least partly) on the list; no later one is.
    int visibleCount() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int columnWidth() const;
    int itemsPerColumn() const;

    QStringList m_items;
    int m_itemHeight = 16;
    int m_columns = 0;
    QColor m_colour;
    ItemPainter m_painter;
    std::function<void()> m_paintBegins;
    std::function<void()> m_paintEnds;
};
