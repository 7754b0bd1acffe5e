/*
 * GroupRights holds the state behind the group-rights window: the group and account name lists,
 * the selected group, and the edited list of tables that group may access. It reads and writes
 * through dm_.ygzm, dm_.ygzh, dm_.Set_Table and dm_.runsql, and it announces changes through the
 * *Changed signals the window listens to. Most steps run inside guarded, and its boolean result
 * decides whether later steps go on. The usual order is refreshData, then clickGroup, which sets
 * selectedGroup_ and reloads that group's tables and accounts; edits to rights are posted at once,
 * and save sends them to the server.
 */
#include "group_rights.h"

#include "account_rules.h"
#include "data/sql_text.h"
#include "dataset_helpers.h"

namespace admin {

using data::ClientDataSet;
using data::SqlText;
using data::sqlValue;

GroupRights::GroupRights(data::TDataModule1 &dm, QObject *parent) : QObject(parent), dm_(dm)
{
    // The callback reads selectedGroup_ when an account is inserted, so it always sees the current
    // selection; the destructor removes these hooks again.
    installAccountRules(dm_, [this] { return selectedGroup_; });
}

GroupRights::~GroupRights() { removeAccountRules(dm_); }

void GroupRights::loadAllTables()
{
    guarded(dm_, [this] {
        allTables_.clear();
        for (const QCborValue &t : dm_.callServer(QStringLiteral("GetAllTables1")).toArray())
            allTables_ << t.toString();
    });
}

void GroupRights::refreshData()
{
    // The lists are rebuilt even when opening fails, so the window shows whatever the data sets
    // hold. Only after a successful open is the last group selected, and that also narrows ygzh to
    // that group's accounts.
    const bool opened = guarded(dm_, [this] {
        dm_.ygzm.setCommandText(QStringLiteral("Select * from 组权限"));
        dm_.ygzm.open();
        dm_.ygzh.setCommandText(QStringLiteral("Select * from 员工账号"));
        dm_.ygzh.open();
    });
    rebuildGroupList();
    rebuildAccountList();
    if (opened && !groupNames_.isEmpty())
        clickGroup(groupNames_.last());
}

void GroupRights::rebuildGroupList()
{
    groupNames_ = columnTexts(dm_.ygzm, QStringLiteral("组名"));
    Q_EMIT groupListChanged();
}

void GroupRights::rebuildAccountList()
{
    accountNames_ = columnTexts(dm_.ygzh, QStringLiteral("用户名称"));
    Q_EMIT accountListChanged();
}

void GroupRights::clickGroup(const QString &group)
{
    const bool moved = guarded(dm_, [&] {
        // findRow gives a zero-based row and setRecNo takes one-based numbers, so a match in row 0
        // moves to record 1.
        const int row = findRow(dm_.ygzm, QStringLiteral("组名"), group);
        if (row >= 0)
            dm_.ygzm.setRecNo(row + 1);
    });
    // When guarded returns false, selectedGroup_ and the loaded lists keep the previous group.
    if (!moved)
        return;
    selectedGroup_ = group;
    loadAccessibleTables();
    reopenAccounts();
}

void GroupRights::loadAccessibleTables()
{
    guarded(dm_, [this] {
        dm_.Set_Table.setCommandText(
            SqlText{"select * from 表权限", "where 组名='" + sqlValue(selectedGroup_) + "'"}.text());
        dm_.Set_Table.open();
    });
    accessible_ = columnTexts(dm_.Set_Table, QStringLiteral("表名"));
    Q_EMIT accessibleTablesChanged();
}

void GroupRights::reopenAccounts()
{
    guarded(dm_, [this] {
        dm_.ygzh.setCommandText(
            SqlText{"Select * from 员工账号", "where 所属组名='" + sqlValue(selectedGroup_) + "'"}.text());
        dm_.ygzh.open();
    });
    rebuildAccountList();
}

void GroupRights::clickAccount(const QString &user)
{
    guarded(dm_, [&] {
        const int row = findRow(dm_.ygzh, QStringLiteral("用户名称"), user);
        if (row >= 0)
            dm_.ygzh.setRecNo(row + 1);
    });
}

// Each toggle is written and posted straight away on the current row of ygzm; nothing reaches the
// server until save calls applyUpdates.
void GroupRights::setRight(const QString &column, bool on)
{
    guarded(dm_, [&] {
        if (!dm_.ygzm.isActive() || dm_.ygzm.isEmpty())
            return;
        dm_.ygzm.edit();
        dm_.ygzm.setValue(column, on);
        dm_.ygzm.post();
    });
}

void GroupRights::setSecrecy(int level)
{
    guarded(dm_, [&] {
        if (!dm_.ygzm.isActive() || dm_.ygzm.isEmpty())
            return;
        dm_.ygzm.edit();
        dm_.ygzm.setValue(QStringLiteral("查看密级"), level);
        dm_.ygzm.post();
    });
}

bool GroupRights::groupRight(const QString &column) const
{
    const ClientDataSet &d = dm_.ygzm;
    // Returns false rather than failing when the data set is closed, empty or lacks the column.
    return d.isActive() && !d.isEmpty() && d.hasField(column) && isTrue(d.value(column));
}

int GroupRights::secrecy() const
{
    const ClientDataSet &d = dm_.ygzm;
    return d.isActive() && !d.isEmpty() ? d.value(QStringLiteral("查看密级")).toInt() : 0;
}

QString GroupRights::groupPosition() const { return positionOf(dm_.ygzm); }

void GroupRights::addTable(const QString &table)
{
    // Only the in-memory list changes here; empty names and duplicates are ignored, and
    // saveTableRights is what writes the list.
    if (table.isEmpty() || accessible_.contains(table))
        return;
    accessible_ << table;
    Q_EMIT accessibleTablesChanged();
}

void GroupRights::removeTable(const QString &table)
{
    if (accessible_.removeOne(table))
        Q_EMIT accessibleTablesChanged();
}

void GroupRights::saveTableRights()
{
    if (selectedGroup_.isEmpty())
        return;
    // Deleting and inserting in one batch: the server runs it all or not at all, so a failure
    // keeps the group's old rows.
    const QString group = sqlValue(selectedGroup_);
    SqlText sql{"DELETE   FROM 表权限", "where 组名='" + group + "'"};
    // With an empty list only the delete remains, which clears every table right of the group. For
    // group A with tables t1 and t2, the insert reads values ('A', 't1'), ('A', 't2').
    if (!accessible_.isEmpty()) {
        QStringList rows;
        for (const QString &table : accessible_)
            rows << "('" + group + "', '" + sqlValue(table) + "')";
        sql.add("insert into 表权限 (组名, 表名) values " + rows.join(", "));
    }
    try {
        dm_.runsql.setCommandText(sql.text());
        dm_.runsql.execute();
    } catch (const data::ServerError &) {
        // The list stays as edited, to be saved again.
        dm_.ShowMessage_jd(QStringLiteral("保存失败！"));
        return;
    }
    // Reloading replaces the edited list with what the server now holds.
    loadAccessibleTables();
    dm_.ShowMessage_jd(QStringLiteral("保存成功！"));
}

namespace {

// Scans every row's AdministratorRight column and stops at the first true value.
bool anyAdministratorGroup(const ClientDataSet &groups)
{
    const int column = groups.fieldIndex(AdministratorRight);
    for (int row = 0; row < groups.recordCount(); ++row) {
        if (isTrue(groups.row(row)[size_t(column)]))
            return true;
    }
    return false;
}

} // namespace

void GroupRights::save()
{
    ClientDataSet &groups = dm_.ygzm;
    ClientDataSet &accounts = dm_.ygzh;
    // Pending edits in both data sets are posted first; if posting fails, nothing is sent.
    const bool posted = guarded(dm_, [&] {
        for (ClientDataSet *d : {&groups, &accounts})
            if (d->isActive())
                d->post();
    });
    if (!posted)
        return;
    bool conflict = false;
    auto applyAndRefresh = [&](ClientDataSet &d) {
        try {
            // A nonzero result from applyUpdates and a ServerError both count as a conflict; only
            // a clean apply refreshes the data set.
            if (d.applyUpdates() == 0) {
                d.refresh();
                return;
            }
        } catch (const data::ServerError &) {
        }
        conflict = true;
    };
    if (groups.isActive() && groups.changeCount() > 0) {
        // At least one group must be able to administer, or nobody could open this window again.
        groups.fetchAll();
        if (groups.recordCount() > 1 && !anyAdministratorGroup(groups)) {
            dm_.ShowMessage_jd(QStringLiteral("至少要有一个管理员组！"));
            return;
        }
        // A lone group is not checked but is given AdministratorRight outright before its changes
        // are sent.
        if (groups.recordCount() == 1) {
            guarded(dm_, [&] {
                groups.setValue(AdministratorRight, true);
                groups.post();
            });
        }
        applyAndRefresh(groups);
    }
    // Accounts are sent even when the groups hit a conflict, and a single message then covers
    // both.
    if (accounts.isActive() && accounts.changeCount() > 0)
        applyAndRefresh(accounts);
    if (conflict)
        dm_.ShowMessage_jd(ConflictMessage);
    // The name lists are rebuilt on every path that gets past the administrator check, conflict or
    // not.
    rebuildGroupList();
    rebuildAccountList();
}

void GroupRights::close()
{
    // The window's done calls this before the dialog ends.
    dm_.ygzm.close();
    dm_.ygzh.close();
}

} // namespace admin
