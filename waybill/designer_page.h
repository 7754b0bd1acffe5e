#pragma once
// The page "快递单设置": the canvas in its scroll box, the layout tree with its search on the right
// (Panel12) and the adjustment groups below (Panel10). A thin view over the LayoutDesigner: every
// control forwards to it and shows what it holds.

#include "waybill/layout_designer.h"

#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QAction;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QToolButton;
class QTreeWidget;

namespace print {
class LayoutCanvas;
}

namespace waybill {

class DesignerPage : public QWidget {
    Q_OBJECT
public:
    DesignerPage(LayoutDesigner &designer, QWidget *parent = nullptr);

    // Canvas area.
    QScrollArea *ScrollBox2 = nullptr;
    print::LayoutCanvas *Panel_xf = nullptr;
    // Panel12.
    QLineEdit *Edit11 = nullptr;
    QToolButton *BitBtn9 = nullptr; // "查找"
    QTreeWidget *TreeView3 = nullptr;
    // Panel10: "信封参数调整(单位0.1mm)".
    QSpinBox *UpDown1 = nullptr, *UpDown2 = nullptr; // their text boxes are Edit3 and Edit5
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr;     // "左边距", "上边距"
    QRadioButton *RadioButton3 = nullptr, *RadioButton4 = nullptr;
    // "收信人选项" and "发信人选项".
    std::array<QCheckBox *, LayoutDesigner::kRecipientBoxes> sxrcheckbox{};
    std::array<QCheckBox *, LayoutDesigner::kSenderBoxes> fxrcheck{};
    QSpinBox *UpDown5 = nullptr, *UpDown6 = nullptr, *UpDown7 = nullptr; // Edit8, Edit10, Edit12
    QPushButton *set_tb = nullptr, *Button6 = nullptr, *Button12 = nullptr, *Button1 = nullptr;
    QAction *undoAction = nullptr, *redoAction = nullptr;

    // Asks for a font and then a colour, both seeded from `current`; nullopt when either is
    // cancelled. The font and colour dialogs unless replaced (tests answer here).
    std::function<std::optional<FontEntry>(const FontEntry &current)> chooseFont;
    // The columns a side's slots may show: the directory grid's for recipients, the sender
    // table's for senders.
    std::function<QStringList(Side)> columns;
    // Fills the layout from the current records again.
    std::function<void()> refill;

    // Shows the loaded layout: canvas, tree selection, boxes, feed and check boxes.
    void showLayout();
    // The tree as the layout holds it.
    void fillTree();
    // The check boxes' captions and states after a side was built again.
    void showRecallBoxes();
    // Unsaved changes: in the designer, or offsets typed other than the record holds.
    bool isModified() const;
    // Before another layout or the end of the program: false when the user's changes must stay.
    bool confirmLeave();
    // "保存" while the page is shown.
    bool save();

    // "设置打印自动折行".
    void N20Click();
    // "查找" and Enter in Edit11.
    void BitBtn9Click();

Q_SIGNALS:
    // A node of the tree chosen by a click or found by "查找"; the shell opens it.
    void nodeChosen(int node);

private:
    QWidget *createPanel12();
    QWidget *createPanel10();
    void SetFont_To_Label(const ItemRef &item);
    // "定义选项" of a side.
    void defineFields(Side side);
    void Button6Click();
    void set_tbClick();
    void Memo2DblClick(int note);
    // The up-downs and feed buttons from the record, as no change of the user's.
    void showValues();

    LayoutDesigner &designer_;
};

} // namespace waybill
