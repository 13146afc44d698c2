// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ScenarioScript.h"

#include <QString>

#include <memory>
#include <optional>

class SettingsWindow;
class BoardWindow;

// Plays one scenario on the real settings and board windows, through the handlers the controls
// call. The windows exist from the first command that needs them.
class ScenarioPlayer {
public:
    explicit ScenarioPlayer(QString resultsPath);
    ~ScenarioPlayer();

    // The failure of a command, or nothing when it held.
    std::optional<QString> run(const ScenarioCommand& command);

    void setFixedMetrics(bool fixed) { m_fixedMetrics = fixed; }

private:
    void ensureWindows();
    std::optional<QString> expect(const ScenarioCommand& command);
    std::optional<QString> expectBlock(const ScenarioCommand& command);
    std::optional<QString> click(const QString& name);

    QString m_path;
    bool m_fixedMetrics = false;
    int m_lockFd = -1;
    std::unique_ptr<SettingsWindow> m_settings;
    std::unique_ptr<BoardWindow> m_board;
    // Answers that the next dialog gives.
    std::optional<QString> m_openAnswer;
};
