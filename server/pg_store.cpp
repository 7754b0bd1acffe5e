#include "account_set.h"

#include "server/sql/dialect.h"
#include "server/sql/pg_dialect.h"
#include "server/sql/pg_engine.h"

#include <QRandomGenerator>
#include <libpq-fe.h>

namespace server {

namespace {

// PostgreSQL keeps 63 bytes of a name and would quietly cut a longer one.
void checkSchemaName(const QString &name)
{
    if (name.toUtf8().size() > 63)
        throw sql::SqlError(QStringLiteral("账套名称过长（PostgreSQL 最多 63 字节）: %1").arg(name));
}

class PgStore : public Store {
public:
    explicit PgStore(QString conninfo)
        : conninfo_(std::move(conninfo)), admin_(std::make_unique<sql::PgEngine>(sql::pgConnect(conninfo_, {})))
    {
    }

    // Called under the account sets' creation lock, which keeps the one admin connection to one thread.
    bool exists(const QString &name) const override
    {
        checkSchemaName(name);
        const sql::PgResult r =
            admin_->run(QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = $1"), {name});
        return PQntuples(r.get()) > 0;
    }

    // Built in a schema of a scratch name and renamed, so a failure never leaves a half-made account set.
    void create(const QString &name) const override
    {
        checkSchemaName(name);
        const QString scratch = QStringLiteral("velbor_new_%1").arg(QRandomGenerator::global()->generate64(), 16, 16,
                                                                     QLatin1Char('0'));
        admin_->run("CREATE SCHEMA " + sql::Dialect::identifier(scratch));
        try {
            {
                sql::PgEngine engine(sql::pgConnect(conninfo_, scratch));
                for (const QString &statement : sql::PgDialect::schemaSupport())
                    engine.run(statement);
                engine.execute(accountSetSchema().join("\r\n"));
            }
            admin_->run("ALTER SCHEMA " + sql::Dialect::identifier(scratch) + " RENAME TO "
                        + sql::Dialect::identifier(name));
        } catch (...) {
            try {
                admin_->run("DROP SCHEMA " + sql::Dialect::identifier(scratch) + " CASCADE");
            } catch (const sql::SqlError &) {
            }
            throw;
        }
    }

    std::unique_ptr<sql::Engine> connect(const QString &name) const override
    {
        return std::make_unique<sql::PgEngine>(sql::pgConnect(conninfo_, name));
    }

private:
    QString conninfo_;
    std::unique_ptr<sql::PgEngine> admin_;
};

} // namespace

std::unique_ptr<Store> pgStore(const QString &conninfo)
{
    return std::make_unique<PgStore>(conninfo);
}

} // namespace server
