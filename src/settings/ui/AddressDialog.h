// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QFileDialog>
#include <QString>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// Asks for a results address: a web address (http:// or https://) of a results file, or MeOS's
// information server by the timing PC's host and port. OK is taken only with an address the
// board can read; what is wrong is said under the edits.
class AddressDialog : public QDialog {
    Q_OBJECT
public:
    explicit AddressDialog(QWidget* parent = nullptr);

    // The address to read: what was typed, or MeOS's "http://HOST:PORT/meos".
    QString address() const;
    // Why the typed address cannot be read; empty when it can.
    QString problem() const;

    QComboBox* kindBox = nullptr;     // "Веб-адрес" or "MeOS"
    QLineEdit* addressEdit = nullptr; // the web address
    QLineEdit* hostEdit = nullptr;    // MeOS's host
    QSpinBox* portEdit = nullptr;     // MeOS's port, 2009 by default

    void accept() override;

private:
    void showKind();
    QLabel* m_problem = nullptr;
    QWidget* m_webRow = nullptr;
    QWidget* m_meosRow = nullptr;
};

// Why a web address typed by the operator cannot be read; empty when it can.
QString AddressProblem(const QString& address);
// MeOS's information server on `host` and `port`.
QString MeosAddress(const QString& host, int port);

// The open dialog, which also takes a results address typed where a file's name goes (where the
// toolkit's own dialog is used; a system's dialog takes files alone).
class ResultsFileDialog : public QFileDialog {
    Q_OBJECT
public:
    using QFileDialog::QFileDialog;
    // The address typed, once the dialog was accepted with one.
    std::optional<QString> typedAddress;
    void accept() override;
};
