// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/logic/RowLayoutCache.h"

#include <cstdlib>
#include <limits>

namespace {

// A drawing that reached no further than this from 0, moved no further than this, stays inside
// int: nothing in it was clamped, there or at its new place.
constexpr qint64 MovableReach = qint64(1) << 29;

// A board has a handful of display fields; rows with thousands of them (a hostile file) are
// laid out as they come rather than remembered with every grid cell they read.
constexpr size_t MostCellsRead = 4096;

bool Movable(qint64 reach, qint64 dx, qint64 dy) {
    return reach <= MovableReach && std::llabs(dx) <= MovableReach &&
           std::llabs(dy) <= MovableReach;
}

QList<DrawOp> Moved(QList<DrawOp> ops, int dx, int dy) {
    for (DrawOp& op : ops) {
        op.rect.left += dx;
        op.rect.right += dx;
        op.rect.top += dy;
        op.rect.bottom += dy;
        // A fill has no text position to move.
        if (op.kind == DrawOp::Kind::Text) {
            op.x += dx;
            op.y += dy;
        }
    }
    return ops;
}

} // namespace

RowLayoutContext RowLayoutCache::begin(GridCellReader cells, TextMeasurer measure,
                                       const QString& measureKey) {
    bool same = !m_looks && m_cellsRead.size() <= MostCellsRead;
    for (auto cell = m_cellsRead.begin(); same && cell != m_cellsRead.end(); ++cell)
        same = cells(cell->first.first, cell->first.second) == cell->second;
    startReading(same, measureKey);
    m_looks.reset();
    // The context reads each cell once per reading; what it read is what the kept layouts
    // depend on.
    return RowLayoutContext(
        [this, cells = std::move(cells)](int column, int row) {
            QString text = cells(column, row);
            m_cellsRead.insert_or_assign({column, row}, text);
            return text;
        },
        std::move(measure));
}

RowLayoutContext RowLayoutCache::begin(const std::vector<FieldLook>& looks, TextMeasurer measure,
                                       const QString& measureKey) {
    startReading(m_looks == looks, measureKey);
    m_cellsRead.clear();
    m_looks = looks;
    return RowLayoutContext(looks, std::move(measure));
}

void RowLayoutCache::startReading(bool same, const QString& measureKey) {
    ++m_reading;
    if (!same || measureKey != m_measureKey) {
        m_kept.clear();
        m_cellsRead.clear();
        m_measureKey = measureKey;
    } else {
        m_kept.removeIf([this](const auto& kept) { return kept.value().reading + 1 < m_reading; });
    }
}

QList<DrawOp> RowLayoutCache::layout(const RowLayoutInput& input, RowLayoutContext& context) {
    const PixelRect& place = input.itemRect;
    const qint64 height = qint64(place.bottom) - place.top;
    // The list's bottom stops a row's lines only when it is above the row's inner bottom; below
    // that, where it is makes no difference, and a row that moves keeps its key.
    const qint64 shownBelow = qint64(input.shownBottom) - place.top;
    const Key key{input.item,
                  qint64(place.right) - place.left,
                  height,
                  shownBelow >= height - input.m ? std::numeric_limits<qint64>::max() : shownBelow,
                  input.m,
                  input.H,
                  input.currentFinish,
                  input.gapColour,
                  input.rowColour};
    const auto found = m_kept.find(key);
    if (found != m_kept.end()) {
        Kept& kept = *found;
        const qint64 dx = qint64(place.left) - kept.left;
        const qint64 dy = qint64(place.top) - kept.top;
        if (dx == 0 && dy == 0) {
            kept.reading = m_reading;
            return kept.ops;
        }
        if (Movable(kept.reach, dx, dy)) {
            kept.reading = m_reading;
            return Moved(kept.ops, int(dx), int(dy));
        }
    }
    Kept kept;
    kept.ops = LayoutBoardRow(input, context, kept.reach);
    kept.left = place.left;
    kept.top = place.top;
    kept.reading = m_reading;
    m_kept.insert(key, kept);
    return kept.ops;
}
