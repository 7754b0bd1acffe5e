/*
 * Runs the server binary as a child process for tests. The constructor assembles the arguments: a
 * private data folder, and a fresh database from the shared PostgreSQL cluster when the
 * environment asks for that backend. start() launches the server on a requested or system-chosen
 * port and reads the actual port from its first stdout line. port_ doubles as the running flag,
 * and restart() reuses it to come back on the same address. The free functions and helpers log
 * connections in, read a table's index names straight from the backend in use, and flatten query
 * results into strings.
 */
#include "server_fixture.h"

#include "pg_cluster.h"
#include "server/sql/pg_engine.h"

#include <QDir>
#include <QTest>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace testing {

ServerFixture::ServerFixture(const QStringList &extraArguments)
{
    // arguments_ holds everything except --listen, which start() prepends on each launch with the
    // port it is given.
    arguments_ = QStringList{"--data", dataDir_.path(), "--exit-with-parent"} + extraArguments;
    // The same tests on the PostgreSQL backend: each fixture gets a database of its own, as it gets a
    // data folder of its own on SQLite.
    if (qEnvironmentVariable("VELBOR_TEST_BACKEND") == QLatin1StringView("postgres")
        && !extraArguments.contains(QLatin1StringView("--backend"))) {
        // If no database can be made, the server is never started, port_ stays 0 and isRunning()
        // is false. The reason stays in the shared cluster's error().
        const QString database = PgCluster::shared().newDatabase();
        if (database.isEmpty())
            return;
        arguments_ << "--backend" << "postgres" << "--pg" << database;
    }
    // Port 0 lets the server bind any free port, which it then reports.
    start(0);
}

void ServerFixture::start(quint16 port)
{
    // Cleared first, so a launch that fails at any step leaves the fixture marked as not running.
    port_ = 0;
    process_.setProgram(QStringLiteral(VELBOR_SERVER_PATH));
    process_.setArguments(QStringList{"--listen", "127.0.0.1:" + QString::number(port)} + arguments_);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start();
    if (!process_.waitForStarted(10000))
        return;
    QByteArray line;
    // Collects output until a whole line arrives, or until 20 seconds pass with nothing new.
    while (!line.contains('\n') && process_.waitForReadyRead(20000))
        line += process_.readAllStandardOutput();
    // "velbor-server listening on 127.0.0.1:PORT, data in …"
    const QString text = QString::fromUtf8(line);
    const qsizetype colon = text.indexOf(u':', text.indexOf(QLatin1StringView(" on ")));
    port_ = quint16(text.mid(colon + 1, text.indexOf(u',', colon) - colon - 1).toUInt());
}

bool ServerFixture::restart()
{
    // The old port is remembered before stop(). The result is true only if the server came back on
    // that same nonzero port.
    const quint16 port = port_;
    stop();
    start(port);
    return port_ == port && port != 0;
}

ServerFixture::~ServerFixture() { stop(); }

void ServerFixture::stop()
{
    // kill() ends the process without a shutdown, which is what lets tests simulate a crash.
    process_.kill();
    process_.waitForFinished(5000);
}

QStringList ServerFixture::indexesOf(const QString &accountSet, const QString &table) const
{
    QStringList names;
    const QByteArray tableName = table.toUtf8();
    if (onPostgres()) {
        // The connection string is the argument that follows --pg, and pgConnect is also given the
        // account set.
        PGconn *conn = sql::pgConnect(arguments_.value(arguments_.indexOf(QLatin1StringView("--pg")) + 1), accountSet);
        const char *values[] = {tableName.constData()};
        // The table name is passed as a parameter. quote_ident makes it match the exact stored
        // name, and to_regclass yields NULL for an unknown table, so the query returns no rows
        // instead of an error.
        PGresult *result = PQexecParams(conn,
                                        "SELECT c.relname FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid "
                                        "WHERE i.indrelid = to_regclass(quote_ident($1)) AND NOT i.indisprimary "
                                        "ORDER BY c.relname",
                                        1, nullptr, values, nullptr, nullptr, 0);
        for (int i = 0; i < PQntuples(result); ++i)
            names << QString::fromUtf8(PQgetvalue(result, i, 0));
        PQclear(result);
        PQfinish(conn);
        return names;
    }
    sqlite3 *db = nullptr;
    // Each account set on SQLite is the file <set>.db in the data folder. It is opened read-only
    // so a running server is not disturbed.
    if (sqlite3_open_v2(QDir(dataDir()).filePath(accountSet + ".db").toUtf8().constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 ORDER BY name",
                           -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, tableName.constData(), int(tableName.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
    }
    // Called even when the open failed, because sqlite3_open_v2 can still return a handle that
    // must be released; closing a null handle does nothing.
    sqlite3_close(db);
    return names;
}

QCborArray loginArgument(const QString &accountSet, const QString &user, const QString &password)
{
    // Only the first three positions vary. Every test login passes the same four trailing values.
    return QCborArray{accountSet, user, password, QCborValue(), 0, 1, QCborValue()};
}

std::unique_ptr<wire::ClientConnection> ServerFixture::connect(const QString &accountSet, const QString &user,
                                                               const QString &password) const
{
    auto connection = std::make_unique<wire::ClientConnection>(30000);
    connection->open(host(), port_);
    // The login result is not examined here. A refused login shows up in the test's later calls.
    connection->call(QStringLiteral("testmima"), loginArgument(accountSet, user, password));
    return connection;
}

QStringList rowsOf(wire::ClientConnection &connection, const QString &sql)
{
    // Each row becomes one string, with fields joined by '|' and nulls written as NULL. For
    // example, the fields ("a", null, 3) become "a|NULL|3".
    const wire::Packet packet = connection.openQuery(QStringLiteral("s1_dp"), sql, wire::AllRows);
    QStringList rows;
    for (const wire::Row &row : packet.rows) {
        QStringList fields;
        for (const QVariant &v : row)
            fields << (v.isNull() ? QStringLiteral("NULL") : v.toString());
        rows << fields.join(u'|');
    }
    return rows;
}

} // namespace testing
