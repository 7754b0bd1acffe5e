#pragma once
// "图表调整" (Ttbw): the icon's size, place, flag and picture. The picture's path goes to
// set/tubiaoName at "返回"; size and place reach the layout file with its next save.

#include "waybill/waybill_layout.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace waybill {

class Ttbw : public QDialog {
    Q_OBJECT
public:
    explicit Ttbw(WaybillLayout &layout, QWidget *parent = nullptr);

    QSpinBox *UpDown1 = nullptr, *UpDown2 = nullptr; // width and height, canvas pixels
    QCheckBox *CheckBox1 = nullptr;                   // "使用图标"
    QLineEdit *Edit1 = nullptr;                       // the picture's path
    QToolButton *findButton = nullptr;                // "查找图标文件"
    QToolButton *leftButton = nullptr, *rightButton = nullptr, *upButton = nullptr, *downButton = nullptr;
    QPushButton *backButton = nullptr;

    // The file dialog unless replaced; an empty text when cancelled.
    std::function<QString()> choosePicture;

    // "返回": the path as the only line of set/tubiaoName. False, after a notice naming the
    // file, when it cannot be written; the old file then stays as it was.
    bool back();

private:
    WaybillLayout &layout_;
};

} // namespace waybill
