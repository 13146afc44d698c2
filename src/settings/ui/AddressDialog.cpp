// SPDX-License-Identifier: GPL-3.0-or-later
#include "AddressDialog.h"

#include "results/ResultsAddress.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

QString AddressProblem(const QString& address) {
    const QString typed = address.trimmed();
    if (typed.isEmpty())
        return QStringLiteral("Введите адрес");
    if (!IsResultsAddress(typed))
        return QStringLiteral("Адрес должен начинаться с http:// или https://");
    const QUrl url(typed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("Это не веб-адрес");
    return {};
}

QString MeosAddress(const QString& host, int port) {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host.trimmed());
    url.setPort(port);
    url.setPath(QStringLiteral("/meos"));
    return url.toString();
}

AddressDialog::AddressDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AddressDialog"));
    setWindowTitle(QStringLiteral("Адрес результатов"));
    kindBox = new QComboBox(this);
    kindBox->setObjectName(QStringLiteral("AddressKind"));
    kindBox->addItems({QStringLiteral("Веб-адрес"), QStringLiteral("MeOS")});

    m_webRow = new QWidget(this);
    auto* web = new QFormLayout(m_webRow);
    web->setContentsMargins(0, 0, 0, 0);
    addressEdit = new QLineEdit(m_webRow);
    addressEdit->setObjectName(QStringLiteral("AddressEdit"));
    addressEdit->setPlaceholderText(QStringLiteral("http://сервер/results.xml"));
    addressEdit->setMaxLength(2000);
    addressEdit->setMinimumWidth(360);
    web->addRow(QStringLiteral("Адрес:"), addressEdit);

    m_meosRow = new QWidget(this);
    auto* meos = new QFormLayout(m_meosRow);
    meos->setContentsMargins(0, 0, 0, 0);
    hostEdit = new QLineEdit(m_meosRow);
    hostEdit->setObjectName(QStringLiteral("MeosHostEdit"));
    hostEdit->setPlaceholderText(QStringLiteral("компьютер с MeOS, например 192.168.1.10"));
    hostEdit->setMaxLength(253);
    portEdit = new QSpinBox(m_meosRow);
    portEdit->setObjectName(QStringLiteral("MeosPortEdit"));
    portEdit->setRange(1, 65535);
    portEdit->setValue(2009);
    meos->addRow(QStringLiteral("Компьютер:"), hostEdit);
    meos->addRow(QStringLiteral("Порт:"), portEdit);
    meos->addRow(new QLabel(
        QStringLiteral("В MeOS запустите автоматизацию «Информационный сервер»"), m_meosRow));

    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("AddressProblem"));
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setStyleSheet(QStringLiteral("color: #b00020"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &AddressDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &AddressDialog::reject);

    auto* layout = new QVBoxLayout(this);
    auto* kindRow = new QHBoxLayout;
    kindRow->addWidget(new QLabel(QStringLiteral("Источник:"), this));
    kindRow->addWidget(kindBox, 1);
    layout->addLayout(kindRow);
    layout->addWidget(m_webRow);
    layout->addWidget(m_meosRow);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);
    connect(kindBox, &QComboBox::currentIndexChanged, this, &AddressDialog::showKind);
    showKind();
}

void AddressDialog::showKind() {
    const bool meos = kindBox->currentIndex() == 1;
    m_webRow->setVisible(!meos);
    m_meosRow->setVisible(meos);
    m_problem->clear();
    (meos ? static_cast<QWidget*>(hostEdit) : addressEdit)->setFocus();
}

QString AddressDialog::address() const {
    if (kindBox->currentIndex() == 1)
        return MeosAddress(hostEdit->text(), portEdit->value());
    return addressEdit->text().trimmed();
}

QString AddressDialog::problem() const {
    if (kindBox->currentIndex() == 1 && hostEdit->text().trimmed().isEmpty())
        return QStringLiteral("Введите имя или адрес компьютера с MeOS");
    return AddressProblem(address());
}

void AddressDialog::accept() {
    const QString why = problem();
    if (!why.isEmpty()) {
        m_problem->setText(why);
        return;
    }
    QDialog::accept();
}

void ResultsFileDialog::accept() {
    // The toolkit's dialog would take the address for a relative path and find no such file.
    if (const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        const QString typed = edit->text().trimmed();
        if (IsResultsAddress(typed) && AddressProblem(typed).isEmpty()) {
            typedAddress = typed;
            QDialog::accept();
            return;
        }
    }
    QFileDialog::accept();
}
