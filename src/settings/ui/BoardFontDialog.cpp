// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoardFontDialog.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

// The toolkit's font chooser as a part of another dialog: whatever would close it closes
// the dialog around it.
class EmbeddedFontChooser : public QFontDialog {
public:
    using QFontDialog::QFontDialog;
    std::function<void(int result)> finish;
    void done(int result) override {
        if (finish)
            finish(result);
    }
};

} // namespace

QFont ResolvedFont(const QFont& font) {
    const QFontInfo info(font);
    QFont resolved(font);
    resolved.setFamilies({info.family()});
    resolved.setFamily(info.family());
    // The style by the family's own name for it: a chooser that meets a style name the family
    // does not know ("Condensed" may be part of the family name) picks any style at all.
    resolved.setStyleName(QString());
    int nearest = INT_MAX;
    for (const QString& style : QFontDatabase::styles(info.family())) {
        if (QFontDatabase::italic(info.family(), style) != info.italic())
            continue;
        const int distance = std::abs(QFontDatabase::weight(info.family(), style) - info.weight());
        if (distance < nearest) {
            nearest = distance;
            resolved.setStyleName(style);
        }
    }
    if (font.pointSize() <= 0 && info.pointSize() > 0)
        resolved.setPointSize(info.pointSize());
    return resolved;
}

BoardFontDialog::BoardFontDialog(const QFont& font, const QColor& colour, const QColor& rowColour,
                                 QWidget* parent)
    : QDialog(parent), m_colour(colour), m_rowColour(rowColour) {
    setObjectName(QStringLiteral("BoardFontDialog"));
    setWindowTitle(QStringLiteral("Шрифт табло"));

    // The toolkit's chooser, embedded as a plain widget: its lists of faces, styles and
    // sizes are what operators know from every other program.
    auto* chooser = new EmbeddedFontChooser(this);
    // Enter in its lists, Enter and Escape close the chooser as the dialog it is; inside ours
    // they answer ours instead of leaving an empty frame.
    chooser->finish = [this](int result) { done(result); };
    m_fonts = chooser;
    m_fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    m_fonts->setWindowFlags(Qt::Widget);
    m_fonts->setCurrentFont(ResolvedFont(font));

    auto* colourLabel = new QLabel(QStringLiteral("Цвет &текста:"), this);
    m_colourButton = new QToolButton(this);
    m_colourButton->setObjectName(QStringLiteral("FontColourButton"));
    m_colourButton->setToolTip(QStringLiteral("Выбрать цвет текста"));
    m_colourButton->setIconSize(QSize(48, 18));
    colourLabel->setBuddy(m_colourButton);

    m_sample = new QLabel(this);
    m_sample->setObjectName(QStringLiteral("FontSample"));
    m_sample->setTextFormat(Qt::PlainText);
    m_sample->setText(QStringLiteral("1 в М21  Иванов Иван  45:10"));
    m_sample->setAutoFillBackground(true);
    m_sample->setMinimumHeight(48);
    m_sample->setContentsMargins(8, 4, 8, 4);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* colourRow = new QHBoxLayout;
    colourRow->addWidget(colourLabel);
    colourRow->addWidget(m_colourButton);
    colourRow->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_fonts);
    layout->addLayout(colourRow);
    layout->addWidget(m_sample);
    layout->addWidget(buttons);

    colourDialog = [this](const QColor& current) -> std::optional<QColor> {
        const QColor chosen =
            QColorDialog::getColor(current, this, QStringLiteral("Цвет текста табло"));
        return chosen.isValid() ? std::optional<QColor>(chosen) : std::nullopt;
    };

    connect(m_colourButton, &QToolButton::clicked, this, &BoardFontDialog::chooseColour);
    connect(m_fonts, &QFontDialog::currentFontChanged, this, &BoardFontDialog::showSample);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    showSample();
}

QFont BoardFontDialog::selectedFont() const {
    return m_fonts->currentFont();
}

void BoardFontDialog::setSelectedFont(const QFont& font) {
    m_fonts->setCurrentFont(font);
    showSample();
}

void BoardFontDialog::setSelectedColour(const QColor& colour) {
    if (!colour.isValid())
        return;
    m_colour = colour;
    showSample();
}

void BoardFontDialog::chooseColour() {
    if (!colourDialog)
        return;
    if (const std::optional<QColor> chosen = colourDialog(m_colour))
        setSelectedColour(*chosen);
}

void BoardFontDialog::showSample() {
    QPixmap swatch(m_colourButton->iconSize());
    swatch.fill(m_colour);
    {
        QPainter frame(&swatch);
        frame.setPen(palette().color(QPalette::WindowText));
        frame.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    }
    m_colourButton->setIcon(QIcon(swatch));

    QPalette sample = m_sample->palette();
    sample.setColor(QPalette::Window, m_rowColour);
    sample.setColor(QPalette::WindowText, m_colour);
    m_sample->setPalette(sample);
    QFont font = selectedFont();
    // The board fits the size to its rows; the sample only shows face and style.
    font.setPointSize(std::clamp(font.pointSize(), 8, 28));
    m_sample->setFont(font);
}
