// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fetch/AddressRead.h"
#include "session/BoardSession.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QRadioButton>
#include <QStringList>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class BoardWindow;
class SetupFiles;

// The operator's main window: holds every setting in the control that edits it, places and starts
// the board, and hands the opening, the reads and the board's cycle to its session. Handlers keep
// the names of the controls and events they serve and stay thin: read the controls, call the
// session or the logic, write the controls.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWindow(QWidget* parent = nullptr);
    ~SettingsWindow() override;

    // The board's state and its poll: the source and its reads, the group list and field grid
    // the controls show, the lines on show and the board's last view.
    BoardSession session{ReadResultsSource, SystemClock()};

    // The board window this window drives; set once, right after both exist.
    void setBoard(BoardWindow* board);
    BoardWindow* board() const { return m_board; }

    // Seams for the modal dialogs, so tests can answer them. Each returns nothing when the
    // operator cancels.
    std::function<std::optional<QString>()> openDialog;
    // The address dialog ("Адрес…"): a web address, or MeOS's information server by its host
    // and port; gives the address to read.
    std::function<std::optional<QString>()> addressDialog;
    struct FontChoice {
        QFont font;
        QColor colour;
    };
    std::function<std::optional<FontChoice>(const QFont& current, const QColor& colour)> fontDialog;
    std::function<std::optional<QColor>(const QColor& current)> colourDialog;
    // Tells the operator something went wrong (a file that cannot be opened, say).
    std::function<void(const QString& text)> messageBox;

    // Who writes a results file opened outside the open dialog. A file this program writes
    // (results received over the network) is replaced whole at each change, so every read is
    // taken as found, also a smaller one; and its lines are built as a result list's, so it
    // has a list's fields and first look: widths that follow the later writes, fitted to the
    // board at its first start.
    enum class FileWriter { Anyone, ThisProgram };
    // Opens a results file named outside the open dialog (the command line): a file that
    // cannot be read is reported and leaves the window as it was. True when it was opened. A
    // file that has not answered within BoardSession::openingWaitMs is taken as a setup's file is,
    // awaited.
    bool openResultsFile(const QString& path, FileWriter writer = FileWriter::Anyone);
    // The results file was just replaced by a part of this program that writes it (results
    // received over the network): in the current-finish view a running board takes it now
    // rather than at its next poll. Group pages keep their pace, and a tick under way is joined.
    // Before the board runs, the file is loaded again as the settling poll loads it.
    void takeFileChange();

    // A feed that writes the results file for the board (results received over the network):
    // its state joins the file's in the status mark, red when its last message was refused.
    // An empty text: none.
    struct FeedMark {
        bool refused = false;
        QString text;
    };
    void setFeedMark(const FeedMark& mark);

    // Takes a results file named by a setup: opened like the command line's, but one that
    // cannot be read yet is awaited, polled like an open one, and its first good read is its
    // first load. Reports nothing; the status mark tells how the read went.
    void awaitResultsFile(const QString& path, FileWriter writer = FileWriter::Anyone);

    // Saving and loading setups; owned by the window.
    SetupFiles* setupFiles = nullptr;

    // Handlers.
    void prepareControls();
    void chooseResultsFile();
    void chooseResultsAddress();
    void showAllSettings();
    void startBoard();
    void placeOnMonitor();
    void editFieldRow();
    void applyFieldSettings();
    void applyGroupMode();
    void chooseBoardFont();
    void chooseRowColour();
    void chooseHeaderColour();
    // The session's tick, load and wait (BoardSession::tick, load, waitForRead), for callers
    // that drive the window step by step.
    void pollTick();
    void loadResultsFile(bool firstLoad);
    void waitForRead();

    // Raises this window over a running board, as after a start.
    void keepAboveBoard();

    GroupMode groupMode() const;
    // The window's outer size, frame included.
    QSize outerSize() const;
    void setOuterSize(int width, int height);
    // The grid row that the grid's current row is (row 1 when none is current).
    int currentGridRow() const;
    void setCurrentGridRow(int row);

    // Dialog state: the board font with its colour, the two colours.
    QFont boardFont;
    QColor boardFontColour = Qt::white;
    QColor rowColour = QColor(0, 0, 64);
    QColor headerColour = Qt::red;

    // Controls, named as the operator's documentation names them.
    QLabel* fileStrip = nullptr;
    QToolButton* openButton = nullptr;
    QToolButton* addressButton = nullptr;
    QToolButton* settingsButton = nullptr;
    QToolButton* startButton = nullptr;
    QWidget* settingsPanel = nullptr;
    QGroupBox* outputBox = nullptr;
    QRadioButton* currentFinishButton = nullptr;
    QRadioButton* allGroupsButton = nullptr;
    QRadioButton* menGroupsButton = nullptr;
    QRadioButton* womenGroupsButton = nullptr;
    QRadioButton* tickedGroupsButton = nullptr;
    QListView* groupList = nullptr;
    QFrame* placementPanel = nullptr;
    QLabel* cornerLabel = nullptr;
    QLabel* widthLabel = nullptr;
    QLabel* heightLabel = nullptr;
    QComboBox* monitorBox = nullptr;
    QLineEdit* leftEdit = nullptr;
    QLineEdit* topEdit = nullptr;
    QLineEdit* widthEdit = nullptr;
    QLineEdit* heightEdit = nullptr;
    QFrame* pollStrip = nullptr;
    QLabel* pollSecondsLabel = nullptr;
    QLineEdit* pollSecondsEdit = nullptr;
    QLabel* rowsLabel = nullptr;
    QLineEdit* rowsEdit = nullptr;
    QLabel* pageUpToLabel = nullptr;
    QLineEdit* pageUpToEdit = nullptr;
    QLabel* columnsLabel = nullptr;
    QLineEdit* columnsEdit = nullptr;
    QTableView* fieldGrid = nullptr;
    QFrame* looksStrip = nullptr;
    QToolButton* fontButton = nullptr;
    QToolButton* rowColourButton = nullptr;
    QToolButton* headerColourButton = nullptr;
    QCheckBox* seeThroughBox = nullptr;
    // Beside the buttons of the file strip: whether the results file is being read.
    QLabel* fileStatusMark = nullptr;
    const FileReadStatus& readStatus() const { return session.readStatus(); }
    // How the last read of the results file failed; ReadFailure::None after a good one.
    ReadFailure lastReadFailure() const { return session.lastReadFailure(); }
    QFrame* fieldEditor = nullptr;
    QLabel* showLabel = nullptr;
    QComboBox* showBox = nullptr;
    QLabel* fieldWidthLabel = nullptr;
    QLineEdit* fieldWidthEdit = nullptr;
    QLabel* alignmentLabel = nullptr;
    QComboBox* alignmentBox = nullptr;
    QToolButton* applyFieldButton = nullptr;
    QLabel* wrapLabel = nullptr;
    QComboBox* wrapBox = nullptr;
    QTimer* pollTimer = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void buildControls();
    // The tab order as the window reads, the names a screen reader speaks, the focus mark, and
    // the keys that press the buttons.
    void setUpKeyboardAndNames();
    void connectHandlers();
    void goFull();
    void keepOnScreen();
    void openChosenFile(const QString& path);
    // Places the strip's labels and edits left to right, each label as wide as its text.
    void layOutPollStrip();
    void fitLabels();
    void fitAlignmentBox();
    // What the window makes of a load the session applied: a result list's widths and first
    // look, a setup's grid owed to the first load, the field editors.
    void takeLoad(const PolledLoad& load, const LoadReport& report, bool firstLoad);
    static BoardSession::Writer sessionWriter(FileWriter writer) {
        return writer == FileWriter::ThisProgram ? BoardSession::Writer::ThisProgram
                                                 : BoardSession::Writer::Anyone;
    }
    // The grid rows of shown fields that reach past a column of the board as the edits, the
    // grid and the font would start it.
    std::vector<int> fieldsPastColumn() const;
    // The board's font at the size the board would draw it, as the edits stand.
    QFont shownBoardFont() const;
    // The margin the board's rows would have (the header's top margin), as the edits stand.
    int shownPanelMargin() const;
    // A result list's first look made to fit a column of that board: the fields that cannot
    // are hidden in the grid, the least needed first, and a name still too wide narrowed.
    void fitListLook();
    // A result list's widths measured in the board's font and its first look fitted, once.
    void fitListToBoard();
    // Shows on the status mark how the reads of the results file go.
    void showReadStatus();
    void applyOuterSize();
    // Runs the colour dialog on `colour` under `title`; a confirmed choice replaces it.
    void chooseColour(QColor& colour, const QString& title);
    // The title of the colour dialog being run: it says which colour is chosen.
    QString m_colourTitle;
    // The ticked mode button, looked at in the order currentFinishButton, allGroupsButton,
    // menGroupsButton, womenGroupsButton, tickedGroupsButton.
    QRadioButton* tickedModeButton() const;

    // The open buttons go once a source is open: one run reads one source.
    void hideOpenButtons();
    // Names the source being read in the strip and the status mark's tooltip.
    void showSource(const QString& source);

    BoardWindow* m_board = nullptr;
    QSize m_outerSize;
    FeedMark m_feedMark;
    // The grid's fields are a result list's (named so in messages).
    bool m_listFields = false;
    // A result list's first look waits to be fitted to the board at its first start.
    bool m_lookToFit = false;
    // The longest texts of the list's fields at its last load, measured again at a start.
    std::vector<QStringList> m_listWidestTexts;
    // The texts last put in the field editors (show, width, alignment, wrap): an editor that
    // still holds its text has not been typed in, and follows its row when a load changes it.
    std::array<QString, 4> m_editorTexts;
    void showRowInEditors(bool keepTyped);
};
