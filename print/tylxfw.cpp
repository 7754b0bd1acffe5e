/*
 * Previews and prints an envelope for the current record of a TylxfwContext through the waybill
 * layout. The toolbar shows the record position, the zoom and two offset boxes. A strip of preset
 * buttons picks the envelope sheet size and shows that preset's feeding picture and instructions
 * beside or above the sheet. context_ is the shared state: fill loads data, move steps through
 * records, and offsets shift both the preview in drawSheet and the printed page in printShown.
 */
#include "tylxfw.h"

#include "core/list_file.h"
#include "core/prompt_service.h"
#include "print/paper_panel.h"
#include "print/print_job.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTemporaryFile>
#include <QToolButton>
#include <QVBoxLayout>

namespace print {

namespace {

// The preview draws what a printer of this resolution prints, scaled to the zoom, so fonts and
// positions keep their printed proportions at every zoom.
constexpr int kPreviewDpi = 600;

// The hint becomes the tool tip; the dialog itself sets and parses the box's text.
QLineEdit *offsetBox(const QString &hint)
{
    auto *box = new QLineEdit;
    box->setToolTip(hint);
    box->setMaximumWidth(70);
    return box;
}

} // namespace

Tylxfw::Tylxfw(waybill::WaybillLayout &layout, TylxfwContext context, QWidget *parent)
    : QDialog(parent), Edit1(new QLineEdit), Edit2(new QLineEdit),
      Edit3(offsetBox(QStringLiteral("水平方向整体移动距离，向左移动数值变小，向右数值变大（单位为0.1毫米）"))),
      Edit4(offsetBox(QStringLiteral("垂直方向整体移动距离，向上移动数值变小，向下数值变大（单位为0.1毫米）"))),
      zoomBox(new QComboBox), layout_(layout), context_(std::move(context)), sheet_(envelopeSheet(layout.feed())),
      scroll_(new QScrollArea), lower_(new QWidget), guideArea_(new QScrollArea), guide_(new QWidget), picture_(new QLabel), text_(new QLabel)
{
    setWindowTitle(QStringLiteral("预览信封打印效果"));
    setWindowState(Qt::WindowMaximized);

    auto *bar = new QHBoxLayout;
    // The position boxes are display only and take no focus; showPosition writes them.
    for (QLineEdit *box : {Edit1, Edit2}) {
        box->setReadOnly(true);
        box->setFocusPolicy(Qt::NoFocus);
        box->setMaximumWidth(70);
    }
    bar->addWidget(new QLabel(QStringLiteral("第")));
    bar->addWidget(Edit1);
    bar->addWidget(new QLabel(QStringLiteral("共")));
    bar->addWidget(Edit2);
    bar->addWidget(new QLabel(QStringLiteral("比例")));
    zoomBox->addItems({QStringLiteral("25%"), QStringLiteral("50%"), QStringLiteral("75%"), QStringLiteral("100%")});
    zoomBox->setCurrentText(QStringLiteral("50%"));
    bar->addWidget(zoomBox);
    const auto button = [&](const QString &caption) {
        auto *b = new QPushButton(caption);
        // With autoDefault off, no button becomes the default that Enter in an offset box would
        // press.
        b->setAutoDefault(false);
        bar->addWidget(b);
        return b;
    };
    QPushButton *previous = button(QStringLiteral("前一页"));
    QPushButton *next = button(QStringLiteral("后一页"));
    QPushButton *printButton = button(QStringLiteral("打印"));
    printButton->setToolTip(QStringLiteral("打印当前显示页面"));
    QPushButton *close = button(QStringLiteral("关闭"));
    bar->addSpacing(20);
    bar->addWidget(new QLabel(QStringLiteral("位置校正：")));
    bar->addWidget(new QLabel(QStringLiteral("左边距")));
    bar->addWidget(Edit3);
    bar->addWidget(new QLabel(QStringLiteral("上边距")));
    bar->addWidget(Edit4);
    bar->addStretch();

    auto *strip = new QHBoxLayout;
    static const char *const names[] = {"Image1", "Image2", "Image3", "Image4", "Image6", "Image7"};
    // i also indexes names and envelopePresets(), so both need at least as many entries as
    // presetButtons.
    for (int i = 0; i < int(presetButtons.size()); ++i) {
        auto *b = new QToolButton;
        b->setObjectName(QString::fromLatin1(names[i]));
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setIconSize(QSize(96, 72));
        const QPixmap thumbnail(layout_.folder().settings() + envelopePresets()[size_t(i)].picture);
        // Without a thumbnail the button shows its 1-based number.
        if (thumbnail.isNull())
            b->setText(QString::number(i + 1));
        else
            b->setIcon(thumbnail);
        connect(b, &QToolButton::clicked, this, [this, i] { choosePreset(i); });
        strip->addWidget(b);
        presetButtons[size_t(i)] = b;
    }
    strip->addStretch();

    panel_ = new PaperPanel([this](QPainter &painter) { drawSheet(painter, zoom_); });
    auto *area = new QWidget;
    panel_->setParent(area);
    // The panel sits 10 pixels in and 4 down; sizeSheet makes the area 20 wider and 8 higher to
    // keep those margins.
    panel_->move(10, 4);
    scroll_->setWidget(area);
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    picture_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picture_->setParent(guide_);
    text_->setParent(guide_);
    guideArea_->setWidget(guide_);
    guideArea_->setWidgetResizable(true);
    guideArea_->setFrameShape(QFrame::NoFrame);
    guideArea_->hide();
    // placeGuide reaches this grid through lower_->layout(), so the grid must exist before the
    // first placement.
    new QGridLayout(lower_);
    placeGuide(PictureSide::Left);

    auto *layoutBox = new QVBoxLayout(this);
    layoutBox->addLayout(bar);
    layoutBox->addLayout(strip);
    layoutBox->addWidget(lower_, 1);

    Edit3->setText(QString::number(context_.offsets.h));
    Edit4->setText(QString::number(context_.offsets.v));
    connect(Edit3, &QLineEdit::editingFinished, this, [this] { offsetEdited(Edit3); });
    connect(Edit4, &QLineEdit::editingFinished, this, [this] { offsetEdited(Edit4); });
    connect(previous, &QPushButton::clicked, this, [this] { step(-1); });
    connect(next, &QPushButton::clicked, this, [this] { step(1); });
    connect(zoomBox, &QComboBox::currentTextChanged, this, &Tylxfw::setZoom);
    connect(close, &QPushButton::clicked, this, &Tylxfw::accept);
    connect(printButton, &QPushButton::clicked, this, [this] {
        QPrinter printer(QPrinter::HighResolution);
        printShown(printer, true);
    });

    // setZoom sizes the panel, refill loads the context's data and showPosition fills the position
    // boxes.
    setZoom(zoomBox->currentText());
    refill();
    showPosition();
}

QWidget *Tylxfw::sheetPanel() const { return panel_; }

// Empty while the guide is hidden, which includes a preset whose picture failed to load.
QString Tylxfw::instructions() const { return guideArea_->isHidden() ? QString() : text_->text(); }

void Tylxfw::setZoom(const QString &zoom)
{
    if (zoomBox->currentText() != zoom)
        zoomBox->setCurrentText(zoom);
    zoom_ = envelopeZoom(zoom);
    sizeSheet();
}

void Tylxfw::sizeSheet()
{
    // Example: zoom_ 2.0 and a sheet width of 2200 give 2200 * 2.0 / 10 = 440 pixels.
    const int w = waybill::roundHalfEven(zoom_ * sheet_.width / 10);
    const int h = waybill::roundHalfEven(zoom_ * sheet_.height / 10);
    panel_->resize(w, h);
    scroll_->widget()->resize(w + 20, h + 8);
    panel_->update();
}

void Tylxfw::refill()
{
    // A failed fill is only reported; the panel repaints with whatever the context holds.
    if (const std::optional<QString> failure = context_.fill())
        core::prompts().notice(*failure);
    panel_->update();
}

void Tylxfw::showPosition()
{
    const auto [record, count] = context_.position();
    Edit1->setText(QString::number(record));
    Edit2->setText(QString::number(count));
}

void Tylxfw::step(int delta)
{
    context_.move(delta);
    refill();
    showPosition();
}

void Tylxfw::offsetEdited(QLineEdit *box)
{
    Offsets edited = context_.offsets;
    // value refers into the copy, so context_.offsets changes only through setOffsets, after a
    // good parse.
    int &value = box == Edit3 ? edited.h : edited.v;
    const int before = value;
    bool ok = false;
    value = box->text().trimmed().toInt(&ok);
    // Text that is not a whole number, such as "12a", puts the old value back in the box and
    // leaves the offsets unchanged.
    if (!ok) {
        box->setText(QString::number(before));
        core::prompts().message(QStringLiteral("请输入正确数字！"));
        return;
    }
    setOffsets(edited);
}

void Tylxfw::setOffsets(const Offsets &offsets)
{
    context_.offsets = offsets;
    // Both boxes are rewritten from the stored numbers, so an entry of " 007" is shown as 7.
    Edit3->setText(QString::number(offsets.h));
    Edit4->setText(QString::number(offsets.v));
    if (context_.offsetsChanged)
        context_.offsetsChanged(offsets);
    panel_->update();
}

void Tylxfw::placeGuide(PictureSide side)
{
    auto *grid = static_cast<QGridLayout *>(lower_->layout());
    grid->removeWidget(guideArea_);
    grid->removeWidget(scroll_);
    // A widget holds one layout at a time, so the old one is deleted before the new box layout
    // takes the picture and text.
    delete guide_->layout();
    // For a top guide the picture and text sit side by side above the sheet; beside the sheet they
    // are stacked.
    QBoxLayout *inside = side == PictureSide::Top ? static_cast<QBoxLayout *>(new QHBoxLayout(guide_))
                                                  : new QVBoxLayout(guide_);
    inside->setContentsMargins(0, 0, 0, 0);
    inside->addWidget(picture_, 0, Qt::AlignLeft | Qt::AlignTop);
    inside->addWidget(text_, 1);
    // Stretch is cleared on the first two rows and columns so that no earlier placement carries
    // over; the sheet's cell then gets the stretch.
    for (int i = 0; i < 2; ++i) {
        grid->setRowStretch(i, 0);
        grid->setColumnStretch(i, 0);
    }
    switch (side) {
    case PictureSide::Left:
        grid->addWidget(guideArea_, 0, 0);
        grid->addWidget(scroll_, 0, 1);
        grid->setColumnStretch(1, 1);
        break;
    case PictureSide::Right:
        grid->addWidget(scroll_, 0, 0);
        grid->addWidget(guideArea_, 0, 1);
        grid->setColumnStretch(0, 1);
        break;
    case PictureSide::Top:
        grid->addWidget(guideArea_, 0, 0);
        grid->addWidget(scroll_, 1, 0);
        grid->setRowStretch(1, 1);
        break;
    }
}

void Tylxfw::choosePreset(int index)
{
    const EnvelopePreset &preset = envelopePresets()[size_t(index)];
    sheet_ = preset.sheet;
    sizeSheet();
    for (int i = 0; i < int(presetButtons.size()); ++i)
        presetButtons[size_t(i)]->setChecked(i == index);
    const QString settings = layout_.folder().settings();
    const QPixmap picture(settings + preset.picture);
    // Without its picture the guide is hidden and no offset correction runs; the new sheet size
    // stays.
    if (picture.isNull()) {
        guideArea_->hide();
        core::prompts().notice(QStringLiteral("找不到送纸示意图片：") + settings + preset.picture);
        return;
    }
    picture_->setPixmap(picture);
    picture_->setFixedSize(picture.size());
    // The instructions are the list file's lines joined with newlines.
    text_->setText(core::readListFile(settings + preset.instructions).join(QLatin1Char('\n')));
    placeGuide(preset.side);
    // Beside the sheet as wide as the picture, above it as high.
    const int bar = guideArea_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
    const bool top = preset.side == PictureSide::Top;
    guideArea_->setMaximumSize(top ? QWIDGETSIZE_MAX : picture.width() + bar, top ? picture.height() + bar : QWIDGETSIZE_MAX);
    guideArea_->setMinimumWidth(top ? 0 : picture.width() + bar);
    guideArea_->show();
    // correctOffsets receives the preset, the current offsets and the layout's length and height,
    // plus one callback for yes-or-no questions and one that applies offsets through setOffsets
    // and shows a message.
    correctOffsets(
        preset, context_.offsets, layout_.length(), layout_.height(),
        [](const QString &question) { return core::prompts().confirm(question); },
        [this](const Offsets &offsets, const QString &message) {
            setOffsets(offsets);
            core::prompts().message(message);
        });
}

void Tylxfw::drawSheet(QPainter &painter, double dotsPerMm) const
{
    // The layout is drawn as for a 600 dpi printer, with the offsets in tenths of a millimetre, so
    // preview positions match printed ones.
    const DeviceGeometry device = DeviceGeometry::forDpi(kPreviewDpi, kPreviewDpi, waybill::Tenths(context_.offsets.h),
                                                         waybill::Tenths(context_.offsets.v));
    painter.save();
    // Example: at 3.0 dots per millimetre, 3.0 * 25.4 / 600 = 0.127 shrinks the 600 dpi drawing
    // onto the panel; save and restore keep that scale from reaching later painting.
    const double scale = dotsPerMm * 25.4 / kPreviewDpi;
    painter.scale(scale, scale);
    PrintTongXunAll_GuoChen(painter, layout_, context_.searchFields, device);
    painter.restore();
}

bool Tylxfw::printShown(QPrinter &printer, bool askPrinter)
{
    // mayPrint is optional; when it is set and answers false, printing is refused before any
    // dialog.
    if (context_.mayPrint && !context_.mayPrint()) {
        core::prompts().notice(QStringLiteral("无权打印信封！"));
        return false;
    }
    // The sheet shown is the paper: on its side when wider than high.
    const bool across = sheet_.width > sheet_.height;
    // The long side comes first. Example: a 2200 by 1100 sheet gives 2200, 1100 with vertical
    // feed, and 1100 by 2200 gives the same sizes with horizontal feed.
    const Paper paper{waybill::Tenths(std::max(sheet_.width, sheet_.height)),
                      waybill::Tenths(std::min(sheet_.width, sheet_.height)),
                      across ? waybill::Feed::Vertical : waybill::Feed::Horizontal};
    if (askPrinter) {
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() != QDialog::Accepted)
            return false;
    }
    // After the dialog, which gives a printer chosen there that printer's default paper.
    if (!setPrinter1(printer, paper)) {
        core::prompts().notice(QStringLiteral("不能正确设置打印机！"));
        return false;
    }
    // The data is filled again just before printing, and a failure stops the job.
    if (const std::optional<QString> failure = context_.fill()) {
        core::prompts().notice(*failure);
        return false;
    }
    panel_->update();
    // A PDF takes its name only once complete.
    const QString target = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
    // The temporary file lies in the target's folder; a job that is not a PDF never opens it, so
    // no file is created.
    QTemporaryFile written(QFileInfo(target).absolutePath() + QStringLiteral("/.velbor-XXXXXX.pdf"));
    if (!target.isEmpty()) {
        if (!written.open()) {
            core::prompts().notice(QStringLiteral("不能写入文件：") + target);
            return false;
        }
        // Opening creates the file and fixes its name; it is closed so the printer can write under
        // that name.
        written.close();
        printer.setOutputFileName(written.fileName());
    }
    const DeviceGeometry geometry =
        printfblvp(printer, waybill::Tenths(context_.offsets.h), waybill::Tenths(context_.offsets.v));
    const JobResult result =
        printWaybills(printer, layout_, context_.searchFields, geometry, 1, [](int) { return std::nullopt; });
    // The printer gets its original file name back whether or not the job failed.
    if (!target.isEmpty())
        printer.setOutputFileName(target);
    if (!result.error.isEmpty()) {
        core::prompts().notice(result.error);
        return false;
    }
    // A failed job returns before this, so only a finished PDF reaches putInPlace.
    if (!target.isEmpty() && !putInPlace(written, target)) {
        core::prompts().notice(QStringLiteral("不能写入文件：") + target);
        return false;
    }
    // True only when exactly one page came out.
    return result.pages == 1;
}

} // namespace print
