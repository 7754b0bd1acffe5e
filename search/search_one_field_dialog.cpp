/*
 * Shows a small dialog that searches one field for one value. The field list is filled only when
 * the search object's view number is 1, and it is preset from the remembered default-field file.
 * "查询", or Enter in the value box, runs SingleFieldSearch::Search_One_Field and emits searched().
 * "返回" writes the current field name to that file and then closes.
 */
#include "search_one_field_dialog.h"

#include "core/list_file.h"
#include "core/prompt_service.h"
#include "single_field_search.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace search {

Tsearch_one_Fieldw::Tsearch_one_Fieldw(SingleFieldSearch &search, const QStringList &mainRowFields, QWidget *parent)
    : QDialog(parent), search_(search)
{
    setWindowTitle(QStringLiteral("单项内容查询"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setEditable(true);
    // A typed name is searched only when it is one of the fields; it never joins the list.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    Edit1 = new QLineEdit(this);
    Button2 = new QPushButton(QStringLiteral("查询"), this);
    Button1 = new QPushButton(QStringLiteral("返回"), this);
    // Enter in the value box searches through its own signal; a default button would search again.
    Button2->setAutoDefault(false);
    Button1->setAutoDefault(false);
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->addWidget(new QLabel(QStringLiteral("项目选择"), this), 0, 0);
    layout->addWidget(ComboBox1, 0, 1);
    layout->addWidget(Button2, 0, 2);
    layout->addWidget(new QLabel(QStringLiteral("查询内容"), this), 1, 0);
    layout->addWidget(Edit1, 1, 1);
    layout->addWidget(Button1, 1, 2);
    setFixedSize(320, 91);
    core::centreOnScreen(this);

    // In any other view the field box stays empty, so findText fails and Button2Click never
    // searches.
    if (search.viewNumber() == 1) {
        ComboBox1->addItems(mainRowFields);
        // The remembered name is only set as edit text. If it is not in the list it still shows,
        // but the search rejects it.
        if (const auto remembered = core::readFirstLine(search.directoryDefaultFieldFile()))
            ComboBox1->setEditText(*remembered);
    }
    connect(Button2, &QPushButton::clicked, this, &Tsearch_one_Fieldw::Button2Click);
    connect(Edit1, &QLineEdit::returnPressed, this, &Tsearch_one_Fieldw::Button2Click);
    connect(Button1, &QPushButton::clicked, this, &Tsearch_one_Fieldw::Button1Click);
}

void Tsearch_one_Fieldw::Button2Click()
{
    const QString field = ComboBox1->currentText();
    // The field must match a list entry exactly and the value must not be empty. Otherwise the
    // click does nothing and shows no message.
    if (ComboBox1->findText(field, Qt::MatchExactly) < 0 || Edit1->text().isEmpty())
        return;
    search_.Search_One_Field(field, Edit1->text());
    Q_EMIT searched();
}

void Tsearch_one_Fieldw::Button1Click()
{
    // Whatever the box holds is saved, even a name that is no field, and the constructor shows it
    // again the next time the dialog opens in view 1.
    core::writeSingleValue(search_.directoryDefaultFieldFile(), ComboBox1->currentText());
    accept();
}

} // namespace search
