/*
 * Runs the single-field searches and the in-place searches and saves of the 行业代码 and 邮政编码 tables.
 * operatorPart turns an index into operators() and a value into a SQL comparison, and
 * conditionLine prefixes it with the field. Search_One_Field dispatches on activeTab: the
 * directory and designer tabs copy matching rows of the current table into the working copy, and
 * the sender tab reopens me over 用户基本资料. mainRowEnter, giveUpUnsavedChanges and mayOpenDialog
 * first deal with unsaved khzl edits. The remembered-field files are named per login user and view
 * number.
 */
#include "single_field_search.h"

#include "core/list_file.h"
#include "data/sql_text.h"

namespace search {

// An entry's position is the op index that operatorPart switches on, so reordering this list
// changes the SQL each entry produces.
const QStringList &operators()
{
    static const QStringList list{"包含", "不包含", "前缀", "后缀", "等于", "不等于", "大于", "大于等于", "小于", "小于等于"};
    return list;
}

// The value goes through data::sqlValue before quoting. Index 0 and any index outside 1 to 9,
// including -1, give the contains form. For example, op 2 with value ab gives " like 'ab%'".
QString operatorPart(int op, const QString &value)
{
    const QString v = data::sqlValue(value);
    switch (op) {
    case 1: return QStringLiteral(" not like  '%") + v + QStringLiteral("%'");
    case 2: return QStringLiteral(" like '") + v + QStringLiteral("%'");
    case 3: return QStringLiteral(" like '%") + v + QStringLiteral("'");
    case 4: return QStringLiteral(" = '") + v + QStringLiteral("'");
    case 5: return QStringLiteral(" <>  '") + v + QStringLiteral("'");
    case 6: return QStringLiteral(" > '") + v + QStringLiteral("'");
    case 7: return QStringLiteral(" >= '") + v + QStringLiteral("'");
    case 8: return QStringLiteral(" < '") + v + QStringLiteral("'");
    case 9: return QStringLiteral(" <= '") + v + QStringLiteral("'");
    default: return QStringLiteral(" like '%") + v + QStringLiteral("%'");
    }
}

// For example, op 4, field F and value v give "where F = 'v'".
QString conditionLine(int op, const QString &field, const QString &value)
{
    return QStringLiteral("where ") + field + operatorPart(op, value);
}

SingleFieldSearch::SingleFieldSearch(data::TDataModule1 &dm, core::MainState &state, browse::TableBrowser &browser,
                                     browse::WorkingCopy &workingCopy, core::ProgramFolder folder, QObject *parent)
    : QObject(parent), dm_(dm), state_(state), browser_(browser), workingCopy_(workingCopy), folder_(std::move(folder))
{
}

// For example, user u in view 1 gives the settings folder followed by "morensearch_one_fieldu1".
// The one-field dialog reads and writes the same file.
QString SingleFieldSearch::directoryDefaultFieldFile() const
{
    return folder_.settings() + QStringLiteral("morensearch_one_field") + state_.loginUser +
           QString::number(dm_.viewNumber);
}

QString SingleFieldSearch::senderDefaultFieldFile() const
{
    return folder_.settings() + QStringLiteral("morensearch_fxrone_field") + state_.loginUser +
           QString::number(dm_.viewNumber);
}

// The result is empty when the file has no line or its name is not among fields, so a field
// remembered from another table is not offered.
QString SingleFieldSearch::rememberedField(const QString &file, const QStringList &fields) const
{
    const std::optional<QString> field = core::readFirstLine(file);
    return field && fields.contains(*field) ? *field : QString();
}

// With unsaved khzl changes this returns the user's answer; otherwise it returns true without
// asking. Nothing is dropped here; dropGivenUpChanges does that.
bool SingleFieldSearch::discardUnsavedChanges()
{
    if (dm_.khzl.isActive() && dm_.khzl.changeCount() > 0)
        return dm_.confirm(QStringLiteral("执行查询会丢失未保存的数据,继续吗?"));
    return true;
}

void SingleFieldSearch::mainRowEnter(const QString &field, const QStringList &fieldList, const QString &value)
{
    if (!discardUnsavedChanges())
        return;
    // This is reached only after the user agreed to lose the changes. A bad field or an empty
    // value still stops here, and the changes stay.
    if (!fieldList.contains(field) || value.isEmpty()) {
        dm_.ShowMessage_jd(QStringLiteral("查询条件未设置正确！"));
        return;
    }
    // The changes are dropped only once the search is sure to run.
    dropGivenUpChanges();
    Search_One_Field(field, value);
}

void SingleFieldSearch::dropGivenUpChanges()
{
    if (dm_.khzl.isActive() && dm_.khzl.changeCount() > 0) {
        // Given up at the question; only edits already in the copy are left to save back.
        browser_.dropChanges();
        // After the drop, unsavedChanges stays true only in working-copy mode with edits already
        // in the copy.
        state_.unsavedChanges = state_.workingCopyMode && workingCopy_.hasCopyEdits();
    }
}

bool SingleFieldSearch::giveUpUnsavedChanges()
{
    if (!discardUnsavedChanges())
        return false;
    dropGivenUpChanges();
    return true;
}

bool SingleFieldSearch::mayOpenDialog()
{
    if (!discardUnsavedChanges())
        return false;
    // In view 1 the dialog does not open while khzl still has changes, whatever the answer above.
    // Other views open it once the user agrees.
    if (dm_.viewNumber == 1 && dm_.khzl.isActive() && dm_.khzl.changeCount() > 0) {
        dm_.ShowMessage_jd(QStringLiteral("查询数据前请先保存数据！"));
        return false;
    }
    return true;
}

void SingleFieldSearch::Search_One_Field(const QString &field, const QString &value)
{
    Q_EMIT statusText(QStringLiteral("正在查询数据....."));
    // Directory and Designer share the working-copy search, and Sender searches in place. Any
    // other tab only shows the two status texts.
    if (activeTab == Directory || activeTab == Designer)
        searchDirectory(field, value);
    else if (activeTab == Sender) {
        try {
            dm_.me.close();
            // The sender search always uses contains, whatever operatorIndex holds, and it
            // remembers the field only when the query succeeds.
            dm_.me.setCommandText(data::SqlText{QStringLiteral("Select  * from 用户基本资料"),
                                                QStringLiteral("where ") + field + QStringLiteral(" like '%") +
                                                    data::sqlValue(value) + QStringLiteral("%'")}
                                      .text());
            dm_.me.open();
            core::writeSingleValue(senderDefaultFieldFile(), field);
        } catch (const wire::ServerError &e) {
            dm_.ShowMessage_jd(e.message());
        }
    }
    Q_EMIT statusText(QStringLiteral("完成"));
}

void SingleFieldSearch::searchDirectory(const QString &field, const QString &value)
{
    const QString table = dm_.currentTable;
    const QString copy = workingCopy_.name();
    // If beginSearch refuses, nothing changes. Search_One_Field still shows "完成" afterwards.
    if (!workingCopy_.beginSearch())
        return;
    state_.multiTableResult = false;
    state_.workingCopyMode = true;
    // This holds exactly two lines: the select and the condition. The copy SQL reuses the
    // condition, and the access record stores both.
    browser_.currentQueryText = {QStringLiteral("select * from  ") + table, conditionLine(operatorIndex, field, value)};
    data::SqlText sql{QStringLiteral("select  *  into ") + copy + QStringLiteral(" from"),
                      QStringLiteral(" (select * from  ") + table};
    for (qsizetype i = 1; i < browser_.currentQueryText.size(); ++i)
        sql.add(browser_.currentQueryText[i]);
    sql.add(QStringLiteral(") as t")).add(QStringLiteral("create index ID索引 on ") + copy + QStringLiteral("(ID)"));
    try {
        // The grid goes back to the table rather than stay over a copy that is gone.
        workingCopy_.fillSearch(sql.text(), [this] { browser_.reopenTable(); });
    } catch (const wire::ServerError &e) {
        dm_.ShowMessage_jd(e.message());
        return;
    }
    Q_EMIT captionChanged(state_.programTitle + QStringLiteral("[当前用户：") + state_.loginUser + QStringLiteral("]") +
                          QStringLiteral(" [数据查询状态] "));
    try {
        // A failed access record only shows its message. The field is still remembered below.
        dm_.writeAccessRecord(QStringLiteral("查询数据表文件:") + table,
                              data::SqlText{browser_.currentQueryText.value(0), browser_.currentQueryText.value(1)}.text());
    } catch (const wire::ServerError &e) {
        dm_.ShowMessage_jd(e.message());
    }
    // The field is remembered only after a successful copy, because a server error returned above.
    core::writeSingleValue(directoryDefaultFieldFile(), field);
}

void SingleFieldSearch::searchInPlace(data::ClientDataSet &dataSet, const QString &table, const QString &field, int op,
                                      const QString &value)
{
    // With an empty value no query runs, and the data set keeps its rows.
    if (value.isEmpty())
        return;
    try {
        dataSet.close();
        dataSet.setCommandText(
            data::SqlText{QStringLiteral("select * from  ") + table, conditionLine(op, field, value)}.text());
        dataSet.open();
    } catch (const wire::ServerError &e) {
        dm_.ShowMessage_jd(e.message());
    }
}

void SingleFieldSearch::search_hydm_Data(const QString &field, int op, const QString &value)
{
    searchInPlace(dm_.hydm, QStringLiteral("行业代码"), field, op, value);
}

void SingleFieldSearch::search_post_Data(const QString &field, int op, const QString &value)
{
    searchInPlace(dm_.post, QStringLiteral("邮政编码"), field, op, value);
}

// post comes first, so the record being edited counts. With no changes nothing is sent. A positive
// applyUpdates result becomes a ServerError, so both failure paths show "数据保存失败!". data::Abort
// ends the save silently.
void SingleFieldSearch::saveInPlace(data::ClientDataSet &dataSet)
{
    if (!dataSet.isActive())
        return;
    try {
        dataSet.post();
        if (dataSet.changeCount() == 0)
            return;
        if (dataSet.applyUpdates() > 0)
            throw wire::ServerError(QStringLiteral("sql"), dataSet.lastApplyErrors().join(u'\n'));
        dataSet.refresh();
    } catch (const data::Abort &) {
    } catch (const wire::ServerError &) {
        dm_.ShowMessage_jd(QStringLiteral("数据保存失败!"));
    }
}

void SingleFieldSearch::saveHydm()
{
    // Only users with the right "修改行业代码" can save industry codes. Postcode saves have no such
    // check.
    if (dm_.right(QStringLiteral("修改行业代码")))
        saveInPlace(dm_.hydm);
}

void SingleFieldSearch::savePost() { saveInPlace(dm_.post); }

// The whole table is reopened, which replaces any filtered result left by search_hydm_Data.
void SingleFieldSearch::Open_hydm_Data()
{
    dm_.hydm.close();
    dm_.hydm.setCommandText(QStringLiteral("select * from 行业代码"));
    dm_.hydm.open();
}

void SingleFieldSearch::Open_post_Data()
{
    dm_.post.close();
    dm_.post.setCommandText(QStringLiteral("select * from 邮政编码"));
    dm_.post.open();
}

} // namespace search
