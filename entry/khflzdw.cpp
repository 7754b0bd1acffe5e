/*
 * Edits one level of the 数据分类 classification rows in a grid over dm.zidian, with add, delete, save
 * and return buttons. editClassifications reopens zidian with the statement for the chosen box and
 * the record's levels, runs the dialog modally and closes zidian afterwards. While the dialog
 * exists, zidian's afterInsert handler is taken out and then put back by the destructor, so an
 * added row gets only the higher levels copied from the record.
 */
#include "khflzdw.h"

#include "core/prompt_service.h"
#include "entry_statements.h"
#include "lookup_grid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace entry {

namespace {
// 数据分类1 to 数据分类4, each 180 pixels wide; showLookupColumns hides every column not named here, so
// whichever of these levels the statement returns are the ones shown.
QList<std::pair<QString, int>> levelColumns()
{
    QList<std::pair<QString, int>> columns;
    for (int i = 1; i <= 4; ++i)
        columns.append({QStringLiteral("数据分类%1").arg(i), 180});
    return columns;
}
} // namespace

Tkhflzdw::Tkhflzdw(data::TDataModule1 &dm, QStringList higher, QWidget *parent)
    : QDialog(parent), dm_(dm), higher_(std::move(higher))
{
    setObjectName(QStringLiteral("khflzdw"));
    setWindowTitle(QStringLiteral("客户分类字典编辑"));
    setFixedSize(792, 442);
    // The dictionary's field-name rule would write into a column these rows lack.
    fieldNameRule_ = std::exchange(dm_.zidian.afterInsert, nullptr);

    auto *layout = new QVBoxLayout(this);
    DBGrid1 = createLookupGrid(dm.zidian, levelColumns(), this);
    layout->addWidget(DBGrid1, 1);
    auto *note = new QHBoxLayout;
    note->addWidget(new QLabel(QStringLiteral("提示："), this));
    note->addWidget(new QLabel(QStringLiteral("添加新记录时，软件自动填写的内容，请不要修改！"), this), 1);
    layout->addLayout(note);
    auto *buttons = new QHBoxLayout;
    auto button = [this, buttons](const QString &caption) {
        auto *b = new QPushButton(caption, this);
        buttons->addWidget(b);
        return b;
    };
    addButton = button(QStringLiteral("添加"));
    deleteButton = button(QStringLiteral("删除"));
    saveButton = button(QStringLiteral("保存"));
    returnButton = button(QStringLiteral("返回"));
    layout->addLayout(buttons);
    connect(addButton, &QPushButton::clicked, this, &Tkhflzdw::add);
    connect(deleteButton, &QPushButton::clicked, this, &Tkhflzdw::remove);
    connect(saveButton, &QPushButton::clicked, this, &Tkhflzdw::save);
    connect(returnButton, &QPushButton::clicked, this, &QDialog::accept);
    core::centreOnScreen(this);
}

// Puts back the handler taken in the constructor; because editClassifications keeps the dialog on
// its stack, this runs before zidian is closed.
Tkhflzdw::~Tkhflzdw() { dm_.zidian.afterInsert = fieldNameRule_; }

void Tkhflzdw::add()
{
    data::ClientDataSet &zidian = dm_.zidian;
    if (!zidian.isActive())
        return;
    zidian.append();
    // Every level but the grid's last comes from the current record.
    for (int level = 1; level < int(zidian.fields().size()); ++level) {
        const QString column = QStringLiteral("数据分类%1").arg(level);
        if (zidian.hasField(column))
            zidian.setValue(column, higher_.value(level - 1));
    }
}

void Tkhflzdw::remove()
{
    if (dm_.zidian.isActive() && !dm_.zidian.isEmpty())
        dm_.zidian.remove();
}

void Tkhflzdw::save()
{
    // Every refusal gives this one notice, whatever the server's text, and the refused changes
    // stay in zidian.
    if (!saveLookupRows(dm_.zidian).isEmpty())
        core::prompts().notice(QStringLiteral("具有下级分类的列表不能修改或者删除!"));
}

void editClassifications(data::TDataModule1 &dm, int box, const QStringList &recordLevels, QWidget *parent)
{
    // Closed first so that the new command text takes effect on the next open.
    dm.zidian.close();
    dm.zidian.setCommandText(classificationEditorStatement(box, recordLevels).text());
    dm.zidian.open();
    Tkhflzdw editor(dm, recordLevels, parent);
    editor.exec();
    dm.zidian.close();
}

} // namespace entry
