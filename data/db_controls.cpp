/*
 * Binds editor widgets to one field of a ClientDataSet, and drives a dataset from a row of
 * buttons. Each editor owns a FieldLink. The link listens to the dataset's reset, current-row,
 * row-change, row-removal and state signals and emits refresh, and on refresh the editor formats
 * and shows the value again. User edits go back into the row through FieldLink::write. The
 * navigator maps its nine buttons to dataset calls, lets moveHandler take a click first, and sets
 * which buttons are enabled after every click and on the dataset's state, current and reset
 * signals. A ServerError from a write or a click is shown as a notice, and an Abort is dropped
 * without a word.
 */
#include "db_controls.h"

#include "core/prompt_service.h"
#include "dataset_model.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace data {

FieldLink::FieldLink(QWidget *editor, ClientDataSet *dataSet, QString field)
    : QObject(editor), dataSet_(dataSet), field_(std::move(field))
{
    // While this link is writing, the dataset's signals caused by that same write are ignored, so
    // the editor the user is typing in is not refilled in the middle of an edit.
    auto changed = [this] {
        if (!writing_)
            Q_EMIT refresh();
    };
    connect(dataSet, &ClientDataSet::reset, this, changed);
    connect(dataSet, &ClientDataSet::currentChanged, this, changed);
    connect(dataSet, &ClientDataSet::rowChanged, this, [this, changed](int index) {
        // Only a change to the current row matters. recNo is 1-based, so row index 4 is record 5.
        if (dataSet_ && index == dataSet_->recNo() - 1)
            changed();
    });
    connect(dataSet, &ClientDataSet::rowRemoved, this, changed);
    connect(dataSet, &ClientDataSet::stateChanged, this, changed);
}

QVariant FieldLink::value() const
{
    // An inactive dataset, an empty dataset or an unknown field gives an invalid QVariant. A check
    // box shows that as unchecked, because toLongLong of it is 0.
    if (!dataSet_ || !dataSet_->isActive() || dataSet_->isEmpty() || !dataSet_->hasField(field_))
        return {};
    return dataSet_->value(field_);
}

void FieldLink::write(const QVariant &value)
{
    if (!dataSet_ || !dataSet_->isActive() || !dataSet_->hasField(field_))
        return;
    // The flag is cleared again after either caught exception, so later dataset signals still
    // refresh the editor.
    writing_ = true;
    try {
        dataSet_->setValue(field_, value);
    } catch (const Abort &) {
    } catch (const ServerError &e) {
        // A ServerError becomes a notice. An Abort drops the edit and shows nothing.
        core::prompts().notice(e.message());
    }
    writing_ = false;
}

namespace {
// Gives the field's type for display formatting. With no dataset, or a field that is not in it,
// column is -1 and String is used, so d is never dereferenced when it is null.
wire::FieldType typeOf(const FieldLink &link)
{
    const ClientDataSet *d = link.dataSet();
    const int column = d ? d->fieldIndex(link.field()) : -1;
    return column < 0 ? wire::FieldType::String : d->fields()[size_t(column)].type;
}
} // namespace

DBLineEdit::DBLineEdit(ClientDataSet *dataSet, const QString &field, QWidget *parent)
    : QLineEdit(parent), link_(this, dataSet, field)
{
    // show is called once at the end so that the editor starts out with the current value.
    auto show = [this] { setText(data::displayText(link_.value(), typeOf(link_))); };
    connect(&link_, &FieldLink::refresh, this, show);
    // textEdited fires only on user typing, not on setText, so showing a value never writes it
    // back.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) { link_.write(text); });
    show();
}

DBComboBox::DBComboBox(ClientDataSet *dataSet, const QString &field, QWidget *parent)
    : QComboBox(parent), link_(this, dataSet, field)
{
    setEditable(true);
    auto show = [this] { setEditText(data::displayText(link_.value(), typeOf(link_))); };
    connect(&link_, &FieldLink::refresh, this, show);
    // Typing goes through the embedded line edit. Picking an item from the list writes that item's
    // text.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString &text) { link_.write(text); });
    connect(this, &QComboBox::activated, this, [this](int index) { link_.write(itemText(index)); });
    show();
}

DBCheckBox::DBCheckBox(ClientDataSet *dataSet, const QString &field, const QString &caption, QWidget *parent)
    : QCheckBox(caption, parent), link_(this, dataSet, field)
{
    auto show = [this] {
        const QVariant v = link_.value();
        // A Bool is used as it is. Any other value is checked when it is nonzero as an integer, so
        // 1 is checked and an invalid value is unchecked.
        setChecked(v.typeId() == QMetaType::Bool ? v.toBool() : v.toLongLong() != 0);
    };
    connect(&link_, &FieldLink::refresh, this, show);
    // This uses clicked rather than toggled, so setChecked inside show never writes back into the
    // row.
    connect(this, &QCheckBox::clicked, this, [this](bool checked) { link_.write(checked); });
    show();
}

DBNavigator::DBNavigator(QWidget *parent) : QWidget(parent)
{
    // Both arrays are indexed by Button, so their order must follow the enum from First to
    // Refresh.
    static const char *const glyphs[] = {"|◀", "◀", "▶", "▶|", "+", "−", "✓", "✗", "↻"};
    static const char *const hints[] = {"第一条记录", "前一条记录", "后一条记录", "最后一条记录", "插入记录",
                                        "删除记录",   "保存修改",   "取消修改",   "刷新数据"};
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = First; i <= Refresh; ++i) {
        auto *b = new QToolButton(this);
        b->setText(QString::fromUtf8(glyphs[i]));
        b->setToolTip(QString::fromUtf8(hints[i]));
        b->setAutoRaise(false);
        connect(b, &QToolButton::clicked, this, [this, i] { click(Button(i)); });
        layout->addWidget(b);
        buttons_[i] = b;
    }
    updateButtons();
}

void DBNavigator::setDataSet(ClientDataSet *dataSet)
{
    // The three connections to the previous dataset are dropped first, so a dataset the navigator
    // no longer drives cannot change its buttons.
    for (auto &c : connections_)
        disconnect(c);
    dataSet_ = dataSet;
    if (dataSet) {
        connections_[0] = connect(dataSet, &ClientDataSet::stateChanged, this, &DBNavigator::updateButtons);
        connections_[1] = connect(dataSet, &ClientDataSet::currentChanged, this, &DBNavigator::updateButtons);
        connections_[2] = connect(dataSet, &ClientDataSet::reset, this, &DBNavigator::updateButtons);
    }
    updateButtons();
}

void DBNavigator::setVisibleButtons(std::initializer_list<Button> visible)
{
    // Every button that is not in the list is hidden, so each call replaces the visible set
    // completely.
    for (int i = First; i <= Refresh; ++i)
        buttons_[i]->setVisible(std::find(visible.begin(), visible.end(), Button(i)) != visible.end());
}

void DBNavigator::updateButtons()
{
    // Moves, insert, delete and refresh need only an active dataset. Post and cancel also need a
    // state other than Browse.
    const bool active = dataSet_ && dataSet_->isActive();
    const bool editing = active && dataSet_->state() != ClientDataSet::State::Browse;
    for (Button b : {First, Prior, Next, Last, Insert, Delete, Refresh})
        buttons_[b]->setEnabled(active);
    buttons_[Post]->setEnabled(editing);
    buttons_[Cancel]->setEnabled(editing);
}

void DBNavigator::click(Button which)
{
    if (dataSet_ && dataSet_->isActive()) {
        try {
            // When moveHandler returns true, it has handled the click and the plain dataset call
            // is skipped.
            if (!moveHandler || !moveHandler(*dataSet_, which)) {
                switch (which) {
                case First: dataSet_->first(); break;
                case Prior: dataSet_->prior(); break;
                case Next: dataSet_->next(); break;
                case Last: dataSet_->last(); break;
                case Insert: dataSet_->insert(); break;
                case Delete: dataSet_->remove(); break;
                case Post: dataSet_->post(); break;
                case Cancel: dataSet_->cancel(); break;
                case Refresh: dataSet_->refresh(); break;
                }
            }
        } catch (const Abort &) {
        } catch (const ServerError &e) {
            core::prompts().notice(e.message());
        }
    }
    // The buttons are refreshed and clicked is emitted on every call, even when there is no
    // dataset, the dataset is inactive or the call failed.
    updateButtons();
    Q_EMIT clicked(which);
}

} // namespace data
