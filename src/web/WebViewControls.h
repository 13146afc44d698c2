// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHostAddress>
#include <QObject>

#include <functional>

class BoardWebView;
class QAction;
class QWidget;

// The web view's switch, address and port, in the settings window's context menu: they take no
// room from the window's own controls.
class WebViewControls : public QObject {
    Q_OBJECT
public:
    // What the operator typed into the address dialog; nothing when the dialog was cancelled.
    struct Place {
        QString address;
        int port = 0;
    };
    using PlaceDialog = std::function<std::optional<Place>(QWidget* parent, const Place& now)>;

    WebViewControls(BoardWebView& view, QWidget& settingsWindow);

    QString address() const { return m_place.address; }
    int port() const { return m_place.port; }
    void setPlace(const QString& address, int port);
    // The name the venue's network knows the board by (a setup's), shown beside the address;
    // empty for none.
    void setHostName(const QString& name);

    QAction* switchAction() const { return m_switch; }
    QAction* placeAction() const { return m_placeAction; }
    QAction* statusAction() const { return m_status; }

    // Turns serving on at the chosen place or off; false when it could not start.
    bool setServing(bool on);
    bool serving() const;
    // Why serving at the chosen place failed or would fail, in the operator's words; empty
    // while serving.
    QString failure() const;
    // Tests answer the dialog themselves.
    void setPlaceDialog(PlaceDialog dialog) { m_dialog = std::move(dialog); }
    // Tells the operator why a switch-on or a new place did not serve the board.
    void setMessenger(std::function<void(const QString&)> tell) { m_tell = std::move(tell); }
    // The port results are received on (0: none), which the board is never served on.
    void setReceivePort(std::function<int()> port) { m_receivePort = std::move(port); }
    void askPlace();

private:
    void showState();
    void tellFailure();
    bool portIsReceiving() const;

    BoardWebView& m_view;
    QWidget& m_window;
    Place m_place{QStringLiteral("127.0.0.1"), 8080};
    QString m_hostName;
    QAction* m_switch = nullptr;
    QAction* m_placeAction = nullptr;
    QAction* m_status = nullptr;
    PlaceDialog m_dialog;
    std::function<void(const QString&)> m_tell;
    std::function<int()> m_receivePort;
};

// The dialog that asks for the address and port.
std::optional<WebViewControls::Place> AskWebViewPlace(QWidget* parent,
                                                      const WebViewControls::Place& now);
// An address typed by the operator: empty means this machine only.
std::optional<QHostAddress> ParseServeAddress(const QString& text);
