// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProxyStyle>

class QAbstractButton;
class QWidget;

// The application's style with a focus mark that is seen at a glance: a solid frame in the
// highlight colour around the control that has the focus. The styles draw hardly any mark on
// flat tool buttons and only a faint one elsewhere, which leaves a keyboard user guessing.
class FocusMarkStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Over a fresh instance of the application's style.
    FocusMarkStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;

    // The mark's width in pixels, drawn inside the control's rectangle.
    static constexpr int MarkWidth = 2;
};

// Marks the focus of lists and tables from outside: their frame is a single pixel, and what
// lies inside it is theirs to paint. The ring follows the focus among `views`, which stand in
// `window`.
void RingFocusedViews(QWidget* window, const QList<QWidget*>& views);

// Gives `widget` and everything inside it the style, which `owner` keeps.
void UseFocusMarkStyle(QWidget* widget, QObject* owner);

// Enter and Return press the button as Space does: a keyboard user need not know which of the
// two keys a control takes.
void PressWithEnter(QAbstractButton* button);

// Whether Tab may bring the focus to `widget` in `window`: it takes the focus by tab, is shown,
// enabled, not standing in for another (a focus proxy), and some of it is in sight, not cut off
// by the window or a panel that is smaller than it is.
bool IsVisibleTabStop(const QWidget* widget, const QWidget* window);
