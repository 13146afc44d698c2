#include "board/ui/TForm2.h"

#include "board/ui/BoardFont.h"
#include "board/ui/BoardList.h"
#include "board/ui/DrawOpsPainter.h"
#include "board/ui/OpaqueRegion.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QWindow>

#include <algorithm>

namespace {

// The margins inside which Label1 sits at the header's right end.
constexpr int kLabelMargin = 3;
// The row background until the settings window says otherwise: red 0, green 0, blue 64.
constexpr quint32 kDefaultRowColour = 0x000040;
// A board of a few hundred rows measures far fewer texts; a cache this large has outlived its
// use (the texts of long ago) and starts afresh.
constexpr qsizetype kKeptTextWidths = 8192;

quint32 Rgb(const QColor& colour) {
    return colour.rgb() & 0xFFFFFFu;
}

void SetRole(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

} // namespace

TForm2::TForm2(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Form2"));
    // The audience only looks at the board: it never takes the keyboard from the settings
    // window, so a window manager neither activates it nor lifts it above the settings.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // A Wayland compositor honours no window shape; there the cut-out parts must be painted
    // with alpha 0 instead, which the mask does by keeping them from being painted at all.
    if (QGuiApplication::platformName().startsWith(QStringLiteral("wayland")))
        setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(true);

    Panel1 = new QLabel(QStringLiteral("Финиш"), this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setTextFormat(Qt::PlainText);
    Panel1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Panel1->setAutoFillBackground(true);
    Panel1->setFont(DefaultBoardFont());
    SetRole(Panel1, QPalette::Window, Qt::red);
    SetRole(Panel1, QPalette::WindowText, Qt::white);

    // Label1 takes Panel1's font and colours by inheritance, so it never needs its own.
    Label1 = new QLabel(QStringLiteral("0"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label1->setAutoFillBackground(true);

    LB = new BoardList(this);
    LB->setItemPainter([this](QPainter& painter, int index, const QRect& rect) {
        LBDrawItem(painter, index, rect);
    });
    LB->setPaintBracket([this] { m_paintLayout.emplace(cellReader(), rowMeasurer()); },
                        [this] { m_paintLayout.reset(); });

    setColours(keyColour());
    Panel1->installEventFilter(this);
    Label1->installEventFilter(this);
    resize(640, 480);
    layOut();
}

TForm2::~TForm2() = default;

void TForm2::setSources(Sources sources) {
    m_sources = std::move(sources);
    LB->update();
}

void TForm2::setPanelHeight(int height) {
    m_panelHeight = std::clamp(height, 0, QWIDGETSIZE_MAX);
    layOut();
}

void TForm2::setPanelMargins(int top, int bottom) {
    m_marginTop = std::clamp(top, 0, QWIDGETSIZE_MAX);
    m_marginBottom = std::clamp(bottom, 0, QWIDGETSIZE_MAX);
    layOut();
}

int TForm2::panelMarginTop() const {
    return m_marginTop;
}

int TForm2::panelMarginBottom() const {
    return m_marginBottom;
}

void TForm2::setHeaderColour(const QColor& colour) {
    SetRole(Panel1, QPalette::Window, colour);
    followContent();
}

QColor TForm2::headerColour() const {
    return Panel1->palette().color(QPalette::Window);
}

void TForm2::setFontColour(const QColor& colour) {
    SetRole(Panel1, QPalette::WindowText, colour);
    LB->update();
    followContent();
}

QColor TForm2::fontColour() const {
    return Panel1->palette().color(QPalette::WindowText);
}

void TForm2::setBoardFont(const QFont& font) {
    Panel1->setFont(font);
    layOutLabel();
    LB->update();
    followContent();
}

void TForm2::setBoardFont(const QFont& font, const QColor& colour) {
    setFontColour(colour);
    setBoardFont(font);
}

QFont TForm2::boardFont() const {
    return Panel1->font();
}

void TForm2::showView(const BoardView& view) {
    Panel1->setText(view.header);
    Label1->setText(view.count);
    LB->setItems(view.items);
    LB->setItemHeight(view.itemHeight);
    LB->setColumns(view.columns);
    layOutLabel();
    followContent();
}

BoardView TForm2::view() const {
    BoardView view;
    view.header = Panel1->text();
    view.count = Label1->text();
    view.items = LB->items();
    view.itemHeight = LB->itemHeight();
    view.columns = LB->columns();
    return view;
}

QColor TForm2::windowColour() const {
    return palette().color(QPalette::Window);
}

QColor TForm2::listColour() const {
    return LB->colour();
}

QColor TForm2::keyColour() {
    return QApplication::palette().color(QPalette::Button);
}

void TForm2::setMeasurerOverride(TextMeasurer measurer) {
    m_measurerOverride = std::move(measurer);
    LB->update();
}

RowLayoutInput TForm2::layoutInput(int index, const QRect& rect) const {
    RowLayoutInput input;
    input.item = LB->items().value(index);
    input.itemRect = {rect.left(), rect.top(), rect.left() + rect.width(),
                      rect.top() + rect.height()};
    input.m = m_marginTop;
    input.H = Panel1->height();
    input.currentFinish = m_sources.currentFinish && m_sources.currentFinish();
    input.gapColour = Rgb(listColour());
    input.rowColour = m_sources.rowColour ? Rgb(m_sources.rowColour()) : kDefaultRowColour;
    return input;
}

GridCellReader TForm2::cellReader() const {
    return m_sources.cell ? GridCellReader(m_sources.cell) : [](int, int) { return QString(); };
}

TextMeasurer TForm2::rowMeasurer() const {
    if (m_measurerOverride)
        return m_measurerOverride;
    const QFont font = boardFont();
    if (font != m_textWidthsFont || m_textWidths.size() > kKeptTextWidths) {
        m_textWidths.clear();
        m_textWidthsFont = font;
    }
    return [this, measure = FontMeasurer(font)](QStringView text) {
        const QString key = text.toString();
        const auto found = m_textWidths.constFind(key);
        if (found != m_textWidths.cend())
            return *found;
        return *m_textWidths.insert(key, measure(text));
    };
}

QList<DrawOp> TForm2::opsFor(int index, const QRect& rect) const {
    if (m_paintLayout)
        return LayoutBoardRow(layoutInput(index, rect), *m_paintLayout);
    return LayoutBoardRow(layoutInput(index, rect), cellReader(), rowMeasurer());
}

QList<DrawOp> TForm2::itemOps(int index) const {
    const std::optional<QRect> rect = LB->itemRect(index);
    if (!rect)
        return {};
    return opsFor(index, *rect);
}

void TForm2::LBDrawItem(QPainter& painter, int index, const QRect& rect) {
    DrawOpsPainter(painter, boardFont(), fontColour(), &m_textInk).paint(opsFor(index, rect));
}

void TForm2::FormShow() {
    const bool transparent = m_sources.transparent && m_sources.transparent();
    setColours(transparent ? keyColour() : QColor(Qt::black));
}

void TForm2::setColours(const QColor& colour) {
    SetRole(this, QPalette::Window, colour);
    LB->setColour(colour);
    followContent();
}

void TForm2::followContent() {
    // The shape follows every change at once, not at the next update request: while the
    // window waits for the window system to show it, the toolkit paints what changed on the
    // first expose without any update request, and a shape left behind then would hide rows
    // until the next change.
    if (isVisible())
        refreshSeeThrough();
}

void TForm2::layOut() {
    const qint64 listTop = qint64(m_marginTop) + m_panelHeight + m_marginBottom;
    Panel1->setGeometry(0, m_marginTop, width(), m_panelHeight);
    const int top = int(std::min<qint64>(listTop, height()));
    LB->setGeometry(0, top, width(), height() - top);
    layOutLabel();
    followContent();
}

void TForm2::layOutLabel() {
    const int labelWidth = Label1->sizeHint().width();
    Label1->setGeometry(Panel1->width() - kLabelMargin - labelWidth, kLabelMargin, labelWidth,
                        std::max(Panel1->height() - 2 * kLabelMargin, 0));
}

void TForm2::showEvent(QShowEvent* event) {
    if (QWindow* window = windowHandle(); window && window != m_watchedWindow) {
        window->installEventFilter(this);
        m_watchedWindow = window;
    }
    layOut();
    FormShow();
    // What changed while hidden is painted at once on showing, inside the mask.
    refreshSeeThrough();
    QWidget::showEvent(event);
}

void TForm2::resizeEvent(QResizeEvent* event) {
    layOut();
    if (isVisible())
        refreshSeeThrough();
    QWidget::resizeEvent(event);
}

bool TForm2::event(QEvent* event) {
    // Qt paints only inside the mask, so the mask must fit the new content before the
    // painting that an update request starts; otherwise rows that appear where the window
    // was see-through would be left unpainted.
    if (event->type() == QEvent::UpdateRequest)
        refreshSeeThrough();
    return QWidget::event(event);
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    // Sources read at paint time (the grid, the row colour, the mode) may have changed while
    // the window was not shown; the first expose paints them, so the shape is checked first.
    if (watched == m_watchedWindow && event->type() == QEvent::Expose) {
        refreshSeeThrough();
        return false;
    }
    switch (event->type()) {
    case QEvent::LayoutRequest: // a caption set straight on the label changes its width
    case QEvent::FontChange:
    case QEvent::Resize:
        if (watched == Panel1 || watched == Label1)
            layOutLabel();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

QRegion TForm2::opaqueHeader() const {
    const QRect place = Panel1->geometry();
    if (place.isEmpty())
        return {};
    const QRgb key = keyColour().rgb() & 0xFFFFFFu;
    const bool headerIsKey = (headerColour().rgb() & 0xFFFFFFu) == key;
    const bool textIsKey = (fontColour().rgb() & 0xFFFFFFu) == key;
    const bool hasText = !Panel1->text().isEmpty() || !Label1->text().isEmpty();
    // Text of the same keyness as its background changes nothing; otherwise only the pixels
    // tell which of the glyphs' pixels stand.
    if (!hasText || headerIsKey == textIsKey)
        return headerIsKey ? QRegion() : QRegion(place);
    QImage image(place.size(), QImage::Format_RGB32);
    image.fill(headerColour());
    Panel1->render(&image, QPoint(), QRegion(),
                   QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
    return OpaqueRegion(image, key).translated(place.topLeft());
}

QRegion TForm2::opaqueItem(int index, const QRect& rect) const {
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

QRegion TForm2::opaqueRegion() const {
    const quint32 key = keyColour().rgb() & 0xFFFFFFu;
    if ((windowColour().rgb() & 0xFFFFFFu) != key)
        return QRegion(rect());
    // One layout context for all the rows, as a paint has.
    const bool ownLayout = !m_paintLayout;
    if (ownLayout)
        m_paintLayout.emplace(cellReader(), rowMeasurer());
    QRegion region = opaqueHeader();
    const QRect listArea = LB->geometry();
    if ((listColour().rgb() & 0xFFFFFFu) != key) {
        region += listArea;
    } else {
        QRegion rows;
        const int count = LB->visibleCount();
        for (int index = 0; index < count; ++index) {
            const std::optional<QRect> place = LB->itemRect(index);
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

void TForm2::refreshSeeThrough() {
    if (width() <= 0 || height() <= 0)
        return;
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
