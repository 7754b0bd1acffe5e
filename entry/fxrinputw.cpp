/*
 * Implements the sender entry form on context.dm.me, plus saveSenders. FormActivate builds the
 * boxes from the sender list file and makes the fields named in the selection file into drop-down
 * boxes filled from dictionaryValues. It also restores the remembered search and lookup fields.
 * Enter in the 邮政编码 box fills 省市 and 县市 from the local bd.db store, a double-click edits a box's
 * dictionary, and 选择项目编辑 rebuilds the boxes after TEditFieldSelect.
 */
#include "fxrinputw.h"

#include "edit_field_select.h"
#include "value_lists.h"
#include "zidianw.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

namespace entry {

// The result is true when there is nothing to send: a closed dataset, or no changes left after the
// post. It is also true when applyUpdates returns 0, after which the dataset is refreshed. An
// Abort from post, such as the number guard's, returns false with no further message.
bool saveSenders(data::TDataModule1 &dm)
{
    data::ClientDataSet &me = dm.me;
    if (!me.isActive())
        return true;
    try {
        me.post();
        if (me.changeCount() == 0)
            return true;
        if (me.applyUpdates() == 0) {
            me.refresh();
            return true;
        }
    } catch (const data::Abort &) {
        return false;
    } catch (const wire::ServerError &) {
    }
    dm.ShowMessage_jd(QStringLiteral("发信人数据保存失败！"));
    return false;
}

Tfxrinputw::Tfxrinputw(EntryContext &context, QWidget *parent)
    : EntryForm(context, context.dm.me, QStringLiteral("录入发信人数据"), parent)
{
    setObjectName(QStringLiteral("fxrinputw"));
    DBNavigator1->setVisibleButtons({data::DBNavigator::First, data::DBNavigator::Prior, data::DBNavigator::Next,
                                     data::DBNavigator::Last, data::DBNavigator::Insert, data::DBNavigator::Delete,
                                     data::DBNavigator::Post, data::DBNavigator::Cancel});
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    // No lookup runs from this form: the check box only changes what Enter does in the last box.
    lookupInput_ = false;
    connect(SelectButton, &QPushButton::clicked, this, [this] { guarded([this] { selectFields(); }); });
    connect(boxes, &EntryBoxes::doubleClicked, this, [this](int index) { guarded([&] { editDictionaryOf(index); }); });
}

PostalStore Tfxrinputw::postalStore() const { return PostalStore(context_.folder.dataDir() + QStringLiteral("bd.db")); }

void Tfxrinputw::FormActivate()
{
    // An error while building is handled inside guarded, so the form still opens, and the focus
    // goes to the first box if one exists.
    guarded([this] { Createfxr_Edit_Label(); });
    boxes->focusBox(0);
    const QStringList fields = dataSet_.isActive() ? dataSet_.fieldNames() : QStringList();
    for (QComboBox *list : {ComboBox1, ComboBox2}) {
        list->clear();
        list->addItems(fields);
    }
    const QString lookupField = context_.search.rememberedField(
        senderLookupFieldFile(context_.folder, context_.state.loginUser, context_.dm.viewNumber), fields);
    if (!lookupField.isEmpty())
        ComboBox2->setCurrentText(lookupField);
    const QString searchField = context_.search.rememberedField(context_.search.senderDefaultFieldFile(), fields);
    if (!searchField.isEmpty())
        ComboBox1->setCurrentText(searchField);
    showLookupInput();
}

void Tfxrinputw::Createfxr_Edit_Label()
{
    const FieldListFiles files = senderListFiles(context_.folder);
    const QStringList tableFields = dataSet_.isActive() ? dataSet_.fieldNames() : QStringList();
    EntryBoxes::Options options;
    options.minWidth = SenderMinWidth;
    // With readOnlyNames off, the names isReadOnlyName lists stay editable here.
    options.readOnlyNames = false;
    // The identity is the server's; an edited one would block every later save.
    options.readOnlyFields = {QStringLiteral("ID")};
    // There is no template and no hidden field, so every sender field can get a box.
    boxes->build(dataSet_, boxFields(tableFields, files.list, {}, {}), options);
    SetField_List_Value_fxr();
}

void Tfxrinputw::SetField_List_Value_fxr()
{
    const FieldListFiles files = senderListFiles(context_.folder);
    // Without the selection file no box gets a list; the set is kept so a double-click can check
    // it.
    selection_ = QFile::exists(files.select) ? selectionFields(files.select, {}) : QStringList();
    for (data::DBComboBox *box : boxes->boxes()) {
        const QString field = box->link().field();
        if (selection_.contains(field)) {
            setDropDown(box, true);
            fillList(box, dictionaryValues(context_.dm, field));
        }
    }
}

void Tfxrinputw::save()
{
    if (numbersFit())
        saveSenders(context_.dm);
}

void Tfxrinputw::enterAction(int index)
{
    // This runs only after boxEnter's number check has passed.
    if (boxes->field(index) == QStringLiteral("邮政编码"))
        lookUpPostalCode(boxes->box(index)->currentText());
}

// A store error is shown and the record is left untouched. No match, a closed dataset, or one
// lacking 省市 or 县市 does nothing. Otherwise the record is put in edit and both fields are set, but
// not posted.
void Tfxrinputw::lookUpPostalCode(const QString &code)
{
    std::optional<PostalPlace> place;
    try {
        place = postalStore().lookup(code);
    } catch (const PostalStoreError &e) {
        context_.dm.ShowMessage_jd(e.message());
        return;
    }
    if (!place || !dataSet_.isActive() || !dataSet_.hasField(QStringLiteral("省市")) ||
        !dataSet_.hasField(QStringLiteral("县市")))
        return;
    guarded([&] {
        dataSet_.edit();
        dataSet_.setValue(QStringLiteral("省市"), place->province);
        dataSet_.setValue(QStringLiteral("县市"), place->county);
    });
}

void Tfxrinputw::Edit3Enter()
{
    const QString field = ComboBox1->currentText();
    const QString value = Edit3->text();
    // The list is editable, but only a field of the senders may go into the statement.
    if (!dataSet_.isActive() || !dataSet_.fieldNames().contains(field) || value.isEmpty())
        return;
    search::SingleFieldSearch &search = context_.search;
    // activeTab is switched to Sender only for this search and is restored afterwards, because
    // guarded catches an Abort or a server error.
    const int tab = std::exchange(search.activeTab, int(search::SingleFieldSearch::Sender));
    guarded([&] { search.Search_One_Field(field, value); });
    search.activeTab = tab;
}

void Tfxrinputw::selectFields()
{
    TEditFieldSelect dialog(TEditFieldSelect::SenderMode, dataSet_.isActive() ? dataSet_.fieldNames() : QStringList(),
                            senderListFiles(context_.folder), this);
    dialog.exec();
    // The boxes are rebuilt however the dialog closed, so they follow the list files as they now
    // stand.
    Createfxr_Edit_Label();
}

void Tfxrinputw::editDictionaryOf(int index)
{
    const QString field = boxes->field(index);
    // Only fields in the selection have a dictionary here; after an edit, every selected box is
    // refilled, not just this one.
    if (!selection_.contains(field))
        return;
    editDictionary(context_.dm, field, this);
    SetField_List_Value_fxr();
}

} // namespace entry
