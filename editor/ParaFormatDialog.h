#pragma once

#include "richtext/TextAttributes.h"

#include <QDialog>

class QGroupBox;
class QRadioButton;
class QSpinBox;

// The paragraph dialog: indents, alignment and spacing of the paragraphs at the caret, in
// whole points.
class TParaFormatDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TParaFormatDlg(QWidget* parent = nullptr);

    // Fills the boxes from a paragraph's attributes.
    void SetValues(const TParaAttributes& attributes);
    // The attributes the boxes hold, in the order the paragraph takes them: indents,
    // alignment, spacing; a line spacing of 0 or less is single spacing, else at least the
    // given points.
    TParaAttributes Values() const;

    QSpinBox* LeftIndent;
    QSpinBox* RightIndent;
    QSpinBox* FirstIndent;
    QRadioButton* AlignLeft;
    QRadioButton* AlignRight;
    QRadioButton* AlignCenter;
    QGroupBox* SpacingGroup;
    QSpinBox* SpaceBefore;
    QSpinBox* SpaceAfter;
    QSpinBox* LineSpacing;
};
