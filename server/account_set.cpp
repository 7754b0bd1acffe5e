/*
 * Creates, opens and queries account sets on top of a Store and an sql::Engine. accountSetSchema()
 * builds the SQL Server dialect statements for a new set: the template directory table, the system
 * tables, two empty copies of the template, and seed rows for the default group, default account,
 * postal codes and industry codes. AccountSets::open checks the name, creates a missing set under
 * a process-wide lock when allowed, and then returns a new connection wrapped in an AccountSet.
 * The AccountSet reads join 员工账号 to 组权限 on the group name to check a login, fetch its rights and
 * work out which directory tables its group may open.
 */
#include "account_set.h"

#include "server/sql/engine.h"
#include "server/sql/dialect.h"
#include "wire/starter_postal_codes.h"

#include <QMutex>

namespace server {

namespace {

// Held across the exists/create pair in AccountSets::open, so two connection threads logging into
// the same missing set cannot both try to create it.
QMutex creationLock;

// Columns every directory table shares, after `ID`.
const char *const directoryColumns = R"(
  对勾 varchar(2) null, 公司名称 varchar(100) null, 联系人 varchar(30) null, 职务 varchar(30) null,
  电话 varchar(40) null, 手机 varchar(30) null, 传真 varchar(40) null, 邮政编码 varchar(10) null,
  省市 varchar(30) null, 县市 varchar(30) null, 公司地址 varchar(200) null, 地区 varchar(30) null,
  区号 varchar(10) null, 公司类型 varchar(30) null, 行业名称 varchar(60) null, 行业代码 varchar(20) null,
  Email varchar(60) null, 网址 varchar(100) null, 数据分类1 varchar(50) null, 数据分类2 varchar(50) null,
  数据分类3 varchar(50) null, 数据分类4 varchar(50) null, 备注 text null, 录入 varchar(30) null,
  录入组 varchar(30) null, 录入日期 varchar(10) null, 修改 varchar(30) null, 修改日期 varchar(10) null,
  密级 int null, 权限组 varchar(200) null)";

// Each name becomes a bit column of 组权限, in this order; the loop that builds the default group's
// values walks the same array, so its values line up with the column list.
const char *const rights[] = {"管理员",   "录入数据", "查询数据",     "修改数据",     "导入数据",
                              "导出数据", "删除数据", "清空数据",     "修改他人数据", "删除他人数据",
                              "创建新表", "删除旧表", "修改结构",     "合并去重",     "打印信封",
                              "打印名录列表", "修改一列字段内容", "限制查询", "组内共享", "修改行业代码"};

// Code and top-level name of each industry, seeded into 行业代码 as 行业代码 and 行业名称1; the other name
// columns stay null.
const char *const industries[][2] = {
    {"A", "农、林、牧、渔业"}, {"B", "采矿业"}, {"C", "制造业"},
    {"D", "电力、热力、燃气及水生产和供应业"}, {"E", "建筑业"}, {"F", "批发和零售业"},
    {"G", "交通运输、仓储和邮政业"}, {"H", "住宿和餐饮业"}, {"I", "信息传输、软件和信息技术服务业"},
    {"J", "金融业"}, {"K", "房地产业"}, {"L", "租赁和商务服务业"}, {"M", "科学研究和技术服务业"},
    {"N", "水利、环境和公共设施管理业"}, {"O", "居民服务、修理和其他服务业"}, {"P", "教育"},
    {"Q", "卫生和社会工作"}, {"R", "文化、体育和娱乐业"}, {"S", "公共管理、社会保障和社会组织"},
    {"T", "国际组织"}};

QString identityTable(const QString &name, const QString &columns)
{
    // SQL Server syntax in which ID numbers rows from 1 upward by 1; for example
    // identityTable("数据字典", "字段名称 varchar(50) null") gives one create table statement with ID as
    // its first column.
    return QStringLiteral("create table %1 (ID int identity(1,1) primary key, %2)").arg(name, columns);
}

} // namespace

bool isValidAccountSetName(const QString &name)
{
    // size() counts UTF-16 units, so the 100 limit applies to those; trimmed() differing from the
    // name means it starts or ends with whitespace, so " sales" is refused.
    if (name.isEmpty() || name.size() > 100 || name.startsWith(u'.') || name.trimmed() != name)
        return false;
    // Control, invisible and direction-changing characters would make a name that looks like another.
    for (QChar c : name)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph
            || c.category() == QChar::Other_NotAssigned || c == u'/' || c == u'\\' || c == u':')
            return false;
    return true;
}

QStringList accountSetSchema()
{
    QStringList s;
    // The template must be created first, because the select … into statements further down copy
    // its columns.
    s << identityTable(TemplateTable, directoryColumns);
    QStringList rightColumns;
    for (const char *r : rights)
        rightColumns << QStringLiteral("%1 bit null").arg(QString::fromUtf8(r));
    // rightColumns holds full definitions such as "管理员 bit null"; the default group's insert
    // strips the type from them to reuse them as a plain column list.
    s << identityTable("组权限", "组名 varchar(30) not null, 查看密级 int null, 显示数据 int null, " +
                                     rightColumns.join(", "));
    s << identityTable("员工账号", "用户名称 varchar(30) not null, 密码 varchar(30) not null, "
                                   "所属组名 varchar(30) not null, 查询宽度 int null, 查询输入 bit null, "
                                   "下载速度 int null");
    s << "create table 表权限 (组名 varchar(30) null, 表名 varchar(100) null, ID int identity(1,1) primary key)";
    s << identityTable("访问记录", "访问人 varchar(30) null, 访问日期 varchar(10) null, 访问时间 varchar(20) null, "
                                   "访问内容 varchar(500) null, sql语句 text null");
    s << identityTable("用户基本资料",
                       "公司名称 varchar(100) null, 联系人 varchar(30) null, 职务 varchar(30) null, "
                       "电话 varchar(40) null, 手机 varchar(30) null, 传真 varchar(40) null, "
                       "邮政编码 varchar(10) null, 省市 varchar(30) null, 县市 varchar(30) null, "
                       "公司地址 varchar(200) null, Email varchar(60) null, 网址 varchar(100) null, 备注 text null");
    s << identityTable("邮政编码", "邮政编码 varchar(10) null, 省市 varchar(30) null, 县市 varchar(30) null");
    s << identityTable("行业代码", "行业代码 varchar(20) null, 行业名称1 varchar(60) null, "
                                   "行业名称2 varchar(60) null, 行业名称3 varchar(60) null, 行业名称4 varchar(60) null");
    s << identityTable("数据字典", "字段名称 varchar(50) null, 字典内容 varchar(100) null");
    s << identityTable("数据分类", "数据分类1 varchar(50) null, 数据分类2 varchar(50) null, "
                                   "数据分类3 varchar(50) null, 数据分类4 varchar(50) null");
    s << identityTable("数据基本数据", "数据编号 varchar(50) null, 公司名称 varchar(100) null");
    s << identityTable("库房对应表", "地方名称 varchar(50) null, 库房名称 varchar(50) null, 区域 varchar(50) null");
    // top 0 copies the template's columns without any rows, so 企业名录 and 客户基本数据 start empty with
    // the template's layout.
    s << QStringLiteral("select top 0 *  into 企业名录 from  %1").arg(TemplateTable);
    s << QStringLiteral("select top 0 *  into 客户基本数据 from  %1").arg(TemplateTable);
    // One index per column that wire::indexedColumns() names, each index named after its column
    // with 索引 appended.
    for (const QString &column : wire::indexedColumns())
        s << QStringLiteral("create index %1索引 on 客户基本数据(%1)").arg(column);

    QStringList trueRights;
    for (int i = 0; i < int(std::size(rights)); ++i)
        trueRights << (QString::fromUtf8(rights[i]) == "限制查询" ? "0" : "1");
    // The default group gets 9 in 查看密级 and 1000 in 显示数据; removing " bit null" turns "管理员 bit null,
    // 录入数据 bit null" into "管理员, 录入数据".
    s << QStringLiteral("insert into 组权限 (组名, 查看密级, 显示数据, %1) values ('%2', 9, 1000, %3)")
             .arg(rightColumns.join(", ").remove(" bit null"), DefaultGroup, trueRights.join(", "));
    // The default account belongs to the default group, so its login matches admits() on a freshly
    // created set.
    s << QStringLiteral("insert into 员工账号 (用户名称, 密码, 所属组名, 查询宽度, 查询输入, 下载速度) "
                        "values ('%1', '%2', '%3', 150, 0, 1000)")
             .arg(DefaultUser, DefaultPassword, DefaultGroup);
    QStringList postal;
    // All starter postal codes go into one multi-row insert; the industry codes below are inserted
    // the same way.
    for (const auto &p : wire::starterPostalCodes)
        postal << QStringLiteral("('%1', '%2', '%3')").arg(p.code, QString::fromUtf8(p.province), QString::fromUtf8(p.county));
    s << "insert into 邮政编码 (邮政编码, 省市, 县市) values " + postal.join(", ");
    QStringList industry;
    for (const auto &i : industries)
        industry << QStringLiteral("('%1', '%2')").arg(i[0], QString::fromUtf8(i[1]));
    s << "insert into 行业代码 (行业代码, 行业名称1) values " + industry.join(", ");
    return s;
}

std::unique_ptr<AccountSet> AccountSets::open(const QString &name, const QString &user,
                                              const QString &password) const
{
    // The name is checked before any store call, since the store uses it as a file or schema name.
    if (!isValidAccountSetName(name))
        throw sql::SqlError(QStringLiteral("账套名称无效: %1").arg(name));
    {
        QMutexLocker lock(&creationLock);
        if (!store_->exists(name)) {
            if (!mayCreate_)
                throw sql::SqlError(QStringLiteral("账套不存在: %1").arg(name));
            // Creation happens only for the default credentials; any other login to a missing set
            // returns null and no set is made.
            if (user != QLatin1StringView(DefaultUser) || password != QLatin1StringView(DefaultPassword))
                return nullptr;
            store_->create(name);
        }
    }
    // Connecting happens after the lock is released, so a slow connect does not hold up the
    // creation checks of other threads.
    return std::make_unique<AccountSet>(store_->connect(name));
}

bool AccountSet::admits(const QString &user, const QString &password) const
{
    // Both values go through Dialect::stringLiteral, so a quote in a name or password stays part
    // of the literal.
    const auto rows = engine_->readAll(
        QStringLiteral("select count(*) from 员工账号, 组权限 where 用户名称 = %1 and 密码 = %2 and 组名 = 所属组名")
            .arg(sql::Dialect::stringLiteral(user), sql::Dialect::stringLiteral(password)));
    // The count is over matching account and group pairs; no row or a count of zero means the
    // login is refused.
    return !rows.empty() && rows.front().front().toLongLong() != 0;
}

sql::SessionRights AccountSet::rightsOf(const QString &user, const QString &password) const
{
    const auto rows = engine_->readAll(
        QStringLiteral("select 管理员, 创建新表, 修改结构, 删除旧表 from 员工账号, 组权限 "
                       "where 用户名称 = %1 and 密码 = %2 and 组名 = 所属组名 order by 员工账号.ID")
            .arg(sql::Dialect::stringLiteral(user), sql::Dialect::stringLiteral(password)));
    // With no matching row every right stays false, and only the user name is filled in.
    sql::SessionRights rights{.administrator = false, .createTables = false, .alterTables = false,
                              .dropTables = false, .user = user};
    if (!rows.empty()) {
        // When several accounts share the name and password, the one with the lowest ID decides,
        // because of the order by.
        const wire::Row &r = rows.front();
        rights.administrator = r[0].toBool();
        rights.createTables = r[1].toBool();
        rights.alterTables = r[2].toBool();
        rights.dropTables = r[3].toBool();
    }
    return rights;
}

QStringList AccountSet::directoryTables() const
{
    QStringList names;
    // Any table whose name is in systemTables(), compared without regard to case, is left out; the
    // rest keep the engine's order.
    for (const QString &table : engine_->tables())
        if (!systemTables().contains(table, Qt::CaseInsensitive))
            names << table;
    return names;
}

QStringList AccountSet::tablesOfUser(const QString &user) const
{
    const QStringList all = directoryTables();
    // Looked up by user name alone; the password is not checked here.
    const auto group = engine_->readAll(
        QStringLiteral("select 组名, 管理员 from 员工账号, 组权限 where 用户名称 = %1 and 组名 = 所属组名")
            .arg(sql::Dialect::stringLiteral(user)));
    // A user with no account row, or whose group has 管理员 set, sees every directory table.
    if (group.empty() || group.front()[1].toBool())
        return all;
    const auto granted =
        engine_->readAll(QStringLiteral("select 表名 from 表权限 where 组名 = %1 order by ID")
                             .arg(sql::Dialect::stringLiteral(group.front()[0].toString())));
    QStringList names;
    // Grants are matched to existing tables without regard to case, kept in grant order and listed
    // once each; a grant that names no existing table adds nothing.
    for (const wire::Row &row : granted)
        for (const QString &t : all)
            if (t.compare(row[0].toString(), Qt::CaseInsensitive) == 0 && !names.contains(t))
                names << t;
    // A group with no grants at all sees every table; with tables A and B, grants 'a', 'A' and
    // 'gone' give just A.
    return granted.empty() ? all : names;
}

} // namespace server
