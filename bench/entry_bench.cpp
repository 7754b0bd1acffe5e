// The entry forms' heavy paths: "自动生成省市县市内容" with 300 postal rows over a 100,000-row
// directory through velbor-server against the same batch on an in-process SQLite connection, and
// opening the customer form on a 50-field table whose 20 list fields hold 200 values each.

#include "bench_support.h"
#include "core/list_file.h"
#include "core/prompt_service.h"
#include "entry/entry_client.h"
#include "entry/khzl_inputw.h"
#include "entry/province_fill.h"
#include "server/sql/sqlite_engine.h"

#include <QApplication>
#include <cstdio>
#include <sqlite3.h>

namespace {

// The rows of 名录 that fill writes; PostalRows is the size of the 邮政编码 table the province fill
// reads.
constexpr int Rows = 100'000;
constexpr int PostalRows = 300;

// Used for both addresses and postal rows, indexed by i % 6 in each.
const char *const Provinces[] = {"北京市", "上海市", "广东省", "浙江省", "江苏省", "四川省"};

QString county(int i) { return QStringLiteral("第%1区").arg(i); }

// Writes Rows directory rows straight into the account set's SQLite file. It uses one transaction,
// so the 100,000 inserts share a single commit. Only 公司名称, 联系人 and 公司地址 vary by row.
void fill(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db,
                       "insert into 名录 (公司名称, 联系人, 公司地址, 录入, 录入日期, 密级) "
                       "values (?1, ?2, ?3, 'admin', '2026-12-01', 0)",
                       -1, &insert, nullptr);
    for (int i = 1; i <= Rows; ++i) {
        const QByteArray company = QStringLiteral("第%1号贸易有限公司").arg(i).toUtf8();
        const QByteArray person = QStringLiteral("联系人%1").arg(i % 997).toUtf8();
        // The county runs over i % 60, while postal rows cover only counties 0 to 49. So row 7
        // gets 上海市第7区, but rows whose county is 50 to 59 have no postal row to match.
        const QByteArray address =
            (QString::fromUtf8(Provinces[i % 6]) + county(i % (PostalRows / 6 + 10)) + QStringLiteral("人民路%1号").arg(i % 5000))
                .toUtf8();
        sqlite3_bind_text(insert, 1, company.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, person.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, address.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    testing::ServerFixture server;
    if (!server.isRunning()) {
        std::fputs("velbor-server did not start\n", stderr);
        return 1;
    }
    testing::EntryClient c(server, QStringLiteral("bench"));
    // Creates an empty 名录 shaped like 默认表结构 through the server, before fill writes rows into the
    // same file.
    c.run(QStringLiteral("select top 0 *  into 名录 from  默认表结构"));
    std::fprintf(stderr, "filling %d rows...\n", Rows);
    fill(server.dataDir() + "/bench.db");

    // 300 postal places, one province prefix and one county each, as the postal tab holds them.
    c.run(QStringLiteral("delete from 邮政编码"));
    QStringList postal;
    // Postal row i pairs province i % 6 with county i / 6, so each of counties 0 to 49 appears
    // once under each of the six provinces.
    for (int i = 0; i < PostalRows; ++i)
        postal << QStringLiteral("('%1', '%2', '%3')").arg(100000 + i).arg(QString::fromUtf8(Provinces[i % 6]), county(i / 6));
    c.run("insert into 邮政编码 (邮政编码, 省市, 县市) values " + postal.join(", "));
    c.open(QStringLiteral("名录"));
    c.search.Open_post_Data();

    // The fill's batch, as the command sends it.
    c.dm.post.first();
    const data::SqlText batch = entry::provinceFillBatch(QStringLiteral("名录"), entry::fillRows(c.dm.post));

    core::ScopedPrompts prompts;
    // The answers are set inside the timed body, so each of the three runs starts with both in
    // place.
    const double throughServer = bench::medianMs(3, [&] {
        (*prompts).answers = {true, true};
        c.dm.post.first();
        entry::autoFillProvinces(c.dm, c.browser);
    });
    // Any notice left after the runs is taken as a failed fill, and nothing is printed.
    if (!(*prompts).notices.isEmpty()) {
        std::fprintf(stderr, "the fill failed: %s\n", qPrintable((*prompts).notices.join('\n')));
        return 1;
    }

    sqlite3 *direct = nullptr;
    sqlite3_open((server.dataDir() + "/bench.db").toUtf8().constData(), &direct);
    // WAL with synchronous NORMAL for the in-process connection that the server figure is set
    // against.
    sqlite3_exec(direct, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    sql::SqliteEngine engine(direct);
    // Executes in process the same SQL text that the server run sends.
    const double onSqlite = bench::medianMs(3, [&] { engine.execute(batch.text()); });
    sqlite3_close(direct);

    // A table of 50 fields; 20 of them get lists of 200 dictionary values each.
    c.run(QStringLiteral("select top 0 *  into 宽表 from  默认表结构"));
    // khzl is still open on 名录 here, whose columns come from 默认表结构 like 宽表's. Columns 附加n are
    // added until there are 50; with 30 existing columns, that adds 附加30 to 附加49.
    QStringList fields = c.dm.khzl.fieldNames();
    for (int i = int(fields.size()); i < 50; ++i) {
        const QString name = QStringLiteral("附加%1").arg(i);
        c.run("alter table 宽表 add " + name + " varchar(50) null");
    }
    c.run(QStringLiteral("insert into 宽表 (公司名称, 录入) values ('甲公司', 'admin')"));
    c.open(QStringLiteral("宽表"));
    fields = c.dm.khzl.fieldNames();
    // ID and the system fields are dropped, so the 20 listed fields are ordinary columns.
    fields.removeAll(QStringLiteral("ID"));
    for (const QString &f : entry::systemFields())
        fields.removeAll(f);
    const QStringList listed = fields.mid(0, 20);
    c.run(QStringLiteral("delete from 数据字典"));
    for (const QString &field : listed) {
        QStringList values;
        for (int v = 0; v < 200; ++v)
            values << QStringLiteral("('%1', '%1的第%2项')").arg(field).arg(v);
        c.run("insert into 数据字典 (字段名称, 字典内容) values " + values.join(", "));
    }
    const entry::FieldListFiles files = entry::customerListFiles(c.folder, QStringLiteral("宽表"));
    // The list file names every remaining field, and the select file names the 20 that have
    // dictionary lists.
    core::writeListFile(files.list, fields);
    core::writeListFile(files.select, listed);

    int boxes = 0;
    // Each of the five runs builds, shows and closes a fresh form. processEvents lets the show
    // finish inside the timing, and boxes keeps the last run's count.
    const double openForm = bench::medianMs(5, [&] {
        entry::Tkhzl_inputw form(c.context);
        form.show();
        QApplication::processEvents();
        boxes = form.boxes->count();
        form.close();
    });

    // ratio is the server time over the direct SQLite time, printed beside its goal of 1.3.
    std::printf("| operation | server (ms) | SQLite direct (ms) | ratio | goal |\n|---|---:|---:|---:|---:|\n");
    std::printf("| 自动生成省市县市内容, %d postal rows over %d rows | %.1f | %.1f | %.2f | 1.3 |\n", PostalRows, Rows,
                throughServer, onSqlite, throughServer / onSqlite);
    std::printf("\nopening 客户数据录入 with %d boxes, 20 lists of 200 values: %.1f ms (goal 300 ms)\n", boxes, openForm);
    return 0;
}
