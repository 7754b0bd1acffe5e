#include "account_set.h"

#include "server/sql/sqlite_engine.h"

#include <QFile>
#include <sqlite3.h>

namespace server {

namespace {

sqlite3 *openFile(const QString &path, int flags)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close(db);
        throw sql::SqlError(QStringLiteral("无法打开账套数据库: %1").arg(message));
    }
    sqlite3_busy_timeout(db, 15000);
    // The log is cut back to 64 MiB each time it starts over, so one burst of writes does not keep
    // it large for good. Temporary tables (working copies) live in files, not in the server's memory.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA temp_store=FILE; "
                     "PRAGMA journal_size_limit=67108864;",
                 nullptr, nullptr, nullptr);
    return db;
}

class SqliteStore : public Store {
public:
    explicit SqliteStore(QString dataDir) : dataDir_(std::move(dataDir)) {}

    bool exists(const QString &name) const override { return QFile::exists(pathOf(name)); }

    void create(const QString &name) const override
    {
        // Built under a scratch name and renamed, so a failure never leaves a half-made account set.
        QDir().mkpath(dataDir_);
        const QString path = pathOf(name);
        const QString scratch = path + ".new";
        QFile::remove(scratch);
        sqlite3 *db = openFile(scratch, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        try {
            sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
            sql::SqliteEngine(db).execute(accountSetSchema().join("\r\n"));
        } catch (...) {
            sqlite3_close(db);
            QFile::remove(scratch);
            throw;
        }
        sqlite3_close(db);
        if (!QFile::rename(scratch, path)) {
            QFile::remove(scratch);
            throw sql::SqlError(QStringLiteral("无法创建账套: %1").arg(name));
        }
    }

    std::unique_ptr<sql::Engine> connect(const QString &name) const override
    {
        return std::make_unique<sql::SqliteEngine>(openFile(pathOf(name), SQLITE_OPEN_READWRITE), true);
    }

private:
    QString pathOf(const QString &name) const { return QDir(dataDir_).filePath(name + ".db"); }

    QString dataDir_;
};

} // namespace

std::unique_ptr<Store> sqliteStore(const QString &dataDir)
{
    // SQLite's memory statistics take a lock shared by all connections on every allocation, and
    // nothing reads them. Only possible before the first connection; later it changes nothing.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return std::make_unique<SqliteStore>(dataDir);
}

} // namespace server
