// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/ReceiveControls.h"

#include "settings/ui/SettingsWindow.h"
#include "web/ResultsReceiver.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QString ShownAddress(const QHostAddress& address) {
    bool v4 = false;
    const quint32 ip4 = address.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip4).toString() : address.toString();
}

QString Ago(const QDateTime& at) {
    const qint64 seconds = std::max<qint64>(0, at.secsTo(QDateTime::currentDateTimeUtc()));
    if (seconds < 120)
        return QStringLiteral("%1 с назад").arg(seconds);
    if (seconds < 7200)
        return QStringLiteral("%1 мин назад").arg(seconds / 60);
    return QStringLiteral("в %1").arg(at.toLocalTime().toString(QStringLiteral("HH:mm")));
}

std::optional<QHostAddress> ReceiveAddress(const QString& text) {
    if (text.trimmed().isEmpty())
        return QHostAddress(QHostAddress::Any);
    QHostAddress address;
    if (!address.setAddress(text.trimmed()))
        return std::nullopt;
    return address;
}

} // namespace

QString ShortPath(const QString& path) {
    const QString home = QDir::homePath();
    const QString native = QDir::toNativeSeparators(path);
#ifndef Q_OS_WIN
    if (!home.isEmpty() && home != u"/" && path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + native.mid(home.size());
#endif
    return native;
}

QString LanAddress() {
    for (const QNetworkInterface& face : QNetworkInterface::allInterfaces()) {
        const auto flags = face.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : face.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.ip().isLoopback())
                return entry.ip().toString();
    }
    return QStringLiteral("127.0.0.1");
}

QString SportOrgUrl(const QString& host, int port, const QString& key) {
    return QStringLiteral("http://%1:%2/sportorg?key=%3").arg(host).arg(port).arg(key);
}

QString MeosUrl(const QString& host, int port) {
    return QStringLiteral("http://%1:%2/meos").arg(host).arg(port);
}

ReceiveControls::ReceiveControls(ResultsReceiver& receiver, SettingsWindow& window,
                                 std::function<int()> webPort)
    : QObject(&window), m_receiver(receiver), m_window(window), m_webPort(std::move(webPort)),
      m_dialog(&AskReceivePlace) {
    m_switch = new QAction(QStringLiteral("Принимать результаты по сети…"), this);
    m_switch->setObjectName(QStringLiteral("ReceiveSwitch"));
    m_switch->setCheckable(true);
    m_status = new QAction(this);
    m_status->setObjectName(QStringLiteral("ReceiveStatus"));
    m_status->setEnabled(false);
    connect(m_switch, &QAction::triggered, this, [this] {
        m_switch->setChecked(receiving());
        askPlace();
    });
    connect(&m_receiver, &ResultsReceiver::stateChanged, this, &ReceiveControls::showState);
    connect(&m_receiver, &ResultsReceiver::fileWritten, this, &ReceiveControls::follow);
    // "12 s ago" goes on counting.
    m_nudge.setSingleShot(true);
    m_nudge.setInterval(200);
    connect(&m_nudge, &QTimer::timeout, &m_window, &SettingsWindow::takeFileChange);
    m_clock.setInterval(1000);
    connect(&m_clock, &QTimer::timeout, this, &ReceiveControls::showState);
    m_window.setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    m_window.addActions({separator, m_switch, m_status});
    m_place.key = MakeReceiveKey();
    showState();
}

void ReceiveControls::setPlace(const Place& place) {
    m_place = place;
    if (m_place.key.trimmed().size() < 16)
        m_place.key = MakeReceiveKey();
    m_place.key = m_place.key.trimmed();
}

bool ReceiveControls::receiving() const {
    return m_receiver.isListening();
}

bool ReceiveControls::setReceiving(bool on) {
    m_failure.clear();
    if (!on) {
        m_receiver.close();
        m_clock.stop();
        showState();
        return true;
    }
    const std::optional<QHostAddress> address = ReceiveAddress(m_place.address);
    if (!address)
        m_failure = QStringLiteral("Не адрес: %1").arg(m_place.address);
    else if (m_place.port <= 0 || m_place.port > 65535)
        m_failure = QStringLiteral("Не порт: %1").arg(m_place.port);
    else if (m_webPort && m_webPort() == m_place.port)
        m_failure = QStringLiteral("Порт %1 занят табло в браузере").arg(m_place.port);
    if (!m_failure.isEmpty()) {
        m_receiver.close();
        showState();
        return false;
    }
    m_receiver.setKey(m_place.key);
    if (m_place.file.isEmpty())
        m_receiver.setFiles(DefaultReceiveFile(TimingProgram::SportOrg),
                            DefaultReceiveFile(TimingProgram::Meos));
    else
        m_receiver.setFiles(m_place.file, m_place.file);
    if (!m_receiver.listen(*address, quint16(m_place.port))) {
        m_failure = QStringLiteral("Не открыть порт %1: %2")
                        .arg(m_place.port)
                        .arg(m_receiver.errorString());
        showState();
        return false;
    }
    m_clock.start();
    followReceivedFile(false);
    showState();
    return true;
}

void ReceiveControls::followReceivedFile(bool awaitNamed) {
    if (!receiving() || !m_window.session.source().isEmpty())
        return;
    // A board started again shows the last event received at once.
    QString newest;
    QDateTime newestAt;
    for (const TimingProgram program : {TimingProgram::SportOrg, TimingProgram::Meos}) {
        const QFileInfo info(m_receiver.fileOf(program));
        if (info.isFile() && (newest.isEmpty() || info.lastModified() > newestAt)) {
            newest = info.absoluteFilePath();
            newestAt = info.lastModified();
        }
    }
    if (!newest.isEmpty())
        m_window.openResultsFile(newest, SettingsWindow::FileWriter::ThisProgram);
    else if (awaitNamed && !m_place.file.isEmpty())
        m_window.awaitResultsFile(m_receiver.fileOf(TimingProgram::SportOrg),
                                  SettingsWindow::FileWriter::ThisProgram);
}

void ReceiveControls::follow(const QString& path) {
    const QString now = m_window.session.source().isEmpty()
                            ? QString()
                            : QFileInfo(m_window.session.source()).absoluteFilePath();
    if (now == path) {
        if (!m_nudge.isActive())
            m_nudge.start();
        return;
    }
    // A window follows one file per run: a file the operator opened, or the other program's,
    // stays; the status line names the file received.
    if (now.isEmpty())
        m_window.openResultsFile(path, SettingsWindow::FileWriter::ThisProgram);
}

void ReceiveControls::askPlace() {
    const std::optional<Choice> choice = m_dialog(&m_window, m_place, receiving());
    if (!choice)
        return;
    if (!choice->receive) {
        setReceiving(false);
        return;
    }
    setPlace(choice->place);
    if (!setReceiving(true) && m_tell)
        m_tell(QStringLiteral("Результаты по сети не принимаются\n%1").arg(m_failure));
}

QString ReceiveControls::statusText() const {
    if (!receiving())
        return m_failure.isEmpty() ? QStringLiteral("Результаты по сети не принимаются")
                                   : QStringLiteral("Не принимает: %1").arg(m_failure);
    const QHostAddress listening = m_receiver.address();
    const QString where =
        listening.isLoopback()
            ? QStringLiteral("порт %1, только этот компьютер").arg(m_receiver.port())
            : QStringLiteral("порт %1, видно из сети").arg(m_receiver.port());
    if (!m_receiver.hasLast())
        return QStringLiteral("Принимает (%1), сообщений ещё не было").arg(where);
    const ResultsReceiver::Last& last = m_receiver.last();
    const QString from =
        QStringLiteral("%1 (%2)").arg(ProgramName(last.program), ShownAddress(last.from));
    QString text = last.refused
                       ? QStringLiteral("Отказано %1 %2: %3").arg(Ago(last.at), from, last.why)
                       : QStringLiteral("Получено %1 от %2 → %3")
                             .arg(Ago(last.at), from, QDir::toNativeSeparators(last.file));
    if (m_receiver.refusedCount() > 0)
        text += QStringLiteral("; отказов: %1").arg(m_receiver.refusedCount());
    return text + QStringLiteral(" (%1)").arg(where);
}

void ReceiveControls::showState() {
    m_switch->setChecked(receiving());
    m_status->setText(statusText());
    SettingsWindow::FeedMark mark;
    if (receiving()) {
        mark.refused = m_receiver.hasLast() && m_receiver.last().refused;
        mark.text = QStringLiteral("Приём по сети: %1").arg(statusText());
    }
    m_window.setFeedMark(mark);
}

ReceiveDialog::ReceiveDialog(QWidget* parent, const ReceiveControls::Place& now, bool receiving)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ReceiveDialog"));
    setWindowTitle(QStringLiteral("Приём результатов по сети"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        QStringLiteral("Табло принимает результаты, которые SportOrg и MeOS отправляют по сети "
                       "площадки. Вставьте адрес в программу хронометража."),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* form = new QFormLayout;
    m_address = new QLineEdit(now.address, this);
    m_address->setObjectName(QStringLiteral("receiveAddress"));
    m_address->setPlaceholderText(QStringLiteral("все адреса компьютера"));
    m_port = new QSpinBox(this);
    m_port->setObjectName(QStringLiteral("receivePort"));
    m_port->setRange(1, 65535);
    m_port->setValue(now.port);
    m_key = new QLineEdit(now.key, this);
    m_key->setObjectName(QStringLiteral("receiveKey"));
    m_key->setReadOnly(true);
    auto* newKey = new QPushButton(QStringLiteral("Новый ключ"), this);
    newKey->setObjectName(QStringLiteral("receiveNewKey"));
    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(m_key, 1);
    keyRow->addWidget(newKey);
    m_file = new QLineEdit(now.file, this);
    m_file->setObjectName(QStringLiteral("receiveFile"));
    m_file->setPlaceholderText(QStringLiteral("по файлу на программу в папке данных пользователя"));
    form->addRow(QStringLiteral("Адрес:"), m_address);
    form->addRow(QStringLiteral("Порт:"), m_port);
    form->addRow(QStringLiteral("Ключ:"), keyRow);
    form->addRow(QStringLiteral("Файл:"), m_file);
    m_files = new QLabel(this);
    m_files->setObjectName(QStringLiteral("receiveFiles"));
    m_files->setTextFormat(Qt::PlainText);
    form->addRow(QString(), m_files);

    auto copyRow = [this](QLineEdit* edit, const QString& name) {
        edit->setObjectName(name);
        edit->setReadOnly(true);
        auto* copy = new QPushButton(QStringLiteral("Копировать"), this);
        copy->setObjectName(name + QStringLiteral("Copy"));
        connect(copy, &QPushButton::clicked, this,
                [edit] { QApplication::clipboard()->setText(edit->text()); });
        auto* row = new QHBoxLayout;
        row->addWidget(edit, 1);
        row->addWidget(copy);
        return row;
    };
    m_sportOrg = new QLineEdit(this);
    m_meos = new QLineEdit(this);
    m_password = new QLineEdit(this);
    m_sportOrg->setMinimumWidth(420);
    form->addRow(QStringLiteral("SportOrg, онлайн-адрес:"),
                 copyRow(m_sportOrg, QStringLiteral("sportOrgAddress")));
    form->addRow(QStringLiteral("MeOS, адрес (URL):"),
                 copyRow(m_meos, QStringLiteral("meosAddress")));
    form->addRow(QStringLiteral("MeOS, пароль:"),
                 copyRow(m_password, QStringLiteral("meosPassword")));
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(this);
    auto* start =
        buttons->addButton(receiving ? QStringLiteral("Применить") : QStringLiteral("Принимать"),
                           QDialogButtonBox::AcceptRole);
    start->setObjectName(QStringLiteral("receiveStart"));
    if (receiving) {
        auto* stop =
            buttons->addButton(QStringLiteral("Не принимать"), QDialogButtonBox::ResetRole);
        stop->setObjectName(QStringLiteral("receiveStop"));
        connect(stop, &QPushButton::clicked, this, [this] {
            m_stop = true;
            accept();
        });
    }
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(newKey, &QPushButton::clicked, this, [this] {
        m_key->setText(MakeReceiveKey());
        showAddresses();
    });
    connect(m_address, &QLineEdit::textChanged, this, &ReceiveDialog::showAddresses);
    connect(m_file, &QLineEdit::textChanged, this, &ReceiveDialog::showAddresses);
    connect(m_port, &QSpinBox::valueChanged, this, &ReceiveDialog::showAddresses);
    showAddresses();
}

ReceiveControls::Place ReceiveDialog::place() const {
    return {m_address->text().trimmed(), m_port->value(), m_key->text(), m_file->text().trimmed()};
}

void ReceiveDialog::showAddresses() {
    const QString typed = m_address->text().trimmed();
    const bool everywhere = typed.isEmpty() || typed == u"0.0.0.0" || typed == u"::";
    const QString host = everywhere ? LanAddress() : typed;
    m_sportOrg->setText(SportOrgUrl(host, m_port->value(), m_key->text()));
    m_meos->setText(MeosUrl(host, m_port->value()));
    m_password->setText(m_key->text());
    const QString file = m_file->text().trimmed();
    m_files->setText(file.isEmpty()
                         ? QStringLiteral("SportOrg → %1\nMeOS → %2")
                               .arg(ShortPath(DefaultReceiveFile(TimingProgram::SportOrg)),
                                    ShortPath(DefaultReceiveFile(TimingProgram::Meos)))
                         : QStringLiteral("SportOrg и MeOS → %1")
                               .arg(ShortPath(QFileInfo(file).absoluteFilePath())));
    m_sportOrg->setCursorPosition(0);
}

std::optional<ReceiveControls::Choice>
AskReceivePlace(QWidget* parent, const ReceiveControls::Place& now, bool receiving) {
    ReceiveDialog dialog(parent, now, receiving);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return ReceiveControls::Choice{dialog.place(), !dialog.stopAsked()};
}
