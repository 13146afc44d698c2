// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One command of a scenario file: its words (quoted strings already unescaped), and the lines of
// its block for the commands that take one.
struct ScenarioCommand {
    int line = 0;
    QStringList words;
    QStringList quoted; // for each word, "1" when it was written as a quoted string
    bool hasBlock = false;
    QStringList block;

    bool wasQuoted(int i) const { return i < quoted.size() && quoted[i] == QLatin1String("1"); }
};

struct ScenarioParseError {
    int line = 0;
    QString message;
};

struct ScenarioScript {
    std::vector<ScenarioCommand> commands;
};

// Unescapes \t \r \n \" \\ and \xHH (one byte of the UTF-8 text).
std::optional<QString> UnescapeScenarioText(const QString& text, QString* error);

// Parses a whole file; returns the error of the first line that cannot be read.
std::optional<ScenarioScript> ParseScenario(const QString& text, ScenarioParseError& error);
