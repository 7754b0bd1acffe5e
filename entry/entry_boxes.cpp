/*
 * Builds the labels and combo boxes of an entry form at run time and turns box text into field
 * values. build places each box by its index, keeps boxes_, labels_ and types_ in step, and
 * filters every box's line edit so eventFilter can report Enter and double-clicks by index. Number
 * boxes are rebound so only text that fieldValue accepts is written, and NumberGuard hooks the
 * dataset's beforePost to refuse a post while a box holds text that is not a number.
 */
#include "entry_boxes.h"

#include "box_geometry.h"
#include "field_lists.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSignalBlocker>

namespace entry {

// The dropDown property records the choice on the box; an empty style sheet gives back the default
// look with its arrow button.
void setDropDown(QComboBox *box, bool dropDown)
{
    box->setProperty("dropDown", dropDown);
    // A box of its own drawing, so that no button is left where the list's would be.
    box->setStyleSheet(dropDown ? QString()
                                : QStringLiteral("QComboBox { border: 1px solid palette(mid); border-radius: 2px;"
                                                 " padding: 1px 3px; background: palette(base); }"
                                                 "QComboBox::drop-down { width: 0px; border: none; }"
                                                 "QComboBox::down-arrow { image: none; }"));
}

namespace {
bool isNumber(wire::FieldType type) { return type == wire::FieldType::Integer || type == wire::FieldType::Float; }

} // namespace

std::optional<QVariant> fieldValue(const QString &text, wire::FieldType type)
{
    if (!isNumber(type))
        return QVariant(text);
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QVariant();
    bool ok = false;
    if (type == wire::FieldType::Integer) {
        const qlonglong v = QLocale::c().toLongLong(t, &ok);
        if (ok)
            return QVariant(v);
    }
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok)
        return std::nullopt;
    if (type == wire::FieldType::Integer && v == double(qlonglong(v)))
        return QVariant(qlonglong(v));
    return type == wire::FieldType::Integer ? std::nullopt : std::optional<QVariant>(QVariant(v));
}

void fillList(QComboBox *box, const QStringList &values)
{
    // Refilling a list never changes what the box shows, nor reports it as a change.
    const QSignalBlocker blocker(box);
    const QString text = box->currentText();
    box->clear();
    box->addItems(values);
    // With index -1 no added item becomes current, so only the restored text shows.
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

bool fitsField(const QString &text, wire::FieldType type) { return !isNumber(type) || fieldValue(text, type).has_value(); }

// Once the box's own connections on textEdited and activated are cut, each typed or chosen text
// passes through fieldValue. Text that is not a number is not written, so the field keeps its
// previous value while the box still shows the text.
void bindNumberBox(data::DBComboBox *box, wire::FieldType type)
{
    // The box's own writes would put any text into the field; numbers only go in here.
    QObject::disconnect(box->lineEdit(), &QLineEdit::textEdited, box, nullptr);
    QObject::disconnect(box, &QComboBox::activated, box, nullptr);
    auto write = [box, type](const QString &text) {
        if (const std::optional<QVariant> number = fieldValue(text, type))
            box->link().write(*number);
    };
    QObject::connect(box->lineEdit(), &QLineEdit::textEdited, box, write);
    QObject::connect(box, &QComboBox::activated, box, [box, write](int index) { write(box->itemText(index)); });
}

EntryBoxes::EntryBoxes(QWidget *contents, int scrollWidth, QObject *parent)
    : QObject(parent), contents_(contents), scrollWidth_(scrollWidth)
{
}

void EntryBoxes::clear()
{
    qDeleteAll(boxes_);
    qDeleteAll(labels_);
    boxes_.clear();
    labels_.clear();
    types_.clear();
}

// A field the dataset lacks is skipped without using an index, so fields A, missing, B give boxes
// 0 and 1; once MaxBoxes boxes exist, every later field is skipped.
void EntryBoxes::build(data::ClientDataSet &dataSet, const QStringList &fields, const Options &options)
{
    clear();
    int bottom = 0;
    for (const QString &name : fields) {
        const int column = dataSet.fieldIndex(name);
        if (column < 0 || boxes_.size() >= MaxBoxes)
            continue;
        const wire::Column &field = dataSet.fields()[size_t(column)];
        const int index = int(boxes_.size());
        auto *label = new QLabel(name, contents_);
        label->move(labelPosition(index));
        label->adjustSize();
        auto *box = new data::DBComboBox(&dataSet, name, contents_);
        box->setObjectName(name);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setGeometry(boxRect(index, field, options.fontPointSize, scrollWidth_, options.minWidth));
        setDropDown(box, false);
        if (isNumber(field.type))
            bindNumberBox(box, field.type);
        // Read-only reaches only the line edit. It applies when all boxes are read-only, when the
        // name is one of the read-only names and that option is on, or when the name is in
        // readOnlyFields.
        const bool readOnly = options.allReadOnly || (options.readOnlyNames && isReadOnlyName(name)) ||
                              options.readOnlyFields.contains(name);
        box->lineEdit()->setReadOnly(readOnly);
        box->lineEdit()->installEventFilter(this);
        label->show();
        box->show();
        labels_ << label;
        boxes_ << box;
        types_ << field.type;
        bottom = box->geometry().bottom();
    }
    // The contents end 20 pixels below the last box; with no boxes the height is just 20.
    contents_->setMinimumHeight(bottom + 20);
    contents_->resize(scrollWidth_, bottom + 20);
}

data::DBComboBox *EntryBoxes::box(const QString &field) const
{
    for (data::DBComboBox *b : boxes_)
        if (b->link().field() == field)
            return b;
    return nullptr;
}

QString EntryBoxes::field(int index) const
{
    data::DBComboBox *b = box(index);
    return b ? b->link().field() : QString();
}

// An index out of range does nothing, since QList::value gives nullptr; selecting all lets typing
// replace the value.
void EntryBoxes::focusBox(int index)
{
    if (data::DBComboBox *b = box(index)) {
        b->setFocus();
        b->lineEdit()->selectAll();
    }
}

int EntryBoxes::firstNumberMismatch() const
{
    for (int i = 0; i < boxes_.size(); ++i)
        if (!fitsField(boxes_[i]->currentText(), types_[i]))
            return i;
    return -1;
}

// The watched line edit is matched against each box to find its index. A double-click is reported
// and still passed on; Return or Enter is reported and consumed; any other key passes through.
bool EntryBoxes::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::MouseButtonDblClick)
        return false;
    int index = -1;
    for (int i = 0; i < boxes_.size(); ++i)
        if (boxes_[i]->lineEdit() == watched)
            index = i;
    if (index < 0)
        return false;
    if (event->type() == QEvent::MouseButtonDblClick) {
        Q_EMIT doubleClicked(index);
        return false;
    }
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    Q_EMIT enterPressed(index);
    return true;
}

// The new beforePost asks numbersFit first and throws data::Abort when it returns false, otherwise
// it calls the handler it replaced. The destructor puts that handler back, so two guards on one
// dataset must end in reverse order.
NumberGuard::NumberGuard(data::ClientDataSet &dataSet, std::function<bool()> numbersFit)
    : dataSet_(dataSet), previous_(dataSet.beforePost)
{
    dataSet_.beforePost = [previous = previous_, numbersFit = std::move(numbersFit)](data::ClientDataSet &d) {
        if (!numbersFit())
            throw data::Abort{};
        if (previous)
            previous(d);
    };
}

NumberGuard::~NumberGuard() { dataSet_.beforePost = previous_; }

} // namespace entry
