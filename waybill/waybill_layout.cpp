/*
 * Loads one layout's parameter record and files into the items the canvas shows, and writes those
 * items back on save. Opening starts in the layout tree: a top-level node is selected and marked
 * opened. OpenXinFeng_CanShu_File then reads the .cs record, the background picture and the scale,
 * and builds slots, postal digits, notes and amount boxes from the record. Saving runs the other
 * way: LabelToXincs copies item positions and colours into the record, then the parameter, note
 * and tree files are written. The canvas size follows length, height and scale through sizeCanvas,
 * so every change to one of them must be followed by it.
 */
#include "waybill/waybill_layout.h"

#include "core/font_table.h"
#include "core/list_file.h"
#include "core/prompt_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QSaveFile>

namespace waybill {
namespace {

const QString kTreeFile = QStringLiteral("xinfeng_TreeView.List");
const QString kDefaultFile = QStringLiteral("moren_xinfeng");
const QString kIconFile = QStringLiteral("tubiaoName");
const QString kNoteSuffix = QStringLiteral(".留言");

// Items loaded outside the canvas come back inside it: before the start to 0, past the end to 8
// pixels inside it.
int clampIntoCanvas(int value, int extent)
{
    // Example with extent 500: -3 becomes 0, 510 becomes 492, and 500 itself stays 500.
    if (value < 0)
        return 0;
    return value > extent ? extent - 8 : value;
}

} // namespace

// Sizing here gives the canvas the plain scale at the 100-tenths minimum before any layout is
// loaded.
WaybillLayout::WaybillLayout(core::ProgramFolder folder) : folder_(std::move(folder)), tree_(LayoutTree::builtIn())
{
    sizeCanvas();
}

void WaybillLayout::sizeCanvas()
{
    canvas_ = QSize(scale_.toCanvas(length_).value(), scale_.toCanvas(height_).value());
}

void WaybillLayout::setLength(Tenths length)
{
    // The record keeps the value as given, but the designer works with the bounded one: 50 is
    // stored, while length_ becomes 100.
    record_.setLength(length);
    length_ = Tenths(qBound(kMinLength, length.value(), kMaxLength));
    sizeCanvas();
}

void WaybillLayout::setHeight(Tenths height)
{
    record_.setHeight(height);
    height_ = Tenths(qBound(kMinLength, height.value(), kMaxLength));
    sizeCanvas();
}

void WaybillLayout::spacePostalDigits(Side side)
{
    std::optional<PostalItem> &digits = postal(side);
    if (!digits)
        return;
    // Each step is converted from i times the spacing in tenths, so rounding is not added up digit
    // by digit. With a spacing of 50, digit 3 sits at the canvas width of 100 tenths from digit 1.
    const QPoint first = digits->digitPos[0];
    for (int i = 1; i < 6; ++i) {
        const int step = scale_.toCanvas(Tenths(record_.postalSpacing(side).value() * i)).value();
        digits->digitPos[i] = first + QPoint(step, 0);
    }
}

WaybillLayout::DesignState WaybillLayout::designState() const
{
    // postalAutoPad_ is not part of the snapshot; restoreDesignState takes it from the record
    // instead.
    return {record_, length_,   height_, canvas_, recipients_,  senders_, recipientPostal_,
            senderPostal_, notes_, amountBoxes_, icon_, feed_};
}

void WaybillLayout::restoreDesignState(const DesignState &state)
{
    record_ = state.record;
    length_ = state.length;
    height_ = state.height;
    canvas_ = state.canvas;
    recipients_ = state.recipients;
    senders_ = state.senders;
    recipientPostal_ = state.recipientPostal;
    senderPostal_ = state.senderPostal;
    notes_ = state.notes;
    amountBoxes_ = state.amountBoxes;
    icon_ = state.icon;
    feed_ = state.feed;
    // Taking the check mark from the restored record keeps it in step with the record's flag.
    postalAutoPad_ = record_.postalAutoPad();
}

QString WaybillLayout::name() const
{
    const int node = layoutNode();
    return node < 0 ? QString() : tree_.text(node);
}

int WaybillLayout::layoutNode() const
{
    const int selected = tree_.selected();
    // With no selection, or a lower-level node selected, the layout opened last is used. A result
    // below 0 gives name() an empty text.
    return selected >= 0 && tree_.isTopLevel(selected) ? selected : tree_.opened();
}

QString WaybillLayout::layoutFile(const QString &suffix) const { return folder_.layouts() + name() + suffix; }

void WaybillLayout::setPostalAutoPad(bool on)
{
    postalAutoPad_ = on;
    record_.setPostalAutoPad(on);
}

void WaybillLayout::chooseFeed(Feed feed)
{
    if (feed == feed_)
        return;
    feed_ = feed;
    record_.setFeed(feed);
    record_.setAutoPrinterSetup(true);
}

QFont WaybillLayout::canvasFont(const FontEntry &font) const
{
    QFont canvas = core::faceFont(font.name);
    // Kept at 1 pixel or more, since a small stored size can scale down to 0.
    canvas.setPixelSize(qMax(1, canvasFontPixels(scale_.canvasPoints(font.shownPointSize()))));
    canvas.setBold(font.bold);
    canvas.setItalic(font.italic);
    canvas.setUnderline(font.underline);
    canvas.setStrikeOut(font.strikeOut);
    return canvas;
}

QSize WaybillLayout::labelSize(const QString &text, const FontEntry &font) const
{
    const QFontMetrics metrics(canvasFont(font));
    return {metrics.horizontalAdvance(text), metrics.height()};
}

bool WaybillLayout::OpenXinFeng_CanShu_File()
{
    const QString layout = name();
    if (layout.isEmpty())
        return false;
    QString error;
    std::optional<LayoutRecord> read = LayoutRecord::readFile(layoutFile(QStringLiteral(".cs")), &error);
    // A non-empty error means the file exists but was refused. nullopt with no error means there
    // is no file.
    if (!error.isEmpty()) {
        core::prompts().notice(error);
        return false;
    }
    // Without a file the record stays the previous layout's: a new layout starts as its copy.
    if (read)
        record_ = *read;

    length_ = Tenths(qBound(kMinLength, record_.length().value(), kMaxLength));
    height_ = Tenths(qBound(kMinLength, record_.height().value(), kMaxLength));
    const QString picture = layoutFile(QStringLiteral(".jpg"));
    const bool hasPicture = QFileInfo::exists(picture);
    background_ = hasPicture ? QImageReader(picture).read() : QImage();
    // The scale depends on the layout's name and on whether a picture exists. It must be set
    // before sizeCanvas and before the items are built, because clamping and labelSize use it.
    scale_ = DesignerScale::forLayout(layout, hasPicture);
    sizeCanvas();

    icon_.rect = record_.iconRect();
    icon_.shown = record_.iconShown();
    postalAutoPad_ = record_.postalAutoPad();
    if (icon_.shown)
        loadTuBiaoFile();
    // Built after sizeCanvas, because clampIntoCanvas bounds stored positions by the new canvas.
    buildSlots(Side::Sender);
    buildSlots(Side::Recipient);
    // Showing the stored feed is no choice of the user's: automatic printer setup stays as stored.
    feed_ = record_.feed();
    buildNotes();
    // Order matters: resetAmountBoxes puts hknumber9 at the stored position, and SetJinEJianJu
    // spaces the others from it.
    resetAmountBoxes();
    SetJinEJianJu();
    return true;
}

void WaybillLayout::buildSlots(Side side)
{
    QList<SlotItem> &items = slotItems(side);
    items.clear();
    // Rebuilding clears the no-record caption mode for this side.
    setShowsNoRecord(side, false);
    for (int k = 1; k <= record_.slotCount(side); ++k) {
        SlotItem item;
        item.column = record_.slotColumn(side, k);
        item.font = record_.slotFont(side, k);
        const QPoint stored = record_.slotPos(side, k);
        item.pos = QPoint(clampIntoCanvas(stored.x(), canvas_.width()), clampIntoCanvas(stored.y(), canvas_.height()));
        // Until a fill runs, each label shows its column name.
        item.text = item.column;
        // The continuation line sits one label height lower. A label 18 px tall at y 40 puts it at
        // y 58.
        item.continuationPos = item.pos + QPoint(0, labelSize(item.text, item.font).height());
        // Only sender continuations get a caption; recipient continuations stay empty.
        if (side == Side::Sender)
            item.continuationText = item.column;
        items.append(item);
    }

    std::optional<PostalItem> &postalItem = postal(side);
    postalItem.reset();
    // A side without a postal column has no digit boxes at all.
    if (record_.postalColumn(side).isEmpty())
        return;
    PostalItem digits{record_.postalColumn(side), record_.postalFont(side), {}, {}};
    digits.digitPos[0] = record_.postalPos(side);
    // The digits show 1 to 6 as placeholders until a fill writes the postal code.
    for (int i = 0; i < 6; ++i)
        digits.digits[i] = QString::number(i + 1);
    postalItem = digits;
    spacePostalDigits(side);
}

void WaybillLayout::buildNotes()
{
    notes_.clear();
    for (int n = 1; n <= record_.noteCount(); ++n) {
        NoteArea note;
        const QSize stored = record_.noteSize(n);
        // Notes are at least 30 by 20. An x outside the canvas resets to 0 rather than being
        // clamped like slots, and y is only raised to 0.
        note.size = QSize(qMax(stored.width(), 30), qMax(stored.height(), 20));
        const QPoint pos = record_.notePos(n);
        note.pos = QPoint(pos.x() < 0 || pos.x() > canvas_.width() ? 0 : pos.x(), qMax(pos.y(), 0));
        note.font = record_.noteFont(n);
        // This placeholder stays unless a note file is found.
        note.lines = QStringList{QStringLiteral("留言%1").arg(n)};
        notes_.append(note);
    }
    Load_LiuYan();
}

void WaybillLayout::Load_LiuYan()
{
    // The older place in set/ first, so that the file in danju/ wins.
    for (const QString &folder : {folder_.settings(), folder_.layouts()}) {
        for (int n = 1; n <= notes_.size(); ++n) {
            // A note file is named <layout>-<n>.留言; only notes the record counts are looked up.
            const QString file = folder + QStringLiteral("%1-%2").arg(name()).arg(n) + kNoteSuffix;
            if (QFileInfo::exists(file))
                notes_[n - 1].lines = core::readListFile(file);
        }
    }
}

void WaybillLayout::loadTuBiaoFile()
{
    const std::optional<QString> picture = core::readFirstLine(folder_.settings() + kIconFile);
    // The path comes from the first line of tubiaoName and is used only if that file exists.
    // Otherwise icon_.picture keeps its earlier value.
    if (picture && QFileInfo::exists(*picture))
        icon_.picture = *picture;
}

void WaybillLayout::LabelToXincs()
{
    for (Side side : {Side::Recipient, Side::Sender}) {
        const QList<SlotItem> &items = slotItems(side);
        for (int k = 1; k <= items.size(); ++k) {
            const SlotItem &item = items[k - 1];
            QPoint pos = item.pos;
            // Slot 2 aligned right keeps the right edge it has in the record: filling derives the
            // label's place from it and a drag moves it, so the text's width never adds up here.
            if (side == Side::Recipient && k == 2 && record_.alignment(2) == Alignment::Right)
                pos.setX(record_.slotPos(side, 2).x());
            // Only position and colour go back per slot; the other font fields in the record stay
            // as they were.
            record_.setSlotPos(side, k, pos);
            record_.setSlotColour(side, k, item.font.colour);
        }
        // The slot count follows the item list, so removed items leave the record too.
        record_.setSlotCount(side, int(items.size()));
        if (const std::optional<PostalItem> &digits = postal(side)) {
            record_.setPostalPos(side, digits->digitPos[0]);
            record_.setPostalColour(side, digits->font.colour);
        }
    }
    record_.setIconRect(icon_.rect);
}

bool WaybillLayout::save(const QString &offsetX, const QString &offsetY)
{
    if (name().isEmpty())
        return false;
    bool xIsNumber = false;
    bool yIsNumber = false;
    // Trimmed first; empty or non-integer text fails the conversion.
    const int x = offsetX.trimmed().toInt(&xIsNumber);
    const int y = offsetY.trimmed().toInt(&yIsNumber);
    if (!xIsNumber || !yIsNumber) {
        core::prompts().notice(QStringLiteral("位置校正应该填写数字!"));
        return false;
    }
    record_.setOffsetX(Tenths(x));
    record_.setOffsetY(Tenths(y));
    // Items must be copied into the record before it is written. The && chain stops at the first
    // failed write, so later files keep their old contents.
    LabelToXincs();
    return SaveDanJu_CanShu() && Save_LiuYan() && saveTree();
}

bool WaybillLayout::SaveDanJu_CanShu()
{
    QString error;
    // The folder is created so the first save of a new setup can succeed.
    QDir().mkpath(folder_.layouts());
    if (record_.writeFile(layoutFile(QStringLiteral(".cs")), &error))
        return true;
    core::prompts().notice(error);
    return false;
}

bool WaybillLayout::Save_LiuYan()
{
    for (int n = 1; n <= notes_.size(); ++n) {
        // Notes are written to the layouts folder only, although loading also reads the settings
        // folder.
        const QString file = layoutFile(QStringLiteral("-%1").arg(n) + kNoteSuffix);
        if (!core::writeListFile(file, notes_[n - 1].lines)) {
            core::prompts().notice(QStringLiteral("不能写入留言文件“%1”！").arg(file));
            return false;
        }
    }
    return true;
}

bool WaybillLayout::saveTree()
{
    const QString file = folder_.settings() + kTreeFile;
    if (core::writeListFile(file, tree_.toLines()))
        return true;
    core::prompts().notice(QStringLiteral("不能写入单据列表文件“%1”！").arg(file));
    return false;
}

void WaybillLayout::resetAmountBoxes()
{
    const FontEntry stored = record_.amountFont();
    // Only the stored name and size are taken, and the colour is forced to black.
    amountFont_ = FontEntry{stored.name, stored.pointSize, QColor(0, 0, 0)};
    const QPoint first = record_.amountPos();
    // Every box keeps its x, moves to the stored row, and is emptied and hidden; then hknumber9
    // takes the stored position.
    for (AmountBox &box : amountBoxes_)
        box = AmountBox{QPoint(box.pos.x(), first.y()), QString(), false};
    amountBoxes_[kAmountBoxes - 1].pos = first;
}

void WaybillLayout::SetJinEJianJu()
{
    if (!name().contains(QStringLiteral("汇款单")))
        return;
    const int step = scale_.toCanvas(record_.amountSpacing()).value();
    const int left = amountBoxes_[kAmountBoxes - 1].pos.x();
    // Boxes run leftwards from hknumber1 to hknumber9. With hknumber9 at x 400 and a step of 30,
    // box n sits at 400 + (9 − n) × 30, so hknumber1 is at 640.
    for (int n = 1; n <= kAmountBoxes; ++n)
        amountBoxes_[n - 1].pos.setX(left + (kAmountBoxes - n) * step);
}

void WaybillLayout::Load_TreeView_List()
{
    const QString file = folder_.settings() + kTreeFile;
    // Without a tree file the built-in tree is used.
    tree_ = QFileInfo::exists(file) ? LayoutTree::fromLines(core::readListFile(file)) : LayoutTree::builtIn();
}

void WaybillLayout::TreeView3Click(int node)
{
    // Both are kept so that a refused load can put them back.
    const int selected = tree_.selected();
    const int opened = tree_.opened();
    tree_.select(node);
    // A lower-level node is only selected; nothing is loaded.
    if (!tree_.isTopLevel(node))
        return;
    tree_.setOpened(node);
    // A refused parameter file leaves the layout shown before selected and loaded.
    if (!OpenXinFeng_CanShu_File()) {
        tree_.select(selected);
        tree_.setOpened(opened);
        return;
    }
    // Only a successful load becomes the default layout and saves the tree.
    core::writeSingleValue(folder_.settings() + kDefaultFile, name());
    saveTree();
}

bool WaybillLayout::openByName(const QString &layout)
{
    // Needs the .cs file. The tree is then read again from its file, so unsaved tree edits in
    // memory are dropped.
    if (!QFileInfo::exists(folder_.layouts() + layout + QStringLiteral(".cs")))
        return false;
    Load_TreeView_List();
    int found = -1;
    for (int node = 0; node < tree_.size() && found < 0; ++node) {
        if (tree_.isTopLevel(node) && tree_.text(node) == layout)
            found = node;
    }
    // A missing name is added to the tree in memory only; the tree file is not written here.
    tree_.select(found < 0 ? tree_.add(layout) : found);
    tree_.setOpened(tree_.selected());
    return OpenXinFeng_CanShu_File();
}

void WaybillLayout::Open_MoRen_Xinfeng_Name()
{
    const std::optional<QString> layout = core::readFirstLine(folder_.settings() + kDefaultFile);
    if (!layout)
        return;
    // Every node of that name is opened in turn: with duplicates the last one stays loaded.
    for (int node = 0; node < tree_.size(); ++node) {
        // Text is compared at any level, and each match goes through TreeView3Click, which opens
        // only top-level nodes.
        if (tree_.text(node) == *layout)
            TreeView3Click(node);
    }
}

int WaybillLayout::addLayout() { return tree_.add(QStringLiteral("新单据")); }

void WaybillLayout::deleteSelectedLayout()
{
    // With nothing selected, nothing is removed.
    if (tree_.selected() >= 0)
        tree_.remove(tree_.selected());
}

bool WaybillLayout::chooseBackground(const QString &picture)
{
    // The node is taken before copying, so the same layout is reopened afterwards.
    const int node = layoutNode();
    if (node < 0)
        return false;
    // A file that is no picture would still switch the layout to the picture's scale, moving every
    // item on paper, and show nothing.
    if (QImageReader(picture).read().isNull()) {
        core::prompts().notice(QStringLiteral("不能读取图片文件“%1”！").arg(picture));
        return false;
    }
    // A failed copy is not reported; the old picture then stays.
    QFile source(picture);
    QDir().mkpath(folder_.layouts());
    // QSaveFile writes a temporary file and replaces the old picture only on commit, so an
    // interrupted copy leaves the old one whole.
    QSaveFile target(layoutFile(QStringLiteral(".jpg")));
    if (source.open(QIODevice::ReadOnly) && target.open(QIODevice::WriteOnly)) {
        target.write(source.readAll());
        target.commit();
    }
    // Reopening reloads the picture and switches to the picture scale; it also rewrites the
    // default-layout and tree files.
    TreeView3Click(node);
    return true;
}

} // namespace waybill
