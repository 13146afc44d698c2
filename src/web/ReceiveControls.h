// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QSpinBox;
class ResultsReceiver;
class SettingsWindow;

// Receiving results from timing programs, in the settings window's context menu: the entry
// that opens its dialog and a status line. While receiving, the window follows the file of the
// program that sent last, unless the operator opened a file of their own.
class ReceiveControls : public QObject {
    Q_OBJECT
public:
    struct Place {
        // Empty: every address of the machine.
        QString address;
        int port = 8090;
        QString key;
        // Empty: one file per program in the user's data folder.
        QString file;
    };
    struct Choice {
        Place place;
        bool receive = true;
    };
    using Dialog =
        std::function<std::optional<Choice>(QWidget* parent, const Place& now, bool receiving)>;

    // `webPort` gives the port the web view serves on (0: none), which receiving never takes.
    ReceiveControls(ResultsReceiver& receiver, SettingsWindow& window,
                    std::function<int()> webPort);

    const Place& place() const { return m_place; }
    // Takes the place (a key made when it has none) without starting.
    void setPlace(const Place& place);
    // Receives at the place, or stops; false, with failure(), when it could not start.
    bool setReceiving(bool on);
    bool receiving() const;
    QString failure() const { return m_failure; }
    QString statusText() const;

    // The window follows one results file per run. With none open yet it takes the received
    // file last written, if there is one; with none yet and `awaitNamed`, the one file named
    // for the event is awaited, so that a board started at once shows the first message.
    void followReceivedFile(bool awaitNamed);

    QAction* switchAction() const { return m_switch; }
    QAction* statusAction() const { return m_status; }
    void askPlace();
    void setDialog(Dialog dialog) { m_dialog = std::move(dialog); }
    void setMessenger(std::function<void(const QString&)> tell) { m_tell = std::move(tell); }

private:
    void showState();
    void follow(const QString& path);

    ResultsReceiver& m_receiver;
    SettingsWindow& m_window;
    std::function<int()> m_webPort;
    Place m_place;
    QString m_failure;
    QAction* m_switch = nullptr;
    QAction* m_status = nullptr;
    QTimer m_clock;
    // Messages come many a second: the board is asked to take the file at most this often.
    QTimer m_nudge;
    Dialog m_dialog;
    std::function<void(const QString&)> m_tell;
};

// The machine's address on the venue's network as the timing program's computer reaches it:
// the first IPv4 address of an interface that is up, not the loopback; 127.0.0.1 without one.
QString LanAddress();
// A path as the operator reads it: under the home folder with "~" for it.
QString ShortPath(const QString& path);
// What to paste into each program.
QString SportOrgUrl(const QString& host, int port, const QString& key);
QString MeosUrl(const QString& host, int port);

// The dialog: where to receive, the key, the file, and the two addresses ready to copy.
class ReceiveDialog : public QDialog {
    Q_OBJECT
public:
    ReceiveDialog(QWidget* parent, const ReceiveControls::Place& now, bool receiving);
    ReceiveControls::Place place() const;
    // Whether the operator asked to stop receiving.
    bool stopAsked() const { return m_stop; }

private:
    void showAddresses();

    QLineEdit* m_address = nullptr;
    QSpinBox* m_port = nullptr;
    QLineEdit* m_key = nullptr;
    QLineEdit* m_file = nullptr;
    QLabel* m_files = nullptr;
    QLineEdit* m_sportOrg = nullptr;
    QLineEdit* m_meos = nullptr;
    QLineEdit* m_password = nullptr;
    bool m_stop = false;
};

std::optional<ReceiveControls::Choice>
AskReceivePlace(QWidget* parent, const ReceiveControls::Place& now, bool receiving);
