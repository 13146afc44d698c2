// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "session/GroupModes.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

// Everything the settings window holds, as a setup file keeps it: texts as the controls hold
// them, colours as "#rrggbb", the monitor by its name with its 1-based place in the monitor
// list as the fallback. A value the file lacked or could not give stays empty, and whoever
// applies the setup leaves that control as it is.
struct BoardSetup {
    // The layout of the file this program writes; a file of a later layout is read as far as
    // its keys are understood.
    static constexpr int FormatVersion = 1;
    // A setup is a few kilobytes; a file far beyond any setup is not read at all.
    static constexpr qint64 MaxFileBytes = 4 * 1024 * 1024;
    // Typed texts are short; a longer one in a file was never typed.
    static constexpr int MaxTextLength = 256;
    // A path is as long as the system lets it be (in the bytes the system names files by,
    // its end included), and may hold any character but NUL, line breaks too.
    static constexpr int MaxPathBytes = 4096;
    static constexpr int MaxGroupNames = 100000;

    std::optional<QString> resultsPath;
    std::optional<GroupMode> mode;
    std::optional<QStringList> tickedGroups;

    std::optional<QString> pollSeconds;
    std::optional<QString> rows;
    std::optional<QString> pageUpTo;
    std::optional<QString> columns;

    // Columns 1 to 4 (show, width, alignment, wrap) of grid rows 1 .. size(); row numbers are
    // the rows' own. An empty list is a grid with no field rows. A row the file holds damaged
    // is nullopt: the grid keeps that row as it stands rather than losing its values.
    using GridRow = std::array<QString, 4>;
    std::optional<std::vector<std::optional<GridRow>>> grid;

    std::optional<QString> fontFamily;
    std::optional<QString> fontStyle;
    std::optional<int> fontPointSize;
    std::optional<int> fontWeight;
    std::optional<bool> fontItalic;
    std::optional<QString> fontColour;
    std::optional<QString> rowColour;
    std::optional<QString> headerColour;
    std::optional<bool> seeThrough;

    std::optional<QString> monitorName;
    std::optional<int> monitorNumber;
    std::optional<QString> left;
    std::optional<QString> top;
    std::optional<QString> width;
    std::optional<QString> height;

    // The board in browsers: whether it is served, and where. Plain values: the extension that
    // serves it fills and applies them. Serving is read only together with a port
    // the file gives, so a setup never opens a port it does not name.
    std::optional<bool> webServe;
    std::optional<QString> webAddress;
    std::optional<int> webPort;
    // The folder the board is published to for a web server; empty: not published.
    std::optional<QString> webPublish;
    // A name the venue's network gives the board's machine, which browsers may then use to
    // reach the web view (HostNameProblem holds none for it); empty: none beyond its own.
    std::optional<QString> webHost;

    // Results received from timing programs over the network: the port (receiving is on when
    // one is named), the address listened on, the key every message must carry, and the one
    // file both programs' events are kept in (empty: one file per program in the user's data
    // folder). A setup holding a key is written readable by its owner only.
    std::optional<int> receivePort;
    std::optional<QString> receiveAddress;
    std::optional<QString> receiveKey;
    std::optional<QString> receiveFile;

    bool operator==(const BoardSetup&) const = default;
};

// What reading a setup file gave: the values it could take and, in the operator's words, what
// it skipped and why. `readable` is false when the file could not be read at all.
struct SetupReading {
    BoardSetup setup;
    QStringList skipped;
    bool readable = false;
};

// Writes the setup to `path` in full (an earlier file there is replaced). Returns the reason
// in the operator's words when it cannot be written, nothing when it was.
std::optional<QString> WriteBoardSetup(const BoardSetup& setup, const QString& path);

// Reads a setup file: every value that is sound is taken, every other one is left out and
// named in `skipped`. Never fails on content: damaged lines, unknown keys and a later format
// lose only what they touch. A relative results path is taken from the setup file's folder.
// The file is opened once, without waiting on a pipe or a device, and read through that one
// handle only when it is a regular file of a setup's size: a name swapped for a pipe after
// any check is refused, never waited on.
SetupReading ReadBoardSetup(const QString& path);

// A text as a message shows it: every control character (a NUL, a line break in a value, an
// escape) made a visible sign, so that none cuts the message short or hides what follows it.
QString VisibleControls(const QString& text);

// Why `name` is not a host name a browser could send for the board (letters, digits and
// hyphens in parts of 1..63 between dots; no port, path, space or other sign), in the
// operator's words; empty when it is one.
QString HostNameProblem(const QString& name);

// The key words of the modes as the file writes them.
QString GroupModeKey(GroupMode mode);
std::optional<GroupMode> GroupModeFromKey(const QString& key);
