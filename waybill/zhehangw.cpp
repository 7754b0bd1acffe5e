/*
 * A dialog edits the wrap setting of each slot in the layout record: the wrap position from the
 * layout's right end, and the line gap, both in tenths of a millimetre. Choosing a side in the
 * first list fills the second list with that side's slot columns. Choosing a slot loads its
 * setting into the spin boxes. Each spin change writes to the record and runs the refill callback,
 * so the canvas shows the result at once. Save writes the parameter file and closes; Back only
 * closes, and changes already stored in the record stay there.
 */
#include "waybill/zhehangw.h"

#include "core/prompt_service.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

namespace waybill {

Tzhehangw::Tzhehangw(WaybillLayout &layout, std::function<void()> refill, QWidget *parent)
    : QDialog(parent), layout_(layout), refill_(std::move(refill))
{
    setWindowTitle(QStringLiteral("设置自动折行内容"));
    auto *grid = new QGridLayout(this);
    ListBox1 = new QListWidget(this);
    ListBox1->addItems({QStringLiteral("收件人内容"), QStringLiteral("发件人内容")});
    ListBox2 = new QListWidget(this);
    grid->addWidget(new QLabel(QStringLiteral("选择内容"), this), 0, 0);
    grid->addWidget(ListBox1, 1, 0, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("选择项目"), this), 0, 1);
    grid->addWidget(ListBox2, 1, 1, 4, 1);
    UpDown1 = new QSpinBox(this);
    UpDown1->setRange(10, 3000);
    UpDown1->setSingleStep(10);
    UpDown2 = new QSpinBox(this);
    UpDown2->setRange(0, 200);
    grid->addWidget(new QLabel(QStringLiteral("折行位置（距单据右端）"), this), 1, 2);
    grid->addWidget(UpDown1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("折行间距"), this), 2, 2);
    grid->addWidget(UpDown2, 2, 3);
    grid->addWidget(new QLabel(QStringLiteral("(尺寸单位0.1mm)"), this), 3, 2, 1, 2);
    saveButton = new QPushButton(QStringLiteral("保存"), this);
    backButton = new QPushButton(QStringLiteral("返回"), this);
    grid->addWidget(saveButton, 4, 2);
    grid->addWidget(backButton, 4, 3);

    connect(ListBox1, &QListWidget::currentRowChanged, this, [this] {
        ListBox2->clear();
        // The list row plus 1 is the slot number used by the record's wrap calls.
        for (const SlotItem &item : layout_.slotItems(side()))
            ListBox2->addItem(item.column);
    });
    connect(ListBox2, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row < 0)
            return;
        const WrapSetting wrap = layout_.record().wrap(side(), row + 1);
        // The blockers keep the loaded values from firing store, which would write them back and
        // refill for nothing.
        const QSignalBlocker position(UpDown1), gap(UpDown2);
        UpDown1->setValue(wrap.position.value());
        UpDown2->setValue(wrap.lineGap);
    });
    connect(UpDown1, &QSpinBox::valueChanged, this, &Tzhehangw::store);
    connect(UpDown2, &QSpinBox::valueChanged, this, &Tzhehangw::store);
    connect(saveButton, &QPushButton::clicked, this, [this] {
        if (layout_.SaveDanJu_CanShu())
            accept();
    });
    connect(backButton, &QPushButton::clicked, this, &QDialog::reject);
    resize(520, 300);
    core::centreOnScreen(this);
}

// Row 1 is the sender side; any other row, including no selection, counts as the recipient side.
Side Tzhehangw::side() const { return ListBox1->currentRow() == 1 ? Side::Sender : Side::Recipient; }

void Tzhehangw::store()
{
    const int row = ListBox2->currentRow();
    // Nothing is stored until both a side and a slot are chosen.
    if (ListBox1->currentRow() < 0 || row < 0)
        return;
    layout_.record().setWrap(side(), row + 1, {Tenths(UpDown1->value()), UpDown2->value()});
    refill_();
}

} // namespace waybill
