// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/ui/BoardWindow.h"

#include "board/ui/BoardFont.h"
#include "board/ui/BoardList.h"
#include "board/ui/DrawOpsPainter.h"
#include "board/ui/OpaqueRegion.h"
#include "platform/WindowColourKey.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMoveEvent>
#include <QPainter>
#include <QPalette>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace {

// The margins inside which countLabel sits at the header's right end.
constexpr int kLabelMargin = 3;
// The row background until the settings window says otherwise: red 0, green 0, blue 64.
constexpr quint32 kDefaultRowColour = 0x000040;

quint32 Rgb(const QColor& colour) {
    return colour.rgb() & 0xFFFFFFu;
}

void SetRole(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

} // namespace

BoardWindow::BoardWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
    setObjectName(QStringLiteral("Form2"));
    // The name the window switcher and the taskbar list it under.
    setWindowTitle(QStringLiteral("Zarvik results board — табло"));
    // The audience only looks at the board: it never takes the keyboard from the settings
    // window, so a window manager neither activates it nor lifts it above the settings.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // A Wayland compositor honours no window shape; there the cut-out parts must be painted
    // with alpha 0 instead, which the mask does by keeping them from being painted at all.
    if (QGuiApplication::platformName().startsWith(QStringLiteral("wayland")))
        setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(true);

    headerBand = new QLabel(QStringLiteral("Финиш"), this);
    headerBand->setObjectName(QStringLiteral("Panel1"));
    headerBand->setTextFormat(Qt::PlainText);
    headerBand->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    headerBand->setAutoFillBackground(true);
    headerBand->setFont(DefaultBoardFont());
    SetRole(headerBand, QPalette::Window, Qt::red);
    SetRole(headerBand, QPalette::WindowText, Qt::white);

    // countLabel takes headerBand's font and colours by inheritance, so it never needs its own.
    countLabel = new QLabel(QStringLiteral("0"), headerBand);
    countLabel->setObjectName(QStringLiteral("Label1"));
    countLabel->setTextFormat(Qt::PlainText);
    countLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    countLabel->setAutoFillBackground(true);

    rowList = new BoardList(this);
    rowList->setItemPainter(
        [this](QPainter& painter, int index, const QRect& rect) { drawRow(painter, index, rect); });
    rowList->setPaintBracket([this] { m_paintLayout.emplace(m_looks, rowMeasurer()); },
                             [this] { m_paintLayout.reset(); });

    setColours(keyColour());
    headerBand->installEventFilter(this);
    countLabel->installEventFilter(this);
    resize(640, 480);
    layOut();
}

BoardWindow::~BoardWindow() = default;

void BoardWindow::setSources(Sources sources) {
    m_sources = std::move(sources);
    rowList->update();
}

void BoardWindow::setPanelHeight(int height) {
    m_panelHeight = std::clamp(height, 0, QWIDGETSIZE_MAX);
    layOut();
}

void BoardWindow::setPanelMargins(int top, int bottom) {
    m_marginTop = std::clamp(top, 0, QWIDGETSIZE_MAX);
    m_marginBottom = std::clamp(bottom, 0, QWIDGETSIZE_MAX);
    layOut();
}

int BoardWindow::panelMarginTop() const {
    return m_marginTop;
}

int BoardWindow::panelMarginBottom() const {
    return m_marginBottom;
}

void BoardWindow::setHeaderColour(const QColor& colour) {
    SetRole(headerBand, QPalette::Window, colour);
    followContent();
}

QColor BoardWindow::headerColour() const {
    return headerBand->palette().color(QPalette::Window);
}

void BoardWindow::setFontColour(const QColor& colour) {
    SetRole(headerBand, QPalette::WindowText, colour);
    rowList->update();
    followContent();
}

QColor BoardWindow::fontColour() const {
    return headerBand->palette().color(QPalette::WindowText);
}

void BoardWindow::setBoardFont(const QFont& font) {
    headerBand->setFont(font);
    layOutLabel();
    rowList->update();
    followContent();
}

void BoardWindow::setBoardFont(const QFont& font, const QColor& colour) {
    setFontColour(colour);
    setBoardFont(font);
}

QFont BoardWindow::boardFont() const {
    return headerBand->font();
}

void BoardWindow::showView(const BoardView& view) {
    // A view that changes only how the rows look (the grid edited between two ticks) keeps the
    // rows, their captions and the round of the text caches: the rows are drawn again.
    BoardView sameRows = this->view();
    sameRows.currentFinish = view.currentFinish;
    sameRows.looks = view.looks;
    if (sameRows == view) {
        if (view.currentFinish != m_currentFinishRows || view.looks != m_looks) {
            m_currentFinishRows = view.currentFinish;
            m_looks = view.looks;
            rowList->update();
            followContent();
        }
        return;
    }
    // Each view starts a round of the text caches: what the view before last showed, and this
    // one does not, is let go.
    m_textWidths.nextRound();
    m_textInk.nextRound();
    // The caption is a group's name from the file: cut to what the band can show, so that a
    // name of megabytes is not shaped each time the band is painted. The next step sets it
    // afresh, for the band as wide as it is then.
    headerBand->setText(
        VisiblePart(view.header, headerBand->width(), RowLayoutContext::Alignment::Left));
    countLabel->setText(view.count);
    rowList->setItems(view.items);
    rowList->setItemHeight(view.itemHeight);
    rowList->setColumns(view.columns);
    if (view.currentFinish != m_currentFinishRows || view.looks != m_looks) {
        m_currentFinishRows = view.currentFinish;
        m_looks = view.looks;
        rowList->update();
    }
    layOutLabel();
    followContent();
}

BoardView BoardWindow::view() const {
    BoardView view;
    view.header = headerBand->text();
    view.count = countLabel->text();
    view.items = rowList->items();
    view.itemHeight = rowList->itemHeight();
    view.columns = rowList->columns();
    view.currentFinish = m_currentFinishRows;
    view.looks = m_looks;
    return view;
}

QColor BoardWindow::windowColour() const {
    return palette().color(QPalette::Window);
}

QColor BoardWindow::listColour() const {
    return rowList->colour();
}

QColor BoardWindow::keyColour() {
    return QApplication::palette().color(QPalette::Button);
}

void BoardWindow::setMeasurerOverride(TextMeasurer measurer) {
    m_measurerOverride = std::move(measurer);
    ++m_measurerOverrides;
    rowList->update();
}

RowLayoutInput BoardWindow::layoutInput(int index, const QRect& rect) const {
    RowLayoutInput input;
    input.item = rowList->items().value(index);
    input.itemRect = {rect.left(), rect.top(), rect.left() + rect.width(),
                      rect.top() + rect.height()};
    input.m = m_marginTop;
    input.H = headerBand->height();
    input.shownBottom = rowList->height();
    input.currentFinish = m_currentFinishRows;
    input.gapColour = Rgb(listColour());
    input.rowColour = m_sources.rowColour ? Rgb(m_sources.rowColour()) : kDefaultRowColour;
    return input;
}

TextMeasurer BoardWindow::rowMeasurer() const {
    if (m_measurerOverride)
        return m_measurerOverride;
    const QFont font = boardFont();
    if (font != m_textWidthsFont) {
        m_textWidths.clear();
        m_textWidthsFont = font;
    }
    return [this, measure = FontMeasurer(font)](QStringView text) {
        const QString key = text.toString();
        if (const std::optional<int> found = m_textWidths.find(key))
            return *found;
        const int width = measure(text);
        m_textWidths.insert(key, width);
        return width;
    };
}

QList<DrawOp> BoardWindow::opsFor(int index, const QRect& rect) const {
    if (m_paintLayout)
        return LayoutBoardRow(layoutInput(index, rect), *m_paintLayout);
    RowLayoutContext context(m_looks, rowMeasurer());
    return LayoutBoardRow(layoutInput(index, rect), context);
}

QList<DrawOp> BoardWindow::itemOps(int index) const {
    const std::optional<QRect> rect = rowList->itemRect(index);
    if (!rect)
        return {};
    return opsFor(index, *rect);
}

QList<BoardWindow::ShownItem> BoardWindow::shownItems() const {
    const QString measureKey = m_measurerOverride
                                   ? QStringLiteral("override %1").arg(m_measurerOverrides)
                                   : boardFont().key();
    RowLayoutContext context = m_shownLayouts.begin(m_looks, rowMeasurer(), measureKey);
    const int shown = rowList->visibleCount();
    QList<ShownItem> items;
    items.reserve(shown);
    for (int index = 0; index < shown; ++index) {
        const std::optional<QRect> rect = rowList->itemRect(index);
        if (rect)
            items.append({*rect, m_shownLayouts.layout(layoutInput(index, *rect), context)});
    }
    return items;
}

void BoardWindow::drawRow(QPainter& painter, int index, const QRect& rect) {
    DrawOpsPainter(painter, boardFont(), fontColour(), &m_textInk).paint(opsFor(index, rect));
}

void BoardWindow::chooseColours() {
    const bool transparent = m_sources.transparent && m_sources.transparent();
    setColours(transparent ? keyColour() : QColor(Qt::black));
}

void BoardWindow::setColours(const QColor& colour) {
    SetRole(this, QPalette::Window, colour);
    rowList->setColour(colour);
    followContent();
}

void BoardWindow::followContent() {
    // The shape follows every change at once, not at the next update request: while the
    // window waits for the window system to show it, the toolkit paints what changed on the
    // first expose without any update request, and a shape left behind then would hide rows
    // until the next change.
    if (isVisible())
        refreshSeeThrough();
    Q_EMIT contentChanged();
}

void BoardWindow::layOut() {
    const qint64 listTop = qint64(m_marginTop) + m_panelHeight + m_marginBottom;
    headerBand->setGeometry(0, m_marginTop, width(), m_panelHeight);
    const int top = int(std::min<qint64>(listTop, height()));
    rowList->setGeometry(0, top, width(), height() - top);
    layOutLabel();
    followContent();
}

void BoardWindow::layOutLabel() {
    const int labelWidth = countLabel->sizeHint().width();
    countLabel->setGeometry(headerBand->width() - kLabelMargin - labelWidth, kLabelMargin,
                            labelWidth, std::max(headerBand->height() - 2 * kLabelMargin, 0));
}

void BoardWindow::showEvent(QShowEvent* event) {
    if (QWindow* window = windowHandle(); window && window != m_watchedWindow) {
        window->installEventFilter(this);
        m_watchedWindow = window;
    }
    layOut();
    chooseColours();
    // What changed while hidden is painted at once on showing, inside the mask.
    refreshSeeThrough();
    QWidget::showEvent(event);
}

void BoardWindow::markStarted() {
    if (m_started)
        return;
    m_started = true;
    Q_EMIT contentChanged();
}

bool BoardWindow::isStarted() const {
    return m_started;
}

void BoardWindow::placeAt(const QRect& place) {
    m_place = place;
    // Minimum and maximum size alike: the window manager offers no resizing.
    setFixedSize(place.size());
    setGeometry(place);
}

void BoardWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Put back once the window manager has finished with the move.
    if (m_place && isVisible() && pos() != m_place->topLeft())
        QTimer::singleShot(0, this, [this] {
            if (m_place && isVisible() && pos() != m_place->topLeft())
                move(m_place->topLeft());
        });
}

void BoardWindow::resizeEvent(QResizeEvent* event) {
    layOut();
    if (isVisible())
        refreshSeeThrough();
    QWidget::resizeEvent(event);
}

bool BoardWindow::event(QEvent* event) {
    // Qt paints only inside the mask, so the mask must fit the new content before the
    // painting that an update request starts; otherwise rows that appear where the window
    // was see-through would be left unpainted.
    if (event->type() == QEvent::UpdateRequest)
        refreshSeeThrough();
    return QWidget::event(event);
}

bool BoardWindow::eventFilter(QObject* watched, QEvent* event) {
    // Sources read at paint time (the row colour, the see-through choice) may have changed while
    // the window was not shown; the first expose paints them, so the shape is checked first.
    if (watched == m_watchedWindow && event->type() == QEvent::Expose) {
        refreshSeeThrough();
        return false;
    }
    switch (event->type()) {
    case QEvent::LayoutRequest: // a caption set straight on the label changes its width
    case QEvent::FontChange:
    case QEvent::Resize:
        if (watched == headerBand || watched == countLabel)
            layOutLabel();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

QRegion BoardWindow::opaqueHeader() const {
    const QRect place = headerBand->geometry();
    if (place.isEmpty())
        return {};
    const QRgb key = keyColour().rgb() & 0xFFFFFFu;
    const bool headerIsKey = (headerColour().rgb() & 0xFFFFFFu) == key;
    const bool textIsKey = (fontColour().rgb() & 0xFFFFFFu) == key;
    const bool hasText = !headerBand->text().isEmpty() || !countLabel->text().isEmpty();
    // Text of the same keyness as its background changes nothing; otherwise only the pixels
    // tell which of the glyphs' pixels stand.
    if (!hasText || headerIsKey == textIsKey)
        return headerIsKey ? QRegion() : QRegion(place);
    QImage image(place.size(), QImage::Format_RGB32);
    image.fill(headerColour());
    headerBand->render(&image, QPoint(), QRegion(),
                       QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
    return OpaqueRegion(image, key).translated(place.topLeft());
}

QRegion BoardWindow::opaqueItem(int index, const QRect& rect) const {
    const QList<DrawOp> ops = opsFor(index, rect);
    const quint32 key = keyColour().rgb() & 0xFFFFFFu;
    const bool textIsKey = (fontColour().rgb() & 0xFFFFFFu) == key;
    bool glyphsMatter = false;
    QRegion region;
    // Later operations paint over earlier ones, so a key-coloured fill cuts out again what an
    // earlier one made stand.
    for (const DrawOp& op : ops) {
        const QRect area(QPoint(op.rect.left, op.rect.top),
                         QPoint(op.rect.right - 1, op.rect.bottom - 1));
        const QRect clipped = area.intersected(rect);
        if (op.colour == key)
            region -= clipped;
        else
            region += clipped;
        if (op.kind == DrawOp::Kind::Text && !op.text.isEmpty() && (op.colour == key) != textIsKey)
            glyphsMatter = true;
    }
    if (!glyphsMatter)
        return region;
    QImage image(rect.size(), QImage::Format_RGB32);
    image.fill(keyColour());
    QPainter painter(&image);
    painter.translate(-rect.topLeft());
    DrawOpsPainter(painter, boardFont(), fontColour()).paint(ops);
    painter.end();
    return OpaqueRegion(image, key).translated(rect.topLeft());
}

QRegion BoardWindow::opaqueRegion() const {
    const quint32 key = keyColour().rgb() & 0xFFFFFFu;
    if ((windowColour().rgb() & 0xFFFFFFu) != key)
        return QRegion(rect());
    // One layout context for all the rows, as a paint has.
    const bool ownLayout = !m_paintLayout;
    if (ownLayout)
        m_paintLayout.emplace(m_looks, rowMeasurer());
    QRegion region = opaqueHeader();
    const QRect listArea = rowList->geometry();
    if ((listColour().rgb() & 0xFFFFFFu) != key) {
        region += listArea;
    } else {
        QRegion rows;
        const int count = rowList->visibleCount();
        for (int index = 0; index < count; ++index) {
            const std::optional<QRect> place = rowList->itemRect(index);
            if (place)
                rows += opaqueItem(index, *place);
        }
        // Items reach no further than the list: what lies beyond its edges is not painted.
        region += (rows & QRect(QPoint(), listArea.size())).translated(listArea.topLeft());
    }
    if (ownLayout)
        m_paintLayout.reset();
    return region & rect();
}

void BoardWindow::refreshSeeThrough() {
    if (width() <= 0 || height() <= 0)
        return;
    // Where the window system cuts the key colour out by itself (Windows' layered windows),
    // every pixel painted in it shows what lies behind, exactly as painted, glyphs' edges too.
    // The shape below is kept as well: Wine on an X server without a compositor takes the key
    // but cuts nothing out.
    if (QGuiApplication::platformName() == QLatin1String("windows")) {
        const quint32 key = keyColour().rgb() & 0xFFFFFFu;
        const bool keyed = (windowColour().rgb() & 0xFFFFFFu) == key;
        const std::optional<quint32> wanted = keyed ? std::optional(key) : std::nullopt;
        if (wanted != m_windowKey)
            m_windowKey = SetWindowColourKey(winId(), key, keyed) ? wanted : std::nullopt;
    }
    const QRegion opaque = opaqueRegion();
    QRegion shape;
    if (opaque != QRegion(rect())) {
        // An empty region would mean no mask at all; a window that is all key colour keeps
        // one that misses every pixel of it.
        shape = opaque.isEmpty() ? QRegion(-1, -1, 1, 1) : opaque;
    }
    if (shape == mask())
        return;
    if (shape.isEmpty())
        clearMask();
    else
        setMask(shape);
    // Painting stays inside the mask, so what an old mask cut away holds stale pixels; the
    // whole window is painted anew before the window system shows the new shape.
    update();
}
