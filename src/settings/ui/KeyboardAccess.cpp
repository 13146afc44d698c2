// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeyboardAccess.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QFocusFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

void drawMark(QPainter* painter, const QRect& rect, const QPalette& palette) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    QPen pen(palette.color(QPalette::Active, QPalette::Highlight), FocusMarkStyle::MarkWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // A pen of even width is centred on the line: half a width in keeps all of it inside.
    const int in = FocusMarkStyle::MarkWidth / 2;
    painter->drawRect(rect.adjusted(in, in, -in, -in));
    painter->restore();
}

class EnterPresses : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        if (key->modifiers() & ~Qt::KeypadModifier)
            return false;
        auto* button = static_cast<QAbstractButton*>(watched);
        if (!button->isEnabled())
            return false;
        button->animateClick();
        return true;
    }
};

} // namespace

FocusMarkStyle::FocusMarkStyle()
    : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

void FocusMarkStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                   QPainter* painter, const QWidget* widget) const {
    switch (element) {
    case PE_FrameFocusRect:
        // Drawn whether the focus came by keyboard or by mouse: the operator may do both.
        drawMark(painter, option->rect, option->palette);
        return;
    case PE_PanelLineEdit:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (option->state & State_HasFocus)
            drawMark(painter, option->rect, option->palette);
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void FocusMarkStyle::drawControl(ControlElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
    if (element == CE_FocusFrame) {
        painter->fillRect(option->rect,
                          option->palette.brush(QPalette::Active, QPalette::Highlight));
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
    // The frame of a list or a table, around its rows: the current row alone shows no focus.
    if (element == CE_ShapedFrame && (option->state & State_HasFocus) &&
        qobject_cast<const QAbstractItemView*>(widget))
        drawMark(painter, option->rect, option->palette);
}

void FocusMarkStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                        QPainter* painter, const QWidget* widget) const {
    if (control == CC_ToolButton && (option->state & State_HasFocus)) {
        // The style's own mark on a flat button is a few faint pixels: ours replaces it.
        if (const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option)) {
            QStyleOptionToolButton unmarked = *tool;
            unmarked.state &= ~State_HasFocus;
            QProxyStyle::drawComplexControl(control, &unmarked, painter, widget);
            drawMark(painter, option->rect, option->palette);
            return;
        }
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control == CC_ComboBox && (option->state & State_HasFocus))
        drawMark(painter, option->rect, option->palette);
}

int FocusMarkStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                const QWidget* widget) const {
    if (metric == PM_FocusFrameHMargin || metric == PM_FocusFrameVMargin)
        return MarkWidth;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int FocusMarkStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                              QStyleHintReturn* returnData) const {
    if (hint == SH_FocusFrame_Mask && option) {
        // The ring lies around the control, never over it.
        if (auto* mask = qstyleoption_cast<QStyleHintReturnMask*>(returnData))
            mask->region =
                QRegion(option->rect) -
                QRegion(option->rect.adjusted(MarkWidth, MarkWidth, -MarkWidth, -MarkWidth));
        return 1;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void RingFocusedViews(QWidget* window, const QList<QWidget*>& views) {
    auto* ring = new QFocusFrame(window);
    ring->setObjectName(QStringLiteral("FocusRing"));
    ring->hide();
    QObject::connect(qApp, &QApplication::focusChanged, ring,
                     [ring, views](QWidget*, QWidget* now) {
                         ring->setWidget(views.contains(now) ? now : nullptr);
                     });
}

void UseFocusMarkStyle(QWidget* widget, QObject* owner) {
    auto* style = new FocusMarkStyle;
    style->setParent(owner);
    widget->setStyle(style);
    // A widget's style is not handed down to the widgets inside it.
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->setStyle(style);
}

void PressWithEnter(QAbstractButton* button) {
    button->installEventFilter(new EnterPresses(button));
}

bool IsVisibleTabStop(const QWidget* widget, const QWidget* window) {
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy() &&
           widget->window() == window && widget->isVisibleTo(window) && widget->isEnabled() &&
           !widget->visibleRegion().isEmpty();
}
