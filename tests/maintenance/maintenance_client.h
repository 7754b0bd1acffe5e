#pragma once
// A client logged in to a test server with the directory controllers the maintenance commands use.

#include "admin/admin_client.h"
#include "browse/working_copy.h"
#include "maintenance/bulk_commands.h"

namespace testing {

struct MaintenanceClient : AdminClient {
    browse::TableBrowser browser{dm, state, lists};
    browse::WorkingCopy copy{dm, state, lists, browser};
    maintenance::BulkCommands bulk{dm, browser, [this] { return copy.Save_Data_Windows_1(); }};

    using AdminClient::AdminClient;
    void open(const QString &table)
    {
        browser.get_Data_Tables();
        browser.lbTablesClick(table);
    }
    // Marks the datasets statements go through, so that a test can tell that none was sent.
    void markStatements()
    {
        for (data::ClientDataSet *d : {&dm.runsql, &dm.s3}) {
            d->close();
            d->setCommandText(QStringLiteral("-"));
        }
    }
    bool sentNothing() const { return dm.runsql.commandText() == u"-" && dm.s3.commandText() == u"-"; }
    int accessRecords() { return rows(QStringLiteral("select count(*) from 访问记录")).value(0).toInt(); }
    QString lastAccessRecord()
    {
        return rows(QStringLiteral("select 访问内容 from 访问记录 where ID = (select max(ID) from 访问记录)")).value(0);
    }
};

// An account `user` (password "1") in a new group with only the given rights.
inline void addAccount(MaintenanceClient &admin, const QString &user, const QStringList &rights)
{
    const QString group = user + QStringLiteral("组");
    QString columns = QStringLiteral("组名, 查看密级, 显示数据");
    QString values = QStringLiteral("'") + group + QStringLiteral("', 9, 1000");
    for (const QString &right : rights) {
        columns += QStringLiteral(", ") + right;
        values += QStringLiteral(", 1");
    }
    admin.run(QStringLiteral("insert into 组权限 (%1) values (%2)").arg(columns, values));
    admin.run(QStringLiteral("insert into 员工账号 (用户名称, 密码, 所属组名, 查询宽度, 查询输入, 下载速度) "
                             "values ('%1', '1', '%2', 150, 0, 1000)")
                  .arg(user, group));
}

} // namespace testing
