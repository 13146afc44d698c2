// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "results/ResultsLoader.h"
#include "settings/logic/BoardSetup.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QAction;
class SettingsWindow;

// Setup files in the settings window: what the window holds written to a file and filled back
// into its controls, by the window's context menu, the file strip's and Ctrl+S / Ctrl+O.
//
// A loaded setup fills the controls in the order an operator would: the results file is opened
// first (so its first-load values and Settings lines apply), then the saved grid overrides
// them, then the group ticks, the mode, the cycle's edits, the looks, the monitor, the offsets
// and size (choosing a monitor resets them), and last the extensions added.
// Grid rows from a setup count as set by hand, so no later load replaces them with first-load
// values.
//
// A ticked group the file does not list yet is remembered and ticked at the load that brings
// it: a board started before the first finisher of a group must page through it once it
// comes. A results file that is missing when the setup is applied is awaited: the board polls
// for it, and its first good read counts as the first load, after which the saved grid is
// applied again over its Settings lines.
class SetupFiles : public QObject {
    Q_OBJECT
public:
    explicit SetupFiles(SettingsWindow& window);

    // Seams for the file dialogs, so tests can answer them; nothing when the operator cancels.
    std::function<std::optional<QString>()> saveDialog;
    std::function<std::optional<QString>()> loadDialog;

    QAction* saveAction = nullptr;
    QAction* loadAction = nullptr;

    // What an extension of the program beyond the window keeps in setups: it fills its values
    // into a setup being saved, and applies them from one being loaded, after the window's
    // own, returning what it could not apply and why.
    struct Extension {
        std::function<void(BoardSetup&)> collect;
        std::function<QStringList(const BoardSetup&)> apply;
    };
    void addExtension(Extension extension) { m_extensions.push_back(std::move(extension)); }

    // What the window, and every extension added, holds now.
    BoardSetup collect() const;
    // Fills the controls, then the extensions, from a setup; returns what it left out and why.
    QStringList apply(const BoardSetup& setup);

    // Writes / reads and applies a setup file; any trouble, and what a load skipped, goes to
    // the window's messageBox. True when the file was written / could be read.
    bool save(const QString& path);
    bool load(const QString& path);

    // The window calls this after each load has reached its models, before the group mode.
    void loadApplied(const LoadReport& report, bool firstLoad);

    // Ticks still waiting for their groups to appear in the file.
    const QStringList& pendingTicks() const { return m_pendingTicks; }

private:
    void chooseAndSave();
    void chooseAndLoad();
    void applyGrid(const std::vector<std::optional<BoardSetup::GridRow>>& grid);
    void tickPendingGroups();
    QString openFileOf(const BoardSetup& setup, QStringList& skipped);

    SettingsWindow& m_window;
    QStringList m_pendingTicks;
    // The saved grid, kept until the awaited results file has had its first load.
    std::optional<std::vector<std::optional<BoardSetup::GridRow>>> m_owedGrid;
    std::vector<Extension> m_extensions;
};
