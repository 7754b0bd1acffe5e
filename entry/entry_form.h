#pragma once
// What the customer and sender entry forms share: the "查找" row, the record navigator, the
// lookup row, the boxes built at run time, Enter down the boxes and the bottom buttons.

#include "box_geometry.h"
#include "entry_boxes.h"
#include "entry_context.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace entry {

class EntryForm : public QDialog {
    Q_OBJECT
public:
    ~EntryForm() override;

    data::ClientDataSet &dataSet() const { return dataSet_; }

    QComboBox *ComboBox1 = nullptr; // "查找" field
    QLineEdit *Edit3 = nullptr;     // "查找" value
    data::DBNavigator *DBNavigator1 = nullptr;
    QWidget *Panel2 = nullptr;      // the lookup row
    QComboBox *ComboBox2 = nullptr; // "查询项目"
    QLineEdit *Edit4 = nullptr;
    QCheckBox *CheckBox2 = nullptr; // "使用查询输入"
    QScrollArea *ScrollBox1 = nullptr;
    EntryBoxes *boxes = nullptr;
    QPushButton *SaveButton = nullptr, *SelectButton = nullptr, *ReturnButton = nullptr;

    // Builds the boxes, fills the lists and sets the rows; run each time the form is shown.
    virtual void FormActivate() = 0;
    // Enter in box `index`.
    void boxEnter(int index);
    // "使用查询输入" ticked or cleared by hand.
    void CheckBox2Click(bool checked);
    // The "保存" button.
    virtual void save() = 0;

protected:
    EntryForm(EntryContext &context, data::ClientDataSet &dataSet, const QString &caption, QWidget *parent);

    // What Enter does in a box before the focus moves on.
    virtual void enterAction(int index) {}
    virtual void Edit3Enter() = 0;
    virtual void Edit4Enter() {}
    // The lookup row's check box from the login row, as ticking it by hand would.
    void showLookupInput();
    // Shows "请输入数字！" for a number box holding text; false then.
    virtual bool numbersFit();
    void showEvent(QShowEvent *event) override;
    // Runs a step, showing the server's text instead of letting it escape.
    void guarded(const std::function<void()> &step);

    EntryContext &context_;
    data::ClientDataSet &dataSet_;
    QHBoxLayout *topRow = nullptr;
    QVBoxLayout *fixedArea = nullptr; // below the scroll box
    QHBoxLayout *buttonRow = nullptr;
    bool lookupInput_ = true; // whether the lookup value box can be used at all

private:
    std::unique_ptr<NumberGuard> numberGuard_;
    bool suppressedBefore_ = false;
};

} // namespace entry
