// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/WebViewControls.h"

#include "web/BoardWebView.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QWidget>

WebViewControls::WebViewControls(BoardWebView& view, QWidget& settingsWindow)
    : QObject(&settingsWindow), m_view(view), m_window(settingsWindow), m_dialog(&AskWebViewPlace) {
    m_switch = new QAction(QStringLiteral("Показывать табло в браузере"), this);
    m_switch->setObjectName(QStringLiteral("WebViewSwitch"));
    m_switch->setCheckable(true);
    m_placeAction = new QAction(QStringLiteral("Адрес и порт для браузера…"), this);
    m_placeAction->setObjectName(QStringLiteral("WebViewPlace"));
    m_status = new QAction(this);
    m_status->setEnabled(false);
    connect(m_switch, &QAction::triggered, this, [this](bool on) {
        if (!setServing(on))
            tellFailure();
    });
    connect(m_placeAction, &QAction::triggered, this, &WebViewControls::askPlace);
    connect(&m_view, &BoardWebView::runningChanged, this, &WebViewControls::showState);
    // The window's own controls keep their menus; a right click anywhere else offers these.
    // The top strip has a menu of its own (the setups'): these belong in it too.
    for (QWidget* widget : {&m_window, m_window.findChild<QWidget*>(QStringLiteral("FilePanel"))}) {
        if (!widget)
            continue;
        widget->setContextMenuPolicy(Qt::ActionsContextMenu);
        widget->addActions({m_switch, m_placeAction, m_status});
    }
    showState();
}

void WebViewControls::setPlace(const QString& address, int port) {
    m_place = {address, port};
    showState();
}

void WebViewControls::setHostName(const QString& name) {
    m_hostName = name;
    showState();
}

bool WebViewControls::setServing(bool on) {
    if (!on) {
        m_view.stop();
        return true;
    }
    const std::optional<QHostAddress> address = ParseServeAddress(m_place.address);
    bool started = false;
    if (address && m_place.port > 0 && m_place.port <= 65535 && !portIsReceiving())
        started = m_view.start(*address, quint16(m_place.port));
    else
        m_view.stop();
    showState();
    return started;
}

void WebViewControls::askPlace() {
    const std::optional<Place> place = m_dialog(&m_window, m_place);
    if (!place)
        return;
    m_place = *place;
    if (m_view.isRunning() && !setServing(true))
        tellFailure();
    showState();
}

void WebViewControls::tellFailure() {
    if (m_tell)
        m_tell(QStringLiteral("Табло в браузере не показано: %1").arg(failure()));
}

// On any address: a timing program given the board's address would post its results to the
// web view, and a browser sent to the receiver would get no board.
bool WebViewControls::portIsReceiving() const {
    return m_receivePort && m_receivePort() == m_place.port;
}

bool WebViewControls::serving() const {
    return m_view.isRunning();
}

QString WebViewControls::failure() const {
    if (m_view.isRunning())
        return {};
    if (!ParseServeAddress(m_place.address))
        return QStringLiteral("Не адрес: %1").arg(m_place.address);
    if (m_place.port <= 0 || m_place.port > 65535)
        return QStringLiteral("Не порт: %1").arg(m_place.port);
    if (portIsReceiving())
        return QStringLiteral("Порт %1 занят приёмом результатов").arg(m_place.port);
    if (!m_view.errorString().isEmpty())
        return QStringLiteral("Не открыть %1:%2: %3")
            .arg(m_place.address)
            .arg(m_place.port)
            .arg(m_view.errorString());
    return {};
}

void WebViewControls::showState() {
    m_switch->setChecked(m_view.isRunning());
    // Served beyond this machine, the board is open to everyone on the network: the menu says
    // so where the switch is.
    m_switch->setText(m_view.reachesNetwork()
                          ? QStringLiteral("Показывать табло в браузере — открыто для сети")
                          : QStringLiteral("Показывать табло в браузере"));
    QString status;
    if (m_view.reachesNetwork())
        status =
            QStringLiteral("%1 — видно из сети (слушает %2)").arg(m_view.url(), m_view.listening());
    else if (m_view.isRunning())
        status = m_view.url();
    else if (const QString why = failure(); !why.isEmpty())
        status = why;
    else
        status = QStringLiteral("Выключено (%1:%2)").arg(m_place.address).arg(m_place.port);
    // The name the pages are opened by, where the venue's network has one for the board.
    if (!m_hostName.isEmpty() && m_view.isRunning())
        status +=
            QStringLiteral(" · по имени http://%1:%2/").arg(m_hostName).arg(m_view.server().port());
    else if (!m_hostName.isEmpty())
        status += QStringLiteral(" · имя %1").arg(m_hostName);
    m_status->setText(status);
}

std::optional<QHostAddress> ParseServeAddress(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QHostAddress(QHostAddress::LocalHost);
    QHostAddress address;
    if (!address.setAddress(trimmed))
        return std::nullopt;
    return address;
}

std::optional<WebViewControls::Place> AskWebViewPlace(QWidget* parent,
                                                      const WebViewControls::Place& now) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Табло в браузере"));
    // Wide enough for the window manager to show the whole title over the two short rows.
    dialog.setMinimumWidth(320);
    auto* address = new QLineEdit(now.address, &dialog);
    address->setMaxLength(64);
    address->setToolTip(QStringLiteral("127.0.0.1: только этот компьютер; 0.0.0.0: вся сеть"));
    auto* port = new QSpinBox(&dialog);
    port->setRange(1, 65535);
    port->setValue(std::clamp(now.port, 1, 65535));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("Адрес"), address);
    form->addRow(QStringLiteral("Порт"), port);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return WebViewControls::Place{address->text().trimmed(), port->value()};
}
