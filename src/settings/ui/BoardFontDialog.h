// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>

#include <functional>
#include <optional>

class QFontDialog;
class QLabel;
class QToolButton;

// The face, style and size the font really draws with: a font asked for by a list of
// families falls back to the first one installed, and a dialog must open on that one, not on
// a first family the machine does not have.
QFont ResolvedFont(const QFont& font);

// The board font in one dialog: face, style and size as the toolkit's font chooser offers
// them, and the colour of the text, with a sample in both on the rows' background.
class BoardFontDialog : public QDialog {
    Q_OBJECT
public:
    BoardFontDialog(const QFont& font, const QColor& colour, const QColor& rowColour,
                    QWidget* parent = nullptr);

    QFont selectedFont() const;
    QColor selectedColour() const { return m_colour; }
    void setSelectedFont(const QFont& font);
    void setSelectedColour(const QColor& colour);

    // Asks for a new text colour; nothing when the operator cancels. Tests answer it.
    std::function<std::optional<QColor>(const QColor& current)> colourDialog;
    // Runs colourDialog from the colour button.
    void chooseColour();

private:
    void showSample();

    QFontDialog* m_fonts = nullptr;
    QToolButton* m_colourButton = nullptr;
    QLabel* m_sample = nullptr;
    QColor m_colour;
    QColor m_rowColour;
};
