// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/PublishControls.h"

#include "web/BoardPublisher.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QWidget>

PublishControls::PublishControls(BoardPublisher& publisher, QWidget& settingsWindow,
                                 Message message)
    : QObject(&settingsWindow), m_publisher(publisher), m_window(settingsWindow),
      m_message(std::move(message)), m_dialog(&AskPublishFolder) {
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    m_switch = new QAction(QStringLiteral("Публиковать табло в папку…"), this);
    m_switch->setObjectName(QStringLiteral("PublishSwitch"));
    m_switch->setCheckable(true);
    m_status = new QAction(this);
    m_status->setObjectName(QStringLiteral("PublishStatus"));
    m_status->setEnabled(false);
    connect(m_switch, &QAction::triggered, this, &PublishControls::toggle);
    connect(&m_publisher, &BoardPublisher::stateChanged, this, &PublishControls::showState);
    // As the browser items: in the window's menu and in the top strip's, which is all that
    // shows of the window once the board runs.
    for (QWidget* widget : {&m_window, m_window.findChild<QWidget*>(QStringLiteral("FilePanel"))}) {
        if (!widget)
            continue;
        widget->setContextMenuPolicy(Qt::ActionsContextMenu);
        widget->addActions({separator, m_switch, m_status});
    }
    showState();
}

void PublishControls::toggle() {
    if (m_publisher.isPublishing()) {
        m_publisher.stop();
        return;
    }
    const QString folder = m_dialog(&m_window, m_publisher.folder());
    if (!folder.isEmpty() && !m_publisher.start(folder) && m_message)
        m_message(QStringLiteral("Табло не публикуется\n%1").arg(m_publisher.errorString()));
    showState();
}

void PublishControls::showState() {
    m_switch->setChecked(m_publisher.isPublishing());
    const QString folder = QDir::toNativeSeparators(m_publisher.folder());
    if (m_publisher.isPublishing() && m_publisher.errorString().isEmpty())
        m_status->setText(
            QStringLiteral("Публикуется в %1 (№ %2, %3)")
                .arg(folder)
                .arg(m_publisher.sequence())
                .arg(m_publisher.lastMade().toLocalTime().toString(QStringLiteral("HH:mm:ss"))));
    else if (m_publisher.isPublishing())
        m_status->setText(
            QStringLiteral("Публикация с ошибкой: %1").arg(m_publisher.errorString()));
    else if (!m_publisher.errorString().isEmpty())
        m_status->setText(QStringLiteral("Не публикуется: %1").arg(m_publisher.errorString()));
    else
        m_status->setText(QStringLiteral("Не публикуется"));
}

QString AskPublishFolder(QWidget* parent, const QString& now) {
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("Папка для публикации табло"),
                                             now);
}
