// SPDX-License-Identifier: GPL-3.0-or-later
#include "ButtonIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>
#include <initializer_list>

namespace {

QIcon themed(std::initializer_list<const char*> names, const std::function<void(QPainter&)>& draw) {
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    for (const char* name : names) {
        const QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
        if (!icon.isNull())
            return icon;
    }
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return QIcon(pixmap);
}

void drawCheck(QPainter& p, QPointF origin, qreal scale, const QColor& colour) {
    QPainterPath path;
    path.moveTo(origin + QPointF(8, 32) * scale);
    path.lineTo(origin + QPointF(24, 48) * scale);
    path.lineTo(origin + QPointF(56, 14) * scale);
    p.setPen(QPen(colour, 8 * scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

} // namespace

QIcon OpenFolderIcon() {
    return themed({"document-open", "folder-open"}, [](QPainter& p) {
        p.setPen(QPen(QColor(0x80, 0x60, 0x10), 3));
        p.setBrush(QColor(0xF0, 0xC0, 0x40));
        p.drawRect(6, 18, 52, 36);
        p.drawRect(6, 12, 20, 8);
    });
}

QIcon WrenchIcon() {
    return themed({"preferences-system", "applications-engineering", "preferences-other"},
                  [](QPainter& p) {
                      p.setPen(QPen(QColor(0x50, 0x50, 0x60), 10, Qt::SolidLine, Qt::RoundCap));
                      p.drawLine(16, 48, 44, 20);
                      p.setPen(Qt::NoPen);
                      p.setBrush(QColor(0x50, 0x50, 0x60));
                      p.drawEllipse(QPointF(46, 18), 12, 12);
                      p.setBrush(Qt::transparent);
                      p.setCompositionMode(QPainter::CompositionMode_Clear);
                      p.drawRect(44, 4, 6, 14);
                  });
}

QIcon CheckMarkIcon() {
    return themed({"object-select", "emblem-ok", "dialog-ok"}, [](QPainter& p) {
        drawCheck(p, {0, 0}, 1.0, QColor(0x20, 0x90, 0x30));
    });
}

QIcon ApplyIcon() {
    return themed({}, [](QPainter& p) {
        drawCheck(p, {-4, -10}, 0.7, QColor(0x20, 0x90, 0x30));
        drawCheck(p, {18, 14}, 0.7, QColor(0x20, 0x90, 0x30));
    });
}
