#pragma once
// "设置自动折行内容" (Tzhehangw): each slot's wrap position and line gap. Every change is stored
// and the waybill filled again at once; "保存" writes the layout's parameter file.

#include "waybill/waybill_layout.h"

#include <QDialog>

#include <functional>

class QListWidget;
class QPushButton;
class QSpinBox;

namespace waybill {

class Tzhehangw : public QDialog {
    Q_OBJECT
public:
    Tzhehangw(WaybillLayout &layout, std::function<void()> refill, QWidget *parent = nullptr);

    QListWidget *ListBox1 = nullptr; // "选择内容": 收件人内容, 发件人内容
    QListWidget *ListBox2 = nullptr; // "选择项目": that side's slots
    QSpinBox *UpDown1 = nullptr;     // "折行位置（距单据右端）", 0.1 mm
    QSpinBox *UpDown2 = nullptr;     // "折行间距"
    QPushButton *saveButton = nullptr, *backButton = nullptr;

private:
    Side side() const;
    void store();

    WaybillLayout &layout_;
    std::function<void()> refill_;
};

} // namespace waybill
