#pragma once
// The PostgreSQL implementation of the engine: one libpq connection whose search path is one account
// set's schema; "#x" tables are the connection's temporary tables.

#include "server/sql/engine.h"
#include "server/sql/rights.h"

#include <QHash>

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace sql {

// A libpq result, cleared when dropped.
struct PgResultFree {
    void operator()(PGresult *result) const;
};
using PgResult = std::unique_ptr<PGresult, PgResultFree>;

class PgEngine : public Engine {
public:
    // Takes `conn`, a connection made with pgConnect().
    explicit PgEngine(PGconn *conn);
    ~PgEngine() override;
    PgEngine(const PgEngine &) = delete;
    PgEngine &operator=(const PgEngine &) = delete;

    qint64 execute(const QString &batch) override;
    std::unique_ptr<ResultSet> open(const QString &batch) override;
    std::vector<ChangeResult> applyChanges(const QString &table, const QCborArray &changes) override;
    qint64 insertRows(const QString &table, const QStringList &columns, const QByteArray &rows) override;
    void setInterruption(std::function<bool()> shouldStop) override { shouldStop_ = std::move(shouldStop); }
    QStringList tables() override;
    void setRights(const SessionRights &rights) override;

    // A statement in PostgreSQL's own dialect with text parameters $1, $2 … (a null QString is NULL).
    struct PgStatement {
        QString text;
        QStringList parameters;
    };
    // Runs one statement; the connection is made again first when it was lost. Throws SqlError with
    // the backend's text.
    PgResult run(const QString &pgText, const QStringList &parameters = {});
    // Runs statements in one round trip and gives each one's result in order; when one fails, its
    // error is thrown and the statements after it do not run.
    std::vector<PgResult> runAll(const std::vector<PgStatement> &statements);
    // The declared type of a table column (format_type), and whether it is the identity.
    struct ColumnOrigin {
        QString type;
        bool identity = false;
        bool bit = false;
    };
    // Every column of a table by number, read from the catalog now: another connection may have changed
    // a type since.
    QHash<int, ColumnOrigin> origins(unsigned tableOid);
    // One column as last read: enough to tell a bit column, which no statement of the client changes.
    ColumnOrigin origin(unsigned tableOid, int column);
    // The catalog's spelling of a table or column name given in any letter case; empty when unknown.
    QString spelling(const QString &name);
    // Whether a table's column, named in any letter case, holds no NULL: its identity, which stays
    // NOT NULL whatever other connections change.
    bool neverNull(const QString &table, const QString &column);
    // Names change: read the catalog again at the next spelling() or neverNull().
    void forgetSpellings() { spellingsLoaded_ = temporaryNamesLoaded_ = false; }
    // Only the connection's own temporary tables changed: the account set's names stay as read.
    void forgetTemporaryNames() { temporaryNamesLoaded_ = false; }
    PGconn *connection() const { return conn_; }

private:
    // A table about to be written by a change set or a bulk insert, its columns as the catalog spells them.
    struct WriteTarget {
        QString quoted;
        QStringList columns;
        QString identity; // empty when the table has none
        // The quoted catalog spelling of a column named in any letter case; throws when there is none.
        QString column(const QString &name, const QString &table) const;
    };
    WriteTarget writeTarget(const QString &table);
    std::vector<PgResult> runOnce(const std::vector<PgStatement> &statements);
    // A change of a change set as its statement, none when it could not be made or changes nothing.
    struct ChangeStatement {
        bool insert = false;
        PgStatement statement;
        ChangeResult result;
    };
    // Runs the changes without savepoints, many to a round trip, in one transaction; false, with
    // nothing saved, when one fails or meets more than one row.
    bool applyAtOnce(std::vector<ChangeStatement> &changes);
    // Runs each change to a savepoint of its own, so that a failing one is undone alone.
    void applyByRow(std::vector<ChangeStatement> &changes, bool identity);
    // Ends the transaction in progress, if any, undoing it.
    void rollback();
    // Reads the catalog's names of tables and columns, unless known.
    void loadNames();

    PGconn *conn_;
    SessionRights rights_;
    bool broken_ = false; // the connection failed: make it again before the next statement
    std::function<bool()> shouldStop_;
    QHash<QString, QString> spellings_; // lower case → catalog spelling; empty when two spellings differ
    QHash<QString, bool> neverNull_;    // lower-case table and column, joined by a line break
    // The catalog's tables and columns as last read: the account set's, and the connection's temporary ones.
    struct CatalogColumn {
        QString table;
        QString column; // empty for a table without columns
        bool identity = false;
    };
    std::vector<CatalogColumn> accountSetNames_, temporaryNames_;
    bool spellingsLoaded_ = false; // the account set's names, and with them all
    bool temporaryNamesLoaded_ = false;
    QHash<unsigned, QHash<int, ColumnOrigin>> knownOrigins_; // by table, as last read
    qint64 nextCursor_ = 1;
};

// Opens a connection with `conninfo` (a libpq string or URI) and, unless `schema` is empty, makes that
// schema the search path. Throws SqlError naming the host and the backend's reason.
PGconn *pgConnect(const QString &conninfo, const QString &schema);

} // namespace sql
