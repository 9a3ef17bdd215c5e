#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <vector>

class QAction;
class QComboBox;
class QListWidget;
class QPushButton;
class TFormStorage;
class QToolBar;

// The buttons a tool bar can hold, grouped in named sections, and the layout it was designed
// with. A layout is the list of the buttons' object names in their order, "-" for a separator.
struct TToolBarDesign
{
    QToolBar* Bar = nullptr;
    struct TSection
    {
        QString Name;
        std::vector<QAction*> Buttons;
    };
    std::vector<TSection> Sections;
    QStringList Layout;

    QAction* Find(const QString& name) const;
};

namespace ToolBarLayout {

// The version of the stored layout; a layout of another version is not read.
constexpr int kVersion = 1;
inline const QString kSeparator = QStringLiteral("-");

// The bar's buttons in their order.
QStringList Current(const QToolBar& bar);
// Puts the named buttons on the bar in that order; unknown names are left out.
void Apply(const TToolBarDesign& design, const QStringList& layout);

// Writes the bar's layout to its section of the INI file: version, position, pixels per
// inch, size, count of buttons and each button's name and place.
void Save(TFormStorage& ini, const TToolBarDesign& design, int pixelsPerInch);
// Reads the layout back when there is one of this version written at the same pixels per
// inch; the stored layout, or an empty list when there is none to use.
QStringList Load(TFormStorage& ini, const TToolBarDesign& design, int pixelsPerInch);

} // namespace ToolBarLayout

// The customisation window of a tool bar: the buttons of each section on the left, the
// bar's buttons on the right; buttons are added, removed and moved, separators put between
// them, and the standard layout brought back.
class TToolBarSetupDlg : public QDialog
{
    Q_OBJECT
public:
    TToolBarSetupDlg(const TToolBarDesign& design, QWidget* parent = nullptr);

    // The layout the window shows.
    QStringList Layout() const;
    void SetLayout(const QStringList& layout);

    QComboBox* SectionBox;
    QListWidget* AvailableList;
    QListWidget* BarList;
    QPushButton *AddBtn, *RemoveBtn, *UpBtn, *DownBtn, *SeparatorBtn, *ResetBtn;

    void AddClick();
    void RemoveClick();
    void MoveClick(int step);
    void SeparatorClick();

private:
    void fillAvailable();
    void updateButtons();
    void addItem(const QString& name, int row);
    static QString buttonName(const QAction& action);

    const TToolBarDesign& m_design;
};
