/*
 * Builds a complete client for the entry form tests. An EntryClient logs in as admin to a test
 * server in a chosen account set and opens the account and rights row and the access record. It
 * wires the browser, working copy, search and entry context to one data module and one temporary
 * program folder. open picks a table the way the table list would, and rows and run send SQL over
 * the module's connection. typeText feeds text to a widget one character at a time.
 */
#pragma once
// A client logged in to a test server with the directory controllers the entry forms use.

#include "core/main_state.h"
#include "data/sql_text.h"
#include "entry/entry_context.h"
#include "support/server_fixture.h"

#include <QTemporaryDir>
#include <QTest>

namespace testing {

struct EntryClient {
    core::MainState state;
    data::WorkingCopyLists lists;
    // Members are built in the order they are declared, and later ones take references to earlier
    // ones, so this order must be kept; home also comes before folder, which takes its path.
    data::TDataModule1 dm{state, lists};
    browse::TableBrowser browser{dm, state, lists};
    browse::WorkingCopy copy{dm, state, lists, browser};
    QTemporaryDir home;
    core::ProgramFolder folder{home.path()};
    search::SingleFieldSearch search{dm, state, browser, copy, folder};
    // The context's save callback goes through the working copy's Save_Data_Windows_1.
    entry::EntryContext context{dm, state, folder, browser, search, [this] { copy.Save_Data_Windows_1(); }};

    EntryClient(const ServerFixture &server, const QString &accountSet = QStringLiteral("test"))
    {
        folder.ensure();
        state.loginUser = QStringLiteral("admin");
        state.accountSet = accountSet;
        dm.host = server.host();
        dm.port = server.port();
        dm.connect();
        dm.callServer(QStringLiteral("testmima"), loginArgument(accountSet, QStringLiteral("admin"), QStringLiteral("1")));
        dm.zh.setCommandText(data::SqlText{"Select * from 员工账号,组权限", "where 用户名称 ='admin'", "and 密码 ='1'",
                                           "and 组名=所属组名"}
                                 .text());
        dm.zh.open();
        dm.Get_Date_Time();
        dm.openAccessRecord();
        dm.viewNumber = 1;
    }
    void open(const QString &table)
    {
        browser.get_Data_Tables();
        // The table list is loaded first, and then the named table is picked as if it had been
        // clicked.
        browser.lbTablesClick(table);
    }
    void openSenders()
    {
        // me is closed before its command text changes and is then reopened on 用户基本资料.
        dm.me.close();
        dm.me.setCommandText(QStringLiteral("Select * from 用户基本资料"));
        dm.me.open();
    }
    QStringList rows(const QString &sql) { return rowsOf(dm.sk, sql); }
    void run(const QString &sql) { dm.sk.execute(QStringLiteral("runsql_dp"), sql); }
};

// Types `text` into a widget key by key, CJK included.
inline void typeText(QWidget *widget, const QString &text)
{
    // Each character is sent as key text with Qt::Key_unknown, so characters that have no key of
    // their own, CJK ones for example, still arrive as input.
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

} // namespace testing
