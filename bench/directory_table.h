#pragma once
// The benchmarks' directory table 名录: 1,000,000 rows written straight into the account set's file.

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>

namespace bench {

constexpr int Rows = 1'000'000;

// The columns every generated row fills, in the order of DirectoryRow::values().
constexpr const char *DirectoryColumns = "对勾, 公司名称, 联系人, 电话, 邮政编码, 省市, 县市, 公司地址, 录入, 录入日期, 密级";

// Row `i` of the table, the same on every backend.
struct DirectoryRow {
    explicit DirectoryRow(int i)
        : company(QStringLiteral("第%1号贸易有限公司").arg(i).toUtf8()),
          person(QStringLiteral("联系人%1").arg(i % 997).toUtf8()), phone(QByteArray::number(13800000000LL + i)),
          postal(QByteArray::number(100000 + i % 800000)), province(provinces[i % 6]), county(provinces[(i / 7) % 6]),
          address(QStringLiteral("人民路%1号").arg(i % 5000).toUtf8())
    {
    }
    // The values of DirectoryColumns, as text.
    QList<QByteArray> values() const
    {
        return {"√", company, person, phone, postal, province, county, address, "admin", "2026-12-01", "0"};
    }

    static constexpr const char *provinces[] = {"北京市", "上海市", "广东省", "浙江省", "江苏省", "四川省"};
    QByteArray company, person, phone, postal;
    const char *province, *county;
    QByteArray address;
};

// Fills 名录 in the account set's file beside the running server, waiting out the server's own
// writes (closing a connection may checkpoint); a failure ends the benchmark rather than timing an
// empty table.
inline void fillDirectoryTable(const QString &path, int rows = Rows)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_busy_timeout(db, 60000);
    const auto check = [db](int rc) {
        if (rc != SQLITE_OK && rc != SQLITE_DONE) {
            std::fprintf(stderr, "filling 名录: %s\n", sqlite3_errmsg(db));
            std::exit(1);
        }
    };
    check(sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr));
    sqlite3_stmt *insert = nullptr;
    const QByteArray text = QByteArray("insert into 名录 (") + DirectoryColumns + ") values (?,?,?,?,?,?,?,?,?,?,?)";
    check(sqlite3_prepare_v2(db, text.constData(), -1, &insert, nullptr));
    for (int i = 1; i <= rows; ++i) {
        const QList<QByteArray> values = DirectoryRow(i).values();
        for (int k = 0; k < values.size(); ++k)
            sqlite3_bind_text(insert, k + 1, values[k].constData(), int(values[k].size()), SQLITE_TRANSIENT);
        check(sqlite3_step(insert));
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "commit", nullptr, nullptr, nullptr));
    sqlite3_close(db);
}

} // namespace bench
