// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/ui/BoardList.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <limits>

BoardList::BoardList(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LB"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Every pixel is painted below, so Qt need not clear the area first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BoardList::setItems(const QStringList& items) {
    m_items = items;
    update();
}

void BoardList::setItemHeight(int height) {
    if (height <= 0 || height == m_itemHeight)
        return;
    m_itemHeight = height;
    update();
}

void BoardList::setColumns(int columns) {
    if (columns == m_columns)
        return;
    m_columns = columns;
    update();
}

void BoardList::setColour(const QColor& colour) {
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

void BoardList::setItemPainter(ItemPainter painter) {
    m_painter = std::move(painter);
    update();
}

void BoardList::setPaintBracket(std::function<void()> begins, std::function<void()> ends) {
    m_paintBegins = std::move(begins);
    m_paintEnds = std::move(ends);
}

int BoardList::columnWidth() const {
    if (m_columns <= 0)
        return std::max(width(), 1);
    return std::max(width() / m_columns, 1);
}

int BoardList::itemsPerColumn() const {
    // One column holds only whole items, but never none, or no item would ever show.
    if (m_columns <= 0)
        return std::numeric_limits<int>::max();
    return std::max(height() / m_itemHeight, 1);
}

std::optional<QRect> BoardList::itemRect(int index) const {
    if (index < 0 || index >= m_items.size())
        return std::nullopt;
    const qint64 perColumn = itemsPerColumn();
    const qint64 left = index / perColumn * qint64(columnWidth());
    const qint64 top = index % perColumn * qint64(m_itemHeight);
    constexpr qint64 reach = std::numeric_limits<int>::max();
    if (left + columnWidth() > reach || top + m_itemHeight > reach)
        return std::nullopt;
    return QRect(int(left), int(top), columnWidth(), m_itemHeight);
}

int BoardList::visibleCount() const {
    if (width() <= 0 || height() <= 0)
        return 0;
    qint64 capacity = 0;
    if (m_columns <= 0) {
        capacity = (qint64(height()) + m_itemHeight - 1) / m_itemHeight;
    } else {
        const qint64 shownColumns = (qint64(width()) + columnWidth() - 1) / columnWidth();
        capacity = shownColumns * itemsPerColumn();
    }
    return int(std::min<qint64>(capacity, m_items.size()));
}

void BoardList::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const int count = m_painter ? visibleCount() : 0;
    // The owner paints the whole of each item's rectangle, so the list's colour goes only where
    // no item lies: laid under the items too, it would fill most of a large board twice.
    QRegion background(rect());
    for (int index = 0; index < count; ++index)
        if (const std::optional<QRect> place = itemRect(index))
            background -= *place;
    for (const QRect& part : background)
        painter.fillRect(part, m_colour);
    if (!m_painter)
        return;
    if (m_paintBegins)
        m_paintBegins();
    for (int index = 0; index < count; ++index) {
        const std::optional<QRect> place = itemRect(index);
        if (!place || !event->rect().intersects(*place))
            continue;
        // The owner may change the painter's state; each item starts from the same one.
        painter.save();
        m_painter(painter, index, *place);
        painter.restore();
    }
    if (m_paintEnds)
        m_paintEnds();
}
