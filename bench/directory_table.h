#pragma once
// The benchmarks' directory table 名录: 1,000,000 rows written straight into the account set's file.

#include <QString>
#include <sqlite3.h>

namespace bench {

constexpr int Rows = 1'000'000;

inline void fillDirectoryTable(const QString &path, int rows = Rows)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db,
                       "insert into 名录 (对勾, 公司名称, 联系人, 电话, 邮政编码, 省市, 县市, 公司地址, 录入, 录入日期, 密级) "
                       "values ('√', ?1, ?2, ?3, ?4, ?5, ?6, ?7, 'admin', '2026-12-01', 0)",
                       -1, &insert, nullptr);
    const char *provinces[] = {"北京市", "上海市", "广东省", "浙江省", "江苏省", "四川省"};
    for (int i = 1; i <= rows; ++i) {
        const QByteArray company = QStringLiteral("第%1号贸易有限公司").arg(i).toUtf8();
        const QByteArray person = QStringLiteral("联系人%1").arg(i % 997).toUtf8();
        const QByteArray phone = QByteArray::number(13800000000LL + i);
        const QByteArray postal = QByteArray::number(100000 + i % 800000);
        const QByteArray address = QStringLiteral("人民路%1号").arg(i % 5000).toUtf8();
        sqlite3_bind_text(insert, 1, company.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, person.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, phone.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, postal.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, provinces[i % 6], -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 6, provinces[(i / 7) % 6], -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 7, address.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

} // namespace bench
