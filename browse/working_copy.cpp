/*
 * Manages the user's working copy: a server table, named from the login user, that a search batch
 * fills and that the grid pages through via TableBrowser. Rows of the copy with IDs up to
 * dm_.boundaryId stand for table rows; rows above it were added. Edits reach the copy through
 * khzl's change log and are tracked in the change lists. BitBtn2Click saves them back to the
 * current table in three steps (update changed rows, insert added rows, delete deleted rows), and
 * each step clears its list only when it succeeds. beginSearch has to come before fillSearch.
 * tableFields, taken from each tableOpened signal, gives the columns that are saved back.
 */
#include "working_copy.h"

#include "data/sql_text.h"
#include "page_statement.h"

namespace browse {

WorkingCopy::WorkingCopy(data::TDataModule1 &dm, core::MainState &state, data::WorkingCopyLists &lists,
                         TableBrowser &browser, QObject *parent)
    : QObject(parent), dm_(dm), state_(state), lists_(lists), browser_(browser)
{
    connect(&browser, &TableBrowser::tableOpened, this,
            [this](const QString &, const QStringList &fields) { tableFields = fields; });
}

QString WorkingCopy::name() const { return data::workingCopyName(state_.loginUser); }

bool WorkingCopy::execute(const QString &sql)
{
    // Failure is reported as false instead of a throw; each caller decides what a failed statement
    // means.
    try {
        dm_.runsql.close();
        dm_.runsql.setCommandText(sql);
        dm_.runsql.execute();
        return true;
    } catch (const wire::ServerError &) {
        return false;
    }
}

qint64 WorkingCopy::scalar(const QString &sql)
{
    dm_.s1.close();
    dm_.s1.setCommandText(sql);
    dm_.s1.open();
    return dm_.s1.value(QStringLiteral("count1")).toLongLong();
}

void WorkingCopy::CreateTempTable()
{
    // Drops any existing copy, ignoring the failure when there is none, and clears the lists. The
    // search batch then makes the new copy.
    execute(data::SqlText{QStringLiteral("drop table ") + name()}.text());
    lists_.clear();
    copyLost_ = false;
}

void WorkingCopy::Init_save()
{
    lists_.changedIds.clear();
    lists_.deletedIds.clear();
    lists_.appliedChanges = 0;
    state_.unsavedChanges = false;
}

void WorkingCopy::count_temp_Data()
{
    const qint64 total = scalar(countStatement(name()));
    try {
        // The boundary is the copy's highest ID right after filling. If it cannot be read it falls
        // back to 0; a failed count throws instead.
        dm_.boundaryId = scalar(data::SqlText{QStringLiteral("Select  max(ID) as count1 from ") + name()}.text());
    } catch (const wire::ServerError &) {
        dm_.boundaryId = 0;
    }
    browser_.setTotal(total);
}

void WorkingCopy::ShoWTempTable()
{
    browser_.ShoWTableData();
    Q_EMIT savingBackEnabled(true);
}

bool WorkingCopy::beginSearch()
{
    // If a wanted save fails, nothing changes and no search starts. Otherwise controls stay
    // disabled until fillSearch enables them again.
    if (!checkSave())
        return false;
    dm_.khzl.disableControls();
    browser_.dropChanges();
    dm_.khzl.close();
    Init_save();
    CreateTempTable();
    return true;
}

void WorkingCopy::fillSearch(const QString &batch, const std::function<void()> &onFailure)
{
    // A rejected batch leaves no copy; counting it reports the server's text.
    searchBatch_ = batch;
    execute(batch);
    try {
        dm_.boundaryId = 0;
        count_temp_Data();
        ShoWTempTable();
    } catch (const wire::ServerError &) {
        // onFailure runs before the controls come back and the error is rethrown.
        onFailure();
        dm_.khzl.enableControls();
        throw;
    }
    dm_.khzl.enableControls();
}

bool WorkingCopy::checkSave()
{
    // Without unsaved changes, or when the user declines to save, this returns true and the caller
    // may go on.
    if (state_.unsavedChanges && dm_.confirm(QStringLiteral("是否保存修改过的数据到正式数据库中?")))
        return BitBtn2Click();
    return true;
}

bool WorkingCopy::hasCopyEdits()
{
    // There are edits if a list is non-empty or the copy holds rows above the boundary, which are
    // added rows. A failed count counts as none.
    if (!lists_.changedIds.isEmpty() || !lists_.deletedIds.isEmpty())
        return true;
    try {
        return scalar(data::SqlText{QStringLiteral("Select  count(*) as count1 from ") + name(),
                                    QStringLiteral("where ID > ") + QString::number(dm_.boundaryId)}
                          .text()) > 0;
    } catch (const wire::ServerError &) {
        return false;
    }
}

bool WorkingCopy::mayLeave()
{
    data::ClientDataSet &khzl = dm_.khzl;
    if (khzl.isActive()) {
        try {
            khzl.post();
        } catch (const data::Abort &) {
        }
    }
    // In the working copy, this asks to save back to the table; in table mode, it asks to apply
    // khzl's changes. Either way, what is left of the change log is dropped on leaving.
    if (state_.workingCopyMode) {
        if (!checkSave())
            return false;
    } else if (khzl.isActive() && khzl.changeCount() > 0 &&
               dm_.confirm(QStringLiteral("名录数据已经修改，是否保存再继续?"))) {
        if (!Save_Data_Windows_1())
            return false;
    }
    browser_.dropChanges();
    return true;
}

void WorkingCopy::chooseTable(const QString &table)
{
    if (mayLeave())
        browser_.lbTablesClick(table);
}

bool WorkingCopy::Save_Data_Windows_1()
{
    data::ClientDataSet &khzl = dm_.khzl;
    if (!khzl.isActive())
        return true;
    try {
        try {
            khzl.post();
        } catch (const data::Abort &) {
        }
        if (khzl.changeCount() == 0)
            return true;
        // A positive count means rows failed. Their messages become a ServerError, so that one
        // catch reports every failure.
        if (khzl.applyUpdates() > 0)
            throw wire::ServerError(QStringLiteral("sql"), khzl.lastApplyErrors().join(u'\n'));
        lists_.commitPending();
        // The refresh runs with page turning off. The handler is restored also when refresh
        // throws.
        const auto afterScroll = std::exchange(khzl.afterScroll, nullptr);
        try {
            khzl.refresh();
        } catch (...) {
            khzl.afterScroll = afterScroll;
            throw;
        }
        khzl.afterScroll = afterScroll;
        // In working-copy mode, the total is recounted from the copy after saving.
        if (state_.workingCopyMode)
            dm_.totalRows = scalar(countStatement(name()));
        return true;
    } catch (const wire::ServerError &) {
        dm_.ShowMessage_jd(QStringLiteral("保存数据失败！"));
        return false;
    }
}

bool WorkingCopy::remakeCopy()
{
    // Runs the last search batch again to rebuild the copy, then takes the boundary from its
    // highest ID.
    if (!execute(searchBatch_))
        return false;
    try {
        dm_.boundaryId = scalar(data::SqlText{QStringLiteral("Select  max(ID) as count1 from ") + name()}.text());
    } catch (const wire::ServerError &) {
        return false;
    }
    copyLost_ = false;
    return true;
}

bool WorkingCopy::BitBtn2Click()
{
    // Saving is refused when the result spans several tables.
    if (state_.multiTableResult) {
        dm_.ShowMessage_jd(QStringLiteral("查询多表时，不能保存修改数据到正式数据库中！"));
        return false;
    }
    // In table mode, saving means only applying khzl's change log to the table.
    if (!state_.workingCopyMode) {
        if (!Save_Data_Windows_1())
            return false;
        state_.unsavedChanges = false;
        return true;
    }
    data::ClientDataSet &khzl = dm_.khzl;
    if (khzl.isActive()) {
        try {
            khzl.post();
        } catch (const data::Abort &) {
        }
    }
    // The copy ends with its connection, and the edits applied to it with it. Until the table has
    // them, the client keeps its change log and lists as they were, less the steps that succeeded,
    // and the next saving back makes the copy again and repeats only what is left.
    if (copyLost_ && !remakeCopy()) {
        dm_.ShowMessage_jd(QStringLiteral("保存数据失败！"));
        return false;
    }
    // Snapshot of khzl's held changes, the lists and the boundary. connectionLost restores them
    // only when sk is closed, and sets copyLost_ so that the next save rebuilds the copy. While
    // the connection is open, a failed step keeps the state as it stands.
    std::optional<data::ClientDataSet::Held> held;
    if (khzl.isActive())
        held = khzl.hold();
    data::WorkingCopyLists heldLists = lists_;
    const qint64 heldBoundary = dm_.boundaryId;
    const auto connectionLost = [&] {
        if (dm_.sk.isOpen())
            return false;
        copyLost_ = true;
        if (held)
            khzl.putBack(std::move(*held));
        lists_ = heldLists;
        dm_.boundaryId = heldBoundary;
        return true;
    };
    // The change log goes into the copy first. If that fails with the connection still open, the
    // function returns false without restoring anything.
    if (!Save_Data_Windows_1()) {
        connectionLost();
        return false;
    }
    bool saved = true;
    const QString table = dm_.currentTable;
    const QString copy = name();
    const QString changes = data::workingCopyName(state_.loginUser, QStringLiteral("#2"));
    QStringList columns = tableFields;
    // ID is left out of both the update and the insert, so inserted rows get the table's own IDs.
    columns.removeIf([](const QString &c) { return c.compare(QStringLiteral("ID"), Qt::CaseInsensitive) == 0; });

    // A row that was both changed and deleted is only deleted. appliedChanges records how many
    // changes this step will apply.
    for (const QString &id : std::as_const(lists_.deletedIds))
        lists_.changedIds.removeAll(id);
    lists_.appliedChanges = lists_.changedIds.size();

    if (!lists_.changedIds.isEmpty()) {
        execute(data::SqlText{QStringLiteral("drop table ") + changes}.text());
        // The changed rows of the copy are gathered into a second table and the table is updated
        // from it, joined on ID. For changedIds 5 and 9 the filter reads "where ID=5" then "or
        // ID=9".
        data::SqlText sql{QStringLiteral("select  *  into ") + changes + QStringLiteral(" from"),
                          QStringLiteral("(select * from ") + copy,
                          QStringLiteral("where ID=") + lists_.changedIds.first()};
        for (qsizetype i = 1; i < lists_.changedIds.size(); ++i)
            sql.add(QStringLiteral("or ID=") + lists_.changedIds[i]);
        sql.add(QStringLiteral(") as t")).add(QStringLiteral("update ") + table + QStringLiteral(" set "));
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (i > 0)
                sql.add(QStringLiteral(","));
            sql.add(columns[i] + QStringLiteral("=") + changes + QStringLiteral(".") + columns[i]);
        }
        sql.add(QStringLiteral(" from "))
            .add(table + QStringLiteral(",") + changes)
            .add(QStringLiteral("where ") + table + QStringLiteral(".ID=") + changes + QStringLiteral(".id"));
        if (execute(sql.text())) {
            lists_.changedIds.clear();
            lists_.appliedChanges = 0;
            // After success, both the live state and the snapshot lose the updates, so a later
            // restore cannot bring them back to repeat.
            if (held)
                held->settleUpdates();
            heldLists.changedIds.clear();
            heldLists.appliedChanges = 0;
        } else {
            dm_.ShowMessage_jd(QStringLiteral("更新修改记录失败！"));
            saved = false;
            if (connectionLost())
                return false;
        }
    }

    data::SqlText insert{QStringLiteral("insert  into ") + table, QStringLiteral("(")};
    auto addColumns = [&] {
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (i > 0)
                insert.add(QStringLiteral(","));
            insert.add(columns[i]);
        }
    };
    addColumns();
    insert.add(QStringLiteral(")")).add(QStringLiteral("(select "));
    addColumns();
    insert.add(QStringLiteral(" from ") + copy)
        .add(QStringLiteral("where ID > ") + QString::number(dm_.boundaryId) + QStringLiteral(")"));
    if (execute(insert.text())) {
        if (held)
            held->settleInserts();
        // The added rows now live in the table under new IDs; left in the copy above the new
        // boundary they would pass for table rows, so they leave the copy.
        execute(data::SqlText{QStringLiteral("delete from ") + copy,
                              QStringLiteral("where ID > ") + QString::number(dm_.boundaryId)}
                    .text());
        try {
            // After the delete, the boundary becomes the copy's highest remaining ID; a failed
            // read keeps the old one.
            dm_.boundaryId = scalar(data::SqlText{QStringLiteral("Select  max(ID) as count1 from ") + copy}.text());
        } catch (const wire::ServerError &) {
        }
    } else {
        dm_.ShowMessage_jd(QStringLiteral("保存新增记录数据失败！"));
        saved = false;
        if (connectionLost())
            return false;
    }

    if (!lists_.deletedIds.isEmpty()) {
        // Deleted IDs are removed from the table with one "or id=" chain.
        data::SqlText sql{QStringLiteral("delete from ") + table, QStringLiteral("where id=") + lists_.deletedIds.first()};
        for (qsizetype i = 1; i < lists_.deletedIds.size(); ++i)
            sql.add(QStringLiteral("or  id=") + lists_.deletedIds[i]);
        if (execute(sql.text()))
            lists_.deletedIds.clear();
        else {
            dm_.ShowMessage_jd(QStringLiteral("保存删除记录数据失败！"));
            saved = false;
            // With the connection lost, the function returns at once and later steps are not
            // tried.
            if (connectionLost())
                return false;
        }
    }
    // A step that failed keeps its list and the flag, so that saving back can be tried again.
    if (saved)
        state_.unsavedChanges = false;
    return saved;
}

void WorkingCopy::deleteRows(const QList<data::ClientDataSet::Bookmark> &bookmarks)
{
    data::ClientDataSet &khzl = dm_.khzl;
    if (!khzl.isActive())
        return;
    dm_.Get_Date_Time();
    // The delete rule of a single row holds for each: the right to delete, and other users' rows
    // only with the right to delete those.
    if (!dm_.right(QStringLiteral("删除数据"))) {
        dm_.ShowMessage_jd(QStringLiteral("无权删除数据！"));
        return;
    }
    const bool othersToo = dm_.right(QStringLiteral("删除他人数据"));
    const int enteredBy = khzl.fieldIndex(QStringLiteral("录入"));
    QList<data::ClientDataSet::Bookmark> deletable;
    // A bookmark is kept only when it is still found and the user may delete it: either with the
    // right to delete others' rows, or when the row's 录入 value is the login user. Without a 录入
    // column, only the wider right allows anything.
    for (data::ClientDataSet::Bookmark b : bookmarks) {
        const int index = khzl.indexOfBookmark(b);
        if (index >= 0 &&
            (othersToo || (enteredBy >= 0 && khzl.row(index)[size_t(enteredBy)].toString() == state_.loginUser)))
            deletable << b;
    }
    // When nothing is deletable, the function returns without asking.
    if (deletable.isEmpty() || !dm_.confirm(QStringLiteral("删除当前选中的%1条记录?").arg(deletable.size())))
        return;
    // The rule was applied above; neither the single row's question nor page turning apply now.
    const auto beforeDelete = std::exchange(khzl.beforeDelete, nullptr);
    const auto afterScroll = std::exchange(khzl.afterScroll, nullptr);
    // restore puts both hooks back on the normal path and on the error path.
    const auto restore = [&] {
        khzl.beforeDelete = beforeDelete;
        khzl.afterScroll = afterScroll;
    };
    try {
        for (data::ClientDataSet::Bookmark b : std::as_const(deletable)) {
            // A bookmark that no longer leads to a row is skipped.
            if (!khzl.gotoBookmark(b))
                continue;
            dm_.writeAccessRecord(QStringLiteral("删除数据记录:") + khzl.text(QStringLiteral("公司名称")) +
                                  QStringLiteral(" ") + khzl.text(QStringLiteral("联系人")));
            const QVariant id = khzl.value(QStringLiteral("ID"));
            // Only IDs at or below the boundary, which stand for table rows, are queued for
            // deletion from the table. Added rows and rows with a null ID leave the copy only.
            if (!id.isNull() && id.toLongLong() <= dm_.boundaryId)
                lists_.pendingDeletions << id.toString();
            khzl.remove();
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    browser_.showPosition();
}

void WorkingCopy::del_Current_RecordClick()
{
    dm_.Get_Date_Time();
    if (!dm_.khzl.isActive())
        return;
    // Unlike deleteRows, the hooks stay attached here, so the dataset's before-delete event
    // applies. An Abort from it means the deletion was refused.
    try {
        dm_.khzl.remove();
    } catch (const data::Abort &) {
    }
}

} // namespace browse
