// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class BoardPublisher;
class QAction;
class QWidget;

// Publishing's switch and status line in the settings window's context menu, beside the web
// view's.
class PublishControls : public QObject {
    Q_OBJECT
public:
    // The folder the operator chose; empty when the dialog was cancelled.
    using FolderDialog = std::function<QString(QWidget* parent, const QString& now)>;
    using Message = std::function<void(const QString& text)>;

    PublishControls(BoardPublisher& publisher, QWidget& settingsWindow, Message message);

    BoardPublisher& publisher() const { return m_publisher; }
    QAction* switchAction() const { return m_switch; }
    QAction* statusAction() const { return m_status; }

    // Asks for a folder and publishes there, or stops publishing: what the menu entry does.
    void toggle();
    // Tests answer the dialog themselves.
    void setFolderDialog(FolderDialog dialog) { m_dialog = std::move(dialog); }

private:
    void showState();

    BoardPublisher& m_publisher;
    QWidget& m_window;
    Message m_message;
    QAction* m_switch = nullptr;
    QAction* m_status = nullptr;
    FolderDialog m_dialog;
};

// The dialog that asks for the folder.
QString AskPublishFolder(QWidget* parent, const QString& now);
