/*
 * Edits directory records one at a time with a navigator, page buttons, four 数据分类 boxes, read-only
 * stamp boxes and entry boxes built from the table's field list files. FormActivate builds the
 * boxes, fills the search and lookup field lists from remembered choices and loads the
 * classification lists. A text change in classification box n refills box n+1, and a change in 省市
 * refills 县市. A double-click on a box with a dictionary list opens the dictionary editor, and one
 * on classification box 1–3 opens the classification editor; the affected lists are reloaded
 * afterwards. Edit4 shows the rows that already hold the typed value before a new row is appended.
 */
#include "khzl_inputw.h"

#include "core/list_file.h"
#include "edit_field_select.h"
#include "khflzdw.h"
#include "show.h"
#include "value_lists.h"
#include "entry_statements.h"
#include "zidianw.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace entry {

namespace {
// The stamp row in this order; all of its boxes are read-only, and FormActivate makes 密级 writable
// only for users with the 管理员 right.
const char *const stampFields[] = {"录入日期", "录入", "修改日期", "修改", "密级"};
const QString Province = QStringLiteral("省市");
const QString County = QStringLiteral("县市");
} // namespace

Tkhzl_inputw::Tkhzl_inputw(EntryContext &context, QWidget *parent)
    : EntryForm(context, context.dm.khzl, QStringLiteral("客户数据录入"), parent)
{
    setObjectName(QStringLiteral("khzl_inputw"));
    DBNavigator1->setVisibleButtons({data::DBNavigator::Prior, data::DBNavigator::Next, data::DBNavigator::Insert,
                                     data::DBNavigator::Delete, data::DBNavigator::Post, data::DBNavigator::Cancel});
    FirstPageButton = new QPushButton(QStringLiteral("第一页"), this);
    LastPageButton = new QPushButton(QStringLiteral("最后一页"), this);
    topRow->addWidget(FirstPageButton);
    topRow->addWidget(LastPageButton);
    // The page buttons page the directory, whatever tab the main window shows.
    connect(FirstPageButton, &QPushButton::clicked, this, [this] { guarded([this] { context_.browser.firstPage(); }); });
    connect(LastPageButton, &QPushButton::clicked, this, [this] { guarded([this] { context_.browser.lastPage(); }); });

    auto *classes = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        const QString field = QStringLiteral("数据分类%1").arg(i + 1);
        classes->addWidget(new QLabel(field, this));
        DBComboBox[i] = new data::DBComboBox(&dataSet_, field, this);
        DBComboBox[i]->setObjectName(QStringLiteral("DBComboBox%1").arg(i + 1));
        DBComboBox[i]->setInsertPolicy(QComboBox::NoInsert);
        classes->addWidget(DBComboBox[i], 1);
        // Only boxes 1–3 get the filter, because eventFilter turns a double-click on them into
        // editClassification(1–3); box 4 opens no editor.
        if (i < 3)
            DBComboBox[i]->lineEdit()->installEventFilter(this);
    }
    // Each change reloads the level below: an edit in box 1 calls SetField_List_Value(2), which
    // reads box 1's text as the higher level.
    connect(DBComboBox[0], &QComboBox::editTextChanged, this, [this] { guarded([this] { Set_khfl2_Value(); }); });
    connect(DBComboBox[1], &QComboBox::editTextChanged, this, [this] { guarded([this] { Set_khfl3_Value(); }); });
    connect(DBComboBox[2], &QComboBox::editTextChanged, this, [this] { guarded([this] { Set_khfl4_Value(); }); });
    fixedArea->addLayout(classes);

    auto *stampRow = new QHBoxLayout;
    for (const char *name : stampFields) {
        const QString field = QString::fromUtf8(name);
        stampRow->addWidget(new QLabel(field, this));
        auto *box = new data::DBComboBox(&dataSet_, field, this);
        box->setObjectName(field);
        // The stamp boxes show their values without a list.
        setDropDown(box, false);
        box->lineEdit()->setReadOnly(true);
        stampRow->addWidget(box, 1);
        stamps << box;
    }
    // 密级 is bound as an integer box, and numbersFit checks its text before a save.
    bindNumberBox(stamp(QStringLiteral("密级")), wire::FieldType::Integer);
    fixedArea->addLayout(stampRow);

    connect(SelectButton, &QPushButton::clicked, this, [this] { guarded([this] { selectFields(); }); });
    connect(boxes, &EntryBoxes::doubleClicked, this, [this](int index) { guarded([&] { editDictionaryOf(index); }); });
}

data::DBComboBox *Tkhzl_inputw::stamp(const QString &field) const
{
    // Found by bound field name; null when no stamp is bound to it, which does not happen for the
    // names used in this file since all are in stampFields.
    for (data::DBComboBox *box : stamps)
        if (box->link().field() == field)
            return box;
    return nullptr;
}

QString Tkhzl_inputw::table() const { return context_.dm.currentTable; }

FieldListFiles Tkhzl_inputw::listFiles() const { return customerListFiles(context_.folder, table()); }

void Tkhzl_inputw::FormActivate()
{
    guarded([this] { Createkhzl_Edit_Label(); });
    boxes->focusBox(0);
    // Both lists offer the table's columns; a closed dataset leaves them empty.
    const QStringList fields = dataSet_.isActive() ? dataSet_.fieldNames() : QStringList();
    for (QComboBox *list : {ComboBox1, ComboBox2}) {
        list->clear();
        list->addItems(fields);
    }
    // The remembered lookup field is kept per login user and view number; Edit4Enter writes it
    // back on each lookup.
    const QString lookupField = context_.search.rememberedField(
        customerLookupFieldFile(context_.folder, context_.state.loginUser, context_.dm.viewNumber), fields);
    if (!lookupField.isEmpty())
        ComboBox2->setCurrentText(lookupField);
    const QString searchField = context_.search.rememberedField(context_.search.directoryDefaultFieldFile(), fields);
    if (!searchField.isEmpty())
        ComboBox1->setCurrentText(searchField);
    showLookupInput();
    stamp(QStringLiteral("密级"))->lineEdit()->setReadOnly(!context_.dm.right(QStringLiteral("管理员")));
    // Level 1 always reloads; levels 2–4 only when the record's level above has text, so 数据分类1
    // filled and 数据分类2 empty reloads levels 1 and 2.
    guarded([this] {
        Set_khfl1_Value();
        for (int level = 2; level <= 4; ++level)
            if (!dataSet_.text(QStringLiteral("数据分类%1").arg(level - 1)).isEmpty())
                SetField_List_Value(level);
    });
    // A search over several tables has no one table to look in.
    Panel2->setEnabled(!context_.state.multiTableResult);
}

void Tkhzl_inputw::Createkhzl_Edit_Label()
{
    const FieldListFiles files = listFiles();
    const QStringList tableFields = dataSet_.isActive() ? dataSet_.fieldNames() : QStringList();
    EntryBoxes::Options options;
    boxes->build(dataSet_, boxFields(tableFields, files.list, files.listTemplate, systemFields()), options);
    // Connected only when the built boxes include a 省市 box.
    if (data::DBComboBox *province = boxes->box(Province))
        connect(province, &QComboBox::editTextChanged, this,
                [this](const QString &text) { guarded([&] { provinceChanged(text); }); });
    SetField_List_Value_khzl();
}

void Tkhzl_inputw::SetField_List_Value_khzl()
{
    const FieldListFiles files = listFiles();
    selection_ = selectionFields(files.select, files.selectTemplate);
    data::TDataModule1 &dm = context_.dm;
    for (data::DBComboBox *box : boxes->boxes()) {
        const QString field = box->link().field();
        if (selection_.contains(field)) {
            setDropDown(box, true);
            fillList(box, dictionaryValues(dm, field));
        }
        // The place branch runs after the dictionary branch, so a 省市 or 县市 box in the selection
        // list is filled a second time with the place values.
        if (field == Province) {
            setDropDown(box, true);
            fillList(box, provinces(dm));
        } else if (field == County) {
            setDropDown(box, true);
            // The county list follows the record's stored 省市, or an empty province when the
            // dataset is closed.
            fillList(box, counties(dm, dataSet_.isActive() ? dataSet_.text(Province) : QString()));
        }
    }
}

void Tkhzl_inputw::provinceChanged(const QString &province)
{
    const FieldListFiles files = listFiles();
    selection_ = selectionFields(files.select, files.selectTemplate);
    for (data::DBComboBox *box : boxes->boxes())
        if (selection_.contains(box->link().field()))
            setDropDown(box, true);
    // Filled from the typed province text, not the stored field, so the county list follows the
    // box before the record is posted.
    if (data::DBComboBox *county = boxes->box(County)) {
        setDropDown(county, true);
        fillList(county, counties(context_.dm, province));
    }
}

void Tkhzl_inputw::SetField_List_Value(int level)
{
    QStringList higher;
    // The texts of the boxes above: level 3 gets boxes 1 and 2, level 1 gets none.
    for (int i = 0; i + 1 < level; ++i)
        higher << DBComboBox[i]->currentText();
    setDropDown(DBComboBox[level - 1], true);
    fillList(DBComboBox[level - 1], industryLevel(context_.dm, level, higher));
}

void Tkhzl_inputw::Set_khfl1_Value() { SetField_List_Value(1); }
void Tkhzl_inputw::Set_khfl2_Value() { SetField_List_Value(2); }
void Tkhzl_inputw::Set_khfl3_Value() { SetField_List_Value(3); }
void Tkhzl_inputw::Set_khfl4_Value() { SetField_List_Value(4); }

bool Tkhzl_inputw::numbersFit()
{
    // The base checks run first; only then must the 密级 text fit an integer, otherwise the message
    // shows and focus moves to that box.
    if (!EntryForm::numbersFit())
        return false;
    data::DBComboBox *secrecy = stamp(QStringLiteral("密级"));
    if (fitsField(secrecy->currentText(), wire::FieldType::Integer))
        return true;
    context_.dm.ShowMessage_jd(QStringLiteral("请输入数字！"));
    secrecy->setFocus();
    return false;
}

void Tkhzl_inputw::save()
{
    // The save itself is the context's saveDirectory callback, run only when it is set and every
    // number fits.
    if (numbersFit() && context_.saveDirectory)
        guarded(context_.saveDirectory);
}

void Tkhzl_inputw::Edit3Enter()
{
    const QString field = ComboBox1->currentText();
    const QString value = Edit3->text();
    const QStringList fields = dataSet_.isActive() ? dataSet_.fieldNames() : QStringList();
    // A field the table lacks or an empty value does nothing.
    if (!fields.contains(field) || value.isEmpty())
        return;
    // The search runs on the directory whatever tab the main window shows.
    search::SingleFieldSearch &search = context_.search;
    // The active tab is forced to Directory for the search and the previous value put back after
    // it.
    const int tab = std::exchange(search.activeTab, int(search::SingleFieldSearch::Directory));
    guarded([&] { search.mainRowEnter(field, fields, value); });
    search.activeTab = tab;
}

void Tkhzl_inputw::Edit4Enter()
{
    const QString text = Edit4->text();
    const QString field = ComboBox2->currentText();
    if (!text.isEmpty() && dataSet_.isActive() && dataSet_.hasField(field)) {
        guarded([&] {
            data::ClientDataSet &found = context_.dm.s4;
            // s4 is reopened on the rows whose field equals the typed text, and the field is
            // remembered for this user before anything is shown.
            found.close();
            found.setCommandText(duplicateLookupStatement(table(), field, text).text());
            found.open();
            core::writeSingleValue(
                customerLookupFieldFile(context_.folder, context_.state.loginUser, context_.dm.viewNumber), field);
            // When rows exist they are shown with the list's columns, less the duplicate window's
            // hidden fields, and no new row is added.
            if (!found.isEmpty()) {
                const FieldListFiles files = listFiles();
                Tshow show(found,
                           boxFields(dataSet_.fieldNames(), files.list, files.listTemplate, duplicateWindowHiddenFields()),
                           this);
                show.exec();
                return;
            }
            dataSet_.append();
            // The field exists, as hasField checked above; the typed text is converted to its
            // type, and text that fails to convert leaves the new row without it.
            const wire::FieldType type = dataSet_.fields()[size_t(dataSet_.fieldIndex(field))].type;
            if (const std::optional<QVariant> value = fieldValue(text, type))
                dataSet_.setValue(field, *value);
        });
    }
    // Focus returns to the first box whether a row was found, added or not.
    boxes->focusBox(0);
}

void Tkhzl_inputw::selectFields()
{
    TEditFieldSelect dialog(TEditFieldSelect::CustomerMode, dataSet_.isActive() ? dataSet_.fieldNames() : QStringList(),
                            listFiles(), this);
    dialog.exec();
    // Rebuilt after the dialog closes, whatever its result, so the boxes and lists follow the list
    // files as they now are.
    Createkhzl_Edit_Label();
}

void Tkhzl_inputw::editDictionaryOf(int index)
{
    const QString field = boxes->field(index);
    // Only fields in the selection list have a dictionary to edit.
    if (!selection_.contains(field))
        return;
    editDictionary(context_.dm, field, this);
    SetField_List_Value_khzl();
}

void Tkhzl_inputw::editClassification(int box)
{
    QStringList levels;
    // The record's 数据分类1–3, empty when the dataset is closed, become the higher levels the editor
    // filters on and copies into new rows.
    for (int i = 1; i <= 3; ++i)
        levels << (dataSet_.isActive() ? dataSet_.text(QStringLiteral("数据分类%1").arg(i)) : QString());
    editClassifications(context_.dm, box, levels, this);
    if (box == 1) {
        Set_khfl1_Value();
        return;
    }
    // Reloads each level whose parent has text: levels ["A", "", ""] reload level 2 only.
    for (int level = 2; level <= 4; ++level)
        if (!levels[level - 2].isEmpty())
            SetField_List_Value(level);
}

bool Tkhzl_inputw::eventFilter(QObject *watched, QEvent *event)
{
    // A double-click on the line edit of box i opens classification editor i + 1; the event still
    // goes on to the base filter.
    if (event->type() == QEvent::MouseButtonDblClick)
        for (int i = 0; i < 3; ++i)
            if (DBComboBox[i]->lineEdit() == watched)
                guarded([&] { editClassification(i + 1); });
    return EntryForm::eventFilter(watched, event);
}

} // namespace entry
