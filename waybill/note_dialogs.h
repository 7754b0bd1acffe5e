#pragma once
// The note windows: "留言数量设置" (Tliuyanw), the number of note areas, and "留言内容调整"
// (Tsetliuyan), one note's font, size and place. Both write the layout's parameter file at "保存".

#include "waybill/waybill_layout.h"

#include <QDialog>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace waybill {

// Two thirds of the way across the screen, vertically centred: where the note and icon windows open.
void placeBesideCanvas(QWidget *window);

// The four arrow buttons that move a note or the icon by one pixel.
struct NudgeArrows {
    QToolButton *left, *right, *up, *down;
};
NudgeArrows addNudgeArrows(QWidget *parent, QHBoxLayout *row, const std::function<void(QPoint)> &nudge);

class Tliuyanw : public QDialog {
    Q_OBJECT
public:
    explicit Tliuyanw(WaybillLayout &layout, QWidget *parent = nullptr);

    QLineEdit *Edit1 = nullptr; // the count, 0 to 30
    QToolButton *upButton = nullptr, *downButton = nullptr;
    QPushButton *saveButton = nullptr, *backButton = nullptr;

    // "保存": the box as the count, and the whole record written.
    bool save();

private:
    // Each click of the arrows stores the count at once.
    void step(int by);

    WaybillLayout &layout_;
};

class Tsetliuyan : public QDialog {
    Q_OBJECT
public:
    Tsetliuyan(WaybillLayout &layout, int note, QWidget *parent = nullptr);

    QLineEdit *Edit1 = nullptr; // "字体名称": a click opens the font dialog
    QLineEdit *Edit2 = nullptr; // "尺寸"
    QSpinBox *UpDown1 = nullptr, *UpDown2 = nullptr; // "显示窗口宽度", "显示窗口高度"
    QToolButton *leftButton = nullptr, *rightButton = nullptr, *upButton = nullptr, *downButton = nullptr;
    QPushButton *saveButton = nullptr, *backButton = nullptr;

    // The font and colour dialogs unless replaced; nullopt when cancelled.
    std::function<std::optional<FontEntry>(const FontEntry &current)> chooseFont;

    bool save();
    // "返回": the note as it was when the window opened.
    void back();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    NoteArea &area();

    WaybillLayout &layout_;
    int note_;
    NoteArea original_;
};

} // namespace waybill
