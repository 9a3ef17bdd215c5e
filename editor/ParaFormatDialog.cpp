/*
 * Builds the paragraph dialog: an indentation group of three spin boxes, an alignment group of
 * three radio buttons, a spacing group of three spin boxes, and OK/Cancel. SetValues rounds a
 * paragraph's point values to whole points for the boxes. Values reads the boxes back into a
 * TParaAttributes whose Fields mark which attributes the dialog sets. The indents are always
 * included, the alignment only when a button is checked, and the spacing only while SpacingGroup
 * is enabled, so a caller that disables that group leaves spacing out of the result.
 */
#include "editor/ParaFormatDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Makes a spin box for a point value, owned by the given group, with the full signed 16-bit range
// and a " pt" suffix; the spacing boxes raise the minimum afterwards.
QSpinBox* pointsBox(QWidget* parent, const QString& name, int step = 1)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(-32768, 32767);
    box->setSingleStep(step);
    box->setSuffix(QStringLiteral(" pt"));
    return box;
}

int whole(double points)
{
    // std::lround rounds halves away from zero: 2.5 gives 3, -2.5 gives -3, 12.4 gives 12.
    return int(std::lround(points));
}

} // namespace

TParaFormatDlg::TParaFormatDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ParaFormatDlg"));
    setWindowTitle(QStringLiteral("Paragraph"));

    auto* indentation = new QGroupBox(QStringLiteral(" Indentation "), this);
    LeftIndent = pointsBox(indentation, QStringLiteral("LeftIndent"));
    RightIndent = pointsBox(indentation, QStringLiteral("RightIndent"));
    FirstIndent = pointsBox(indentation, QStringLiteral("FirstIndent"));
    auto* indents = new QFormLayout(indentation);
    indents->addRow(QStringLiteral("&Left: "), LeftIndent);
    indents->addRow(QStringLiteral("&Right: "), RightIndent);
    indents->addRow(QStringLiteral("&First line: "), FirstIndent);

    auto* alignment = new QGroupBox(QStringLiteral(" Alignment "), this);
    AlignLeft = new QRadioButton(QStringLiteral("Left"), alignment);
    AlignRight = new QRadioButton(QStringLiteral("Right"), alignment);
    AlignCenter = new QRadioButton(QStringLiteral("Center"), alignment);
    AlignLeft->setObjectName(QStringLiteral("AlignLeft"));
    AlignRight->setObjectName(QStringLiteral("AlignRight"));
    AlignCenter->setObjectName(QStringLiteral("AlignCenter"));
    auto* aligns = new QVBoxLayout(alignment);
    aligns->addWidget(AlignLeft);
    aligns->addWidget(AlignRight);
    aligns->addWidget(AlignCenter);
    // A fresh dialog starts at Left, so Values reports an alignment unless SetValues clears every
    // button.
    AlignLeft->setChecked(true);

    SpacingGroup = new QGroupBox(QStringLiteral(" Spacing "), this);
    SpaceBefore = pointsBox(SpacingGroup, QStringLiteral("SpaceBefore"));
    SpaceAfter = pointsBox(SpacingGroup, QStringLiteral("SpaceAfter"));
    LineSpacing = pointsBox(SpacingGroup, QStringLiteral("LineSpacing"), 5);
    // Spacing cannot go below 0, while the indents keep their negative range, so a first line can
    // hang left of the left indent.
    SpaceBefore->setMinimum(0);
    SpaceAfter->setMinimum(0);
    LineSpacing->setMinimum(0);
    LineSpacing->setToolTip(QStringLiteral("0 for single spacing; otherwise at least this many points"));
    auto* spacing = new QFormLayout(SpacingGroup);
    spacing->addRow(QStringLiteral("Space &before: "), SpaceBefore);
    spacing->addRow(QStringLiteral("Space &after: "), SpaceAfter);
    spacing->addRow(QStringLiteral("Li&ne spacing: "), LineSpacing);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(indentation);
    top->addWidget(alignment);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(SpacingGroup);
    layout->addWidget(buttons);
}

void TParaFormatDlg::SetValues(const TParaAttributes& a)
{
    LeftIndent->setValue(whole(a.LeftIndent));
    RightIndent->setValue(whole(a.RightIndent));
    FirstIndent->setValue(whole(a.FirstIndent));
    switch (a.Alignment) {
    case TParaAlignment::Right:
        AlignRight->setChecked(true);
        break;
    case TParaAlignment::Center:
        AlignCenter->setChecked(true);
        break;
    case TParaAlignment::Left:
        AlignLeft->setChecked(true);
        break;
    case TParaAlignment::Justify:
        // No button stands for justified text: none is checked, and OK keeps it.
        for (QRadioButton* b : {AlignLeft, AlignRight, AlignCenter}) {
            // An auto-exclusive button refuses to be unchecked while it is the checked one, so
            // exclusivity is turned off around setChecked(false) and then restored.
            b->setAutoExclusive(false);
            b->setChecked(false);
            b->setAutoExclusive(true);
        }
        break;
    }
    SpaceBefore->setValue(whole(a.SpaceBefore));
    SpaceAfter->setValue(whole(a.SpaceAfter));
    // Only the AtLeast and Exactly rules carry a point value; any other rule shows 0, which Values
    // reads back as single spacing. An Exactly value is shown as well, but Values turns every
    // positive value into AtLeast.
    const bool points =
        a.LineSpacingRule == TLineSpacingRule::AtLeast || a.LineSpacingRule == TLineSpacingRule::Exactly;
    LineSpacing->setValue(points ? whole(a.LineSpacing) : 0);
}

TParaAttributes TParaFormatDlg::Values() const
{
    TParaAttributes a;
    a.Fields = TParaField::LeftIndent | TParaField::RightIndent | TParaField::FirstIndent;
    // After a justified paragraph no button is checked, so the Alignment flag stays off and the
    // Left written below goes without it.
    if (AlignLeft->isChecked() || AlignRight->isChecked() || AlignCenter->isChecked())
        a.Fields |= TParaField::Alignment;
    a.LeftIndent = LeftIndent->value();
    a.RightIndent = RightIndent->value();
    a.FirstIndent = FirstIndent->value();
    a.Alignment = AlignRight->isChecked()    ? TParaAlignment::Right
                  : AlignCenter->isChecked() ? TParaAlignment::Center
                                             : TParaAlignment::Left;
    // A disabled spacing group leaves its three fields out of Fields, and its values stay at their
    // defaults.
    if (SpacingGroup->isEnabled()) {
        a.Fields |= TParaField::SpaceBefore | TParaField::SpaceAfter | TParaField::LineSpacing;
        a.SpaceBefore = SpaceBefore->value();
        a.SpaceAfter = SpaceAfter->value();
        // For example 0 gives Single with 0 points, and 14 gives AtLeast 14; the box's minimum of
        // 0 keeps the value from going negative.
        if (LineSpacing->value() <= 0) {
            a.LineSpacingRule = TLineSpacingRule::Single;
            a.LineSpacing = 0;
        } else {
            a.LineSpacingRule = TLineSpacingRule::AtLeast;
            a.LineSpacing = LineSpacing->value();
        }
    }
    return a;
}
