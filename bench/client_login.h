#pragma once
// A data module logged in to a benchmark's server, as the default account unless another is named,
// as the client is after its login dialog: the account's rights read and the access record open.

#include "data/data_module.h"
#include "data/sql_text.h"
#include "support/server_fixture.h"

namespace bench {

inline void logIn(data::TDataModule1 &dm, const testing::ServerFixture &server,
                  const QString &accountSet = QStringLiteral("bench"), const QString &user = QStringLiteral("admin"))
{
    dm.host = server.host();
    dm.port = server.port();
    dm.connect();
    dm.callServer(QStringLiteral("testmima"), testing::loginArgument(accountSet, user, QStringLiteral("1")));
    dm.zh.setCommandText(data::SqlText{"Select * from 员工账号,组权限", "where 用户名称 ='" + data::sqlValue(user) + "'",
                                       "and 密码 ='1'", "and 组名=所属组名"}
                             .text());
    dm.zh.open();
    dm.openAccessRecord();
}

} // namespace bench
