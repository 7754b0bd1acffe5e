#pragma once
// The PostgreSQL side of the benchmarks: the throwaway cluster of the tests, the directory table filled
// by COPY, and the client's SQL translated by the server's own emitter and run straight through libpq,
// every row read into values as a client holds them.

#include "directory_table.h"
#include "server/sql/parser.h"
#include "server/sql/pg_dialect.h"
#include "server/sql/pg_engine.h"
#include "support/pg_cluster.h"
#include "wire/client_connection.h"

#include <QHash>
#include <QVariant>
#include <cstdio>
#include <libpq-fe.h>
#include <vector>

namespace bench {

// A new database on the tests' throwaway cluster (started on first use); empty, with the reason
// printed, when there is none.
inline QString newPgDatabase()
{
    testing::PgCluster &cluster = testing::PgCluster::shared();
    const QString conninfo = cluster.isRunning() ? cluster.newDatabase() : QString();
    if (conninfo.isEmpty())
        std::fprintf(stderr, "PostgreSQL: %s\n", qPrintable(cluster.error()));
    return conninfo;
}

// Fills 名录 with `rows` generated rows through one COPY, then vacuums and analyses it as autovacuum
// would in time.
inline void fillDirectoryTable(PGconn *conn, int rows = Rows)
{
    PQclear(PQexec(conn, (QByteArray("COPY \"名录\" (") + DirectoryColumns + ") FROM STDIN").constData()));
    QByteArray text;
    for (int i = 1; i <= rows; ++i) {
        text += DirectoryRow(i).values().join('\t');
        text += '\n';
        if (text.size() > (1 << 20) || i == rows) {
            PQputCopyData(conn, text.constData(), int(text.size()));
            text.clear();
        }
    }
    PQputCopyEnd(conn, nullptr);
    PGresult *result = PQgetResult(conn);
    if (PQresultStatus(result) != PGRES_COMMAND_OK)
        std::fprintf(stderr, "COPY: %s\n", PQresultErrorMessage(result));
    PQclear(result);
    PQclear(PQexec(conn, "VACUUM ANALYZE \"名录\""));
}

// One connection to an account set's schema, running the client's SQL as the server translates it.
class PgDirect {
public:
    PgDirect(const QString &conninfo, const QString &accountSet) : engine_(sql::pgConnect(conninfo, accountSet))
    {
        dialect_.setSpelling([this](const QString &name) { return engine_.spelling(name); });
        dialect_.setNeverNull([this](const QString &table, const QString &column) { return engine_.neverNull(table, column); });
    }

    PGconn *connection() const { return engine_.connection(); }

    // Runs a batch's translated statements in one transaction; throws SqlError when one fails.
    void execute(const QString &batch)
    {
        exec("BEGIN");
        for (const QByteArray &statement : translated(batch))
            exec(statement);
        exec("COMMIT");
    }

    // Every row of a query's translation, read into values.
    size_t readAll(const QString &query)
    {
        PGresult *r = PQexec(connection(), translated(query).constFirst().constData());
        const int n = PQnfields(r);
        std::vector<std::vector<QVariant>> rows;
        for (int row = 0; row < PQntuples(r); ++row) {
            std::vector<QVariant> values(n);
            for (int i = 0; i < n; ++i) {
                if (PQgetisnull(r, row, i))
                    continue;
                const QByteArrayView value(PQgetvalue(r, row, i), PQgetlength(r, row, i));
                switch (PQftype(r, i)) {
                case 20: case 21: case 23: values[i] = value.toLongLong(); break; // int8, int2, int4
                case 700: case 701: case 1700: values[i] = value.toDouble(); break; // float4, float8, numeric
                default: values[i] = QString::fromUtf8(value);
                }
            }
            rows.push_back(std::move(values));
        }
        PQclear(r);
        return rows.size();
    }

    // Changed rows located by all their old values, as plain updates in one transaction.
    void apply(const QString &table, const std::vector<wire::Change> &changes)
    {
        exec("BEGIN");
        for (const wire::Change &c : changes) {
            QStringList set, where;
            std::vector<QByteArray> values;
            auto add = [&](const QVariant &v) {
                values.push_back(v.typeId() == QMetaType::Bool ? QByteArray(v.toBool() ? "1" : "0") : v.toString().toUtf8());
                return QStringLiteral("$%1").arg(values.size());
            };
            for (auto it = c.newValues.cbegin(); it != c.newValues.cend(); ++it)
                set << dialect_.name(it.key()) + " = " + add(it.value());
            for (auto it = c.oldValues.cbegin(); it != c.oldValues.cend(); ++it)
                where << dialect_.name(it.key()) + (it.value().isNull() ? QStringLiteral(" IS NULL") : " = " + add(it.value()));
            const QByteArray text =
                ("UPDATE " + dialect_.name(table) + " SET " + set.join(u',') + " WHERE " + where.join(" AND ")).toUtf8();
            std::vector<const char *> pointers;
            for (const QByteArray &v : values)
                pointers.push_back(v.constData());
            PQclear(PQexecParams(connection(), text.constData(), int(pointers.size()), nullptr, pointers.data(),
                                 nullptr, nullptr, 0));
        }
        exec("COMMIT");
    }

    // Runs one statement in PostgreSQL's own dialect; throws SqlError with the backend's text, the
    // transaction rolled back.
    void exec(const QByteArray &pgText)
    {
        PGresult *r = PQexec(connection(), pgText.constData());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        const QString error = QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
        if (!ok) {
            PQclear(PQexec(connection(), "ROLLBACK"));
            throw sql::SqlError(error);
        }
    }

private:
    // The batch's statements in PostgreSQL's dialect, made once: a select into becomes the new table
    // with the columns' declared types and the identity of ID, its rows inserted from the select,
    // and its identity moved past them.
    const QList<QByteArray> &translated(const QString &batch)
    {
        const auto found = translations_.constFind(batch);
        if (found != translations_.cend())
            return *found;
        QList<QByteArray> out;
        for (const sql::ast::Statement &statement : sql::parseBatch(batch)) {
            if (const auto *s = std::get_if<sql::ast::SelectStatement>(&statement)) {
                const QString source = dialect_.query(s->query);
                if (s->query.into.isEmpty()) {
                    out << source.toUtf8();
                    continue;
                }
                const QString into = sql::Dialect::identifier(s->query.into);
                QStringList definitions;
                QString identity;
                PGresult *prepared = PQprepare(connection(), "", source.toUtf8().constData(), 0, nullptr);
                PQclear(prepared);
                PGresult *d = PQdescribePrepared(connection(), "");
                for (int i = 0; i < PQnfields(d); ++i) {
                    const QString name = QString::fromUtf8(PQfname(d, i));
                    const sql::PgEngine::ColumnOrigin origin = engine_.origin(PQftable(d, i), PQftablecol(d, i));
                    if (origin.identity) {
                        identity = name;
                        definitions << dialect_.identityDefinition(name);
                    } else {
                        definitions << sql::Dialect::identifier(name) + u' ' + origin.type;
                    }
                }
                PQclear(d);
                out << dialect_.createTable(s->query.into, definitions).toUtf8();
                out << ("INSERT INTO " + into + u' ' + source).toUtf8();
                if (!identity.isEmpty())
                    out << QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), max(%3)) FROM %1")
                               .arg(into, identity, sql::Dialect::identifier(identity))
                               .toUtf8();
            } else if (const auto *s = std::get_if<sql::ast::CreateIndex>(&statement)) {
                out << dialect_.createIndex(*s).toUtf8();
            } else if (const auto *s = std::get_if<sql::ast::DropTable>(&statement)) {
                out << dialect_.dropTable(*s).toUtf8();
            }
        }
        return *translations_.insert(batch, out);
    }

    sql::PgEngine engine_;
    sql::PgDialect dialect_;
    QHash<QString, QList<QByteArray>> translations_;
};

} // namespace bench
