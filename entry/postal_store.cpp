/*
 * Keeps the local SQLite postal-code store. ensure creates the file from the starter rows only
 * when it is missing; lookup opens it read-only and reads 省市 and 县市 from the first row the lookup
 * statement returns. Database holds one connection, closes it when destroyed and turns any SQLite
 * failure into PostalStoreError carrying the database's message.
 */
#include "postal_store.h"

#include "entry_statements.h"
#include "wire/starter_postal_codes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace entry {

namespace {

class Database {
public:
    Database(const QString &path, int flags)
    {
        // sqlite3_open_v2 can hand back a handle even when it fails, so fail can read its message
        // and the destructor still closes it.
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, flags, nullptr) != SQLITE_OK)
            fail();
    }
    ~Database() { sqlite3_close(db_); }
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    sqlite3 *handle() const { return db_; }
    void exec(const QString &sql)
    {
        if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail();
    }
    [[noreturn]] void fail() const
    {
        // db_ stays null only when SQLite could not allocate a connection.
        throw PostalStoreError(db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("out of memory"));
    }

private:
    sqlite3 *db_ = nullptr;
};

QString text(sqlite3_stmt *statement, int column)
{
    const auto *chars = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    // A NULL column gives a null QString; the byte count sets the exact length of the UTF-8 text.
    return chars ? QString::fromUtf8(chars, sqlite3_column_bytes(statement, column)) : QString();
}

} // namespace

void PostalStore::ensure() const
{
    if (QFileInfo::exists(path_))
        return;
    QDir().mkpath(QFileInfo(path_).absolutePath());
    // Written aside and renamed, so a half-written store never stands in for a whole one.
    const QString partial = path_ + QStringLiteral(".part");
    // Clears a .part file left by an earlier failed attempt.
    QFile::remove(partial);
    {
        Database db(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        // The table and every starter row go in one transaction, so the script either commits
        // whole or fails.
        QString sql = QStringLiteral("begin;\ncreate table 邮政编码 (ID integer primary key, 邮政编码 varchar(10), "
                                     "省市 varchar(30), 县市 varchar(30));\n");
        for (const auto &row : wire::starterPostalCodes)
            sql += QStringLiteral("insert into 邮政编码 (邮政编码, 省市, 县市) values ('%1', '%2', '%3');\n")
                       .arg(data::sqlValue(QString::fromUtf8(row.code)), data::sqlValue(QString::fromUtf8(row.province)),
                            data::sqlValue(QString::fromUtf8(row.county)));
        db.exec(sql + QStringLiteral("commit;"));
    }
    // The inner block has already closed the database; QFile::rename does not overwrite, so a
    // store that appeared meanwhile makes this throw.
    if (!QFile::rename(partial, path_)) {
        QFile::remove(partial);
        throw PostalStoreError(QStringLiteral("无法创建邮政编码库 %1").arg(path_));
    }
}

std::optional<PostalPlace> PostalStore::lookup(const QString &code) const
{
    // An empty code would match every row and overwrite 省市 and 县市 from any of them.
    if (code.isEmpty())
        return std::nullopt;
    ensure();
    Database db(path_, SQLITE_OPEN_READONLY);
    sqlite3_stmt *statement = nullptr;
    const QByteArray sql = postalLookupStatement(code).text().toUtf8();
    if (sqlite3_prepare_v2(db.handle(), sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK)
        db.fail();
    std::optional<PostalPlace> place;
    const int step = sqlite3_step(statement);
    if (step == SQLITE_ROW) {
        // Columns are found by name, so their order in the statement does not matter; a missing
        // column gives an empty string.
        int province = -1, county = -1;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const QString name = QString::fromUtf8(sqlite3_column_name(statement, i));
            if (name == QStringLiteral("省市"))
                province = i;
            else if (name == QStringLiteral("县市"))
                county = i;
        }
        place = PostalPlace{province >= 0 ? text(statement, province) : QString(),
                            county >= 0 ? text(statement, county) : QString()};
    }
    // Finalized before the result is checked, so fail does not leave the statement open.
    sqlite3_finalize(statement);
    if (step != SQLITE_ROW && step != SQLITE_DONE)
        db.fail();
    return place;
}

} // namespace entry
