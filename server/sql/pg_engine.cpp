/*
 * Runs the client's SQL Server batches, queries and change sets against PostgreSQL through libpq.
 * A batch is parsed into a syntax tree, checked against the session's rights, turned into
 * PostgreSQL text by PgDialect and run by PgExecutor inside one transaction; a query's rows come
 * back through PgRows, read whole or through a cursor held past the commit. Every statement goes
 * through run, runAll and runOnce, which pipeline several statements in one round trip, cancel on
 * request, mark the connection broken on loss and connect again on the next call. The engine
 * caches catalog names, never-null columns and column origins, which DDL and a new connection
 * drop; a batch failing on an unknown name is tried once more after the names are read again.
 * Change sets go in pipelines of a hundred statements, and row by row under savepoints when that
 * cannot serve.
 */
#include "server/sql/pg_engine.h"

#include "server/sql/parser.h"
#include "server/sql/pg_dialect.h"

#include <libpq-fe.h>

#include <QCborMap>
#include <QUrl>

#include <algorithm>
#include <poll.h>

namespace sql {

using namespace ast;

// Lets PgResult own a PGresult: the result is freed with PQclear when its owner goes.
void PgResultFree::operator()(PGresult *result) const
{
    PQclear(result);
}

namespace {

// PostgreSQL's built-in type OIDs as PQftype reports them; they choose a column's wire type in
// columnOf and how writeRow writes a value's text.
constexpr Oid BoolOid = 16, ByteaOid = 17, Int8Oid = 20, Int2Oid = 21, Int4Oid = 23, TextOid = 25, OidOid = 26,
              Float4Oid = 700, Float8Oid = 701, BpcharOid = 1042, VarcharOid = 1043, DateOid = 1082,
              TimestampOid = 1114, TimestampTzOid = 1184, NumericOid = 1700;
// Rows asked for by each FETCH; PgRows::next takes a chunk shorter than this as the cursor's last.
constexpr int FetchRows = 1000;
// Results of up to this many rows are read whole, in the round trip that runs their query.
constexpr qint64 WholeResultRows = 10000;

// A statement that names a table or column not (or no longer) in the catalog as this connection knows it.
bool isUnknownName(const QString &sqlState)
{
    return sqlState == QLatin1StringView("42P01") || sqlState == QLatin1StringView("42703");
}

// Carries the SQLSTATE of a failed statement, so that execute and open can tell an unknown name,
// worth one more try, from any other failure.
class PgError : public SqlError {
public:
    PgError(const QString &message, QString sqlState) : SqlError(message), sqlState(std::move(sqlState)) {}
    QString sqlState;
};

// Chooses the wire column the client sees for a result column. `bit` marks an int2 column taken
// from a table column of the bit domain, reported as a boolean whatever its OID; `fromTable` tells
// a table's column from a computed one.
wire::Column columnOf(const QString &name, Oid type, int modifier, bool fromTable, bool bit)
{
    if (bit)
        return {name, wire::FieldType::Boolean, 0};
    switch (type) {
    case BoolOid:
        return {name, wire::FieldType::Boolean, 0};
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
    case OidOid:
        return {name, wire::FieldType::Integer, 0};
    case Float4Oid:
    case Float8Oid:
    case NumericOid:
        return {name, wire::FieldType::Float, 0};
    case TextOid:
        // A computed text is typed as SQLite types it, a string of 255.
        return fromTable ? wire::Column{name, wire::FieldType::Memo, 0} : wire::Column{name, wire::FieldType::String, 255};
    case VarcharOid:
    case BpcharOid:
        // A varchar's or bpchar's modifier is its declared length plus 4 header bytes: varchar(20)
        // has modifier 24 and gives a string of 20; -1, a type with no length, gives 255.
        return {name, wire::FieldType::String, modifier >= 4 ? modifier - 4 : 255};
    case DateOid:
    case TimestampOid:
    case TimestampTzOid:
        return {name, wire::FieldType::DateTime, 0};
    default:
        // Other types go as strings: of length 0 from a table, 255 when computed.
        return {name, wire::FieldType::String, fromTable ? 0 : 255};
    }
}

// SQL Server gives a select-into table the identity of ID only when the rows come from one table
// through plain selects: no union, join or grouping on the way.
bool copiesOneTable(const ast::Query &q)
{
    // A union has several selects and so never copies one table.
    if (q.selects.size() != 1)
        return false;
    const Select &s = q.selects.front();
    if (s.from.size() != 1 || !s.groupBy.empty())
        return false;
    if (std::holds_alternative<NamedTable>(s.from.front()->node))
        return true;
    // A derived table passes only when its own query passes the same test, so a select from a
    // select from one table still copies that table.
    const auto *derived = std::get_if<DerivedTable>(&s.from.front()->node);
    return derived && copiesOneTable(*derived->query);
}

// A query that gives a few rows at most: a single select of a small top, or of aggregates alone.
bool givesFewRows(const ast::Query &q)
{
    // A union is never taken as few rows, however small its members.
    if (q.selects.size() != 1)
        return false;
    const Select &s = q.selects.front();
    // A top decides alone, grouping or not: top 50 is read whole, top 20000 goes through a cursor.
    if (s.top)
        return *s.top <= WholeResultRows;
    // Without a top, a grouping gives one row per group, so only ungrouped aggregates can count as
    // few; a select with no items does not.
    if (!s.groupBy.empty() || s.items.empty())
        return false;
    // Each item must be a bare aggregate: "count(*), max(x)" passes, while "count(*), x" or
    // "max(x) + 1" does not.
    return std::all_of(s.items.cbegin(), s.items.cend(), [](const SelectItem &item) {
        const auto *f = std::get_if<Function>(&item.expr->node);
        return f
               && (f->kind == Function::Kind::Count || f->kind == Function::Kind::Max || f->kind == Function::Kind::Min
                   || f->kind == Function::Kind::Sum || f->kind == Function::Kind::Avg);
    });
}

// The rows of a query: read whole, or through a cursor declared WITH HOLD, whose query ran to the end
// when its batch committed and whose rows are fetched a thousand at a time.
class PgRows : public ResultSet {
public:
    // The first chunk is fetched at once, so its description fills columns_ before columnShapes is
    // given their count.
    PgRows(PgEngine &engine, QString cursor, const ast::Query &query) : engine_(engine), cursor_(std::move(cursor))
    {
        fetch();
        applyColumnShapes(columnShapes(query, columns_.size()), columns_);
    }
    // A result read whole has no cursor: cursor_ stays empty so next never fetches, and closed_
    // starts true so nothing is closed.
    PgRows(PgEngine &engine, PgResult rows, const ast::Query &query)
        : engine_(engine), chunk_(std::move(rows)), closed_(true)
    {
        describe();
        applyColumnShapes(columnShapes(query, columns_.size()), columns_);
    }
    // A cursor not read to its end is closed here; an error is swallowed, as a destructor must not
    // throw and the connection may already be gone.
    ~PgRows() override
    {
        if (!closed_) {
            try {
                engine_.run("CLOSE " + cursor_);
            } catch (const SqlError &) {
            }
        }
    }

    const std::vector<wire::Column> &columns() const override { return columns_; }

    // row_ starts at -1, so the first call moves to row 0. Only a full chunk can have rows after
    // it: 2500 rows come as 1000, 1000 and 500, and the short chunk of 500 ends the reading; with
    // exactly 1000 rows the second fetch brings none and the cursor is closed.
    bool next() override
    {
        if (++row_ < PQntuples(chunk_.get()))
            return true;
        if (!cursor_.isEmpty() && PQntuples(chunk_.get()) == FetchRows) {
            fetch();
            row_ = 0;
            if (PQntuples(chunk_.get()) > 0)
                return true;
        }
        // A cursor declared WITH HOLD lives past its transaction, so it is closed here once its
        // rows are spent.
        if (!closed_) {
            closed_ = true;
            engine_.run("CLOSE " + cursor_);
        }
        return false;
    }

    // Writes the current row from the text form libpq gives each value, converted by the
    // PostgreSQL type kept in types_.
    void writeRow(wire::RowWriter &writer) const override
    {
        PGresult *r = chunk_.get();
        const int n = int(columns_.size());
        writer.beginRow(quint64(n));
        for (int i = 0; i < n; ++i) {
            if (PQgetisnull(r, row_, i)) {
                writer.null();
                continue;
            }
            const char *value = PQgetvalue(r, row_, i);
            const int length = PQgetlength(r, row_, i);
            switch (types_[i]) {
            case BoolOid:
                // A boolean's text form is "t" or "f".
                writer.boolean(value[0] == 't');
                break;
            case Int2Oid:
            case Int4Oid:
            case Int8Oid:
            case OidOid:
                // An int2 of the bit domain was described as Boolean: any value but "0" is written
                // as true.
                if (columns_[i].type == wire::FieldType::Boolean)
                    writer.boolean(QByteArrayView(value, length) != "0");
                else
                    writer.integer(QByteArrayView(value, length).toLongLong());
                break;
            case Float4Oid:
            case Float8Oid:
            case NumericOid:
                writer.real(QByteArrayView(value, length).toDouble());
                break;
            case TimestampOid:
                // A datetime at midnight reads as the date alone, as the client writes dates and SQLite
                // keeps them.
                writer.text(value, QByteArrayView(value, length).endsWith(" 00:00:00") ? length - 9 : length);
                break;
            case ByteaOid: {
                size_t size = 0;
                // A bytea arrives in escaped text form; PQunescapeBytea decodes it into a buffer
                // of libpq's, freed with PQfreemem once the writer has been called.
                unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(value), &size);
                writer.bytes(reinterpret_cast<const char *>(bytes), qsizetype(size));
                PQfreemem(bytes);
                break;
            }
            default:
                // Text, varchar, date, timestamptz and any other type go as their text form.
                writer.text(value, length);
            }
        }
    }

private:
    // Each fetch replaces the chunk and sets row_ to -1, so that next's increment lands on its
    // first row; columns are described from the first chunk alone.
    void fetch()
    {
        chunk_ = engine_.run(QStringLiteral("FETCH FORWARD %1 FROM %2").arg(FetchRows).arg(cursor_));
        row_ = -1;
        if (columns_.empty())
            describe();
    }

    // Each field from a table whose type is int2 asks the engine whether its source column is of
    // the bit domain; other types are not looked up, as the && stops first.
    void describe()
    {
        PGresult *r = chunk_.get();
        for (int i = 0; i < PQnfields(r); ++i) {
            const Oid table = PQftable(r, i);
            const bool bit =
                PQftype(r, i) == Int2Oid && table != InvalidOid && engine_.origin(table, PQftablecol(r, i)).bit;
            columns_.push_back(columnOf(QString::fromUtf8(PQfname(r, i)), PQftype(r, i), PQfmod(r, i),
                                        table != InvalidOid, bit));
            types_.push_back(PQftype(r, i));
        }
    }

    // The rows read through the engine, so the engine must outlive them.
    PgEngine &engine_;
    // Empty for a result read whole.
    QString cursor_;
    PgResult chunk_;
    // Index of the current row within chunk_, -1 before the first call to next.
    int row_ = -1;
    bool closed_ = false;
    std::vector<wire::Column> columns_;
    // The PostgreSQL type of each column, by the same index as columns_.
    std::vector<Oid> types_;
};

// Runs the statements of a batch inside the caller's transaction.
class PgExecutor {
public:
    // The dialect asks through these callbacks, as it needs them, for the catalog's spelling of a
    // name, a table's row order and whether a column holds no NULL.
    explicit PgExecutor(PgEngine &engine) : engine_(engine)
    {
        dialect_.setSpelling([this](const QString &name) { return engine_.spelling(name); });
        dialect_.setRowOrder([this](const QString &table, const QString &leading) { return rowOrder(table, leading); });
        dialect_.setNeverNull([this](const QString &table, const QString &column) { return engine_.neverNull(table, column); });
    }

    // Gives the rows changed by an insert, update, delete or select into, and 0 for a plain select
    // and for DDL; any remaining statement kind is built as a drop column.
    qint64 run(const Statement &statement)
    {
        return std::visit(
            [this](const auto &s) -> qint64 {
                using T = std::decay_t<decltype(s)>;
                if constexpr (std::is_same_v<T, SelectStatement>)
                    return s.query.into.isEmpty() ? exec(dialect_.query(s.query), false) : selectInto(s.query);
                else if constexpr (std::is_same_v<T, Insert>)
                    return insert(s);
                else if constexpr (std::is_same_v<T, Update>)
                    return exec(dialect_.update(s));
                else if constexpr (std::is_same_v<T, Delete>)
                    return exec(dialect_.deleteRows(s));
                else if constexpr (std::is_same_v<T, DropTable>)
                    return ddl(dialect_.dropTable(s), s.table);
                else if constexpr (std::is_same_v<T, CreateIndex>)
                    return ddl(dialect_.createIndex(s), s.table);
                else if constexpr (std::is_same_v<T, CreateTable>) {
                    // Every name the new table holds is checked before anything is sent.
                    checkNameLength(s.table);
                    for (const ColumnDef &column : s.columns)
                        checkNameLength(column.name);
                    return ddl(dialect_.createTable(s), s.table);
                } else if constexpr (std::is_same_v<T, AddColumn>) {
                    checkNameLength(s.column.name);
                    return ddl(dialect_.addColumn(s), s.table);
                }
                else if constexpr (std::is_same_v<T, AlterColumn>)
                    return alterColumn(s);
                else
                    return ddl("ALTER TABLE " + dialect_.name(s.table) + " DROP COLUMN " + dialect_.name(s.column),
                               s.table);
            },
            statement);
    }

    // The PostgreSQL text of a query, for open to run or declare a cursor for.
    QString query(const ast::Query &q) const { return dialect_.query(q); }

private:
    // PQcmdTuples gives the count as text, empty for a command that has none, which toLongLong
    // reads as 0.
    qint64 exec(const QString &text, bool countChanges = true)
    {
        const PgResult result = engine_.run(text);
        return countChanges ? QByteArray(PQcmdTuples(result.get())).toLongLong() : 0;
    }

    // A statement that changes `table`'s names: a temporary table's are the connection's own and are
    // read again alone.
    qint64 ddl(const QString &text, const QString &table)
    {
        // The names cached before the change are stale afterwards: for a temporary table only the
        // temporary names are read again, for any other every spelling is.
        exec(text, false);
        if (Dialect::isTemporary(table))
            engine_.forgetTemporaryNames();
        else
            engine_.forgetSpellings();
        return 0;
    }

    // PostgreSQL would cut a longer name short without a word.
    static void checkNameLength(const QString &name)
    {
        // The limit counts UTF-8 bytes: a Chinese character takes 3, so 21 of them fill the 63
        // bytes.
        if (name.toUtf8().size() > PgDialect::MaxNameBytes)
            throw SqlError(QStringLiteral("PostgreSQL 的名称最长%1字节（21个汉字），不能建立: %2")
                               .arg(PgDialect::MaxNameBytes)
                               .arg(name));
    }

    // The table as PostgreSQL names it in text: quoted, in the catalog's spelling.
    QString regclass(const QString &table) { return dialect_.name(table); }

    // One query finds both the scan order and a leading index. A plain table ('r') gives its
    // identity column or "ctid"; for a view the CASE gives NULL, which PQgetvalue reads as an
    // empty string; an unknown name makes to_regclass NULL, no row comes back, and the order is
    // empty. The leading index is matched on indkey[0] without letter case.
    PgDialect::RowOrder rowOrder(const QString &table, const QString &leadingColumn)
    {
        const PgResult r = engine_.run(
            QStringLiteral("SELECT CASE WHEN c.relkind = 'r' THEN coalesce((SELECT attname FROM pg_attribute WHERE "
                           "attrelid = c.oid AND attidentity <> '' AND NOT attisdropped), 'ctid') END, EXISTS (SELECT "
                           "FROM pg_index i JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum = i.indkey[0] WHERE "
                           "i.indrelid = c.oid AND lower(a.attname) = lower($2)) FROM pg_class c WHERE c.oid = "
                           "to_regclass($1)"),
            {regclass(table), leadingColumn});
        if (PQntuples(r.get()) != 1)
            return {};
        return {QString::fromUtf8(PQgetvalue(r.get(), 0, 0)), PQgetvalue(r.get(), 0, 1)[0] == 't'};
    }

    // SQL Server fills every column but the identity when an insert names none.
    qint64 insert(const Insert &s)
    {
        // With no column list, the columns to fill are every live column but the identity, in
        // table order, so that the values line up by position.
        QStringList columns = s.columns;
        if (columns.isEmpty()) {
            const PgResult r = engine_.run(QStringLiteral("SELECT attname FROM pg_attribute WHERE attrelid = $1::regclass "
                                                          "AND attnum > 0 AND NOT attisdropped AND attidentity = '' "
                                                          "ORDER BY attnum"),
                                           {regclass(s.table)});
            for (int i = 0; i < PQntuples(r.get()); ++i)
                columns << QString::fromUtf8(PQgetvalue(r.get(), i, 0));
        }
        // The rows changed are counted before the identity check, whose queries change none.
        const qint64 changes = exec(dialect_.insert(s, columns));
        // A number given for the identity is used up: the sequence moves past it, as SQL Server's does.
        const PgResult identity = engine_.run(
            QStringLiteral("SELECT attname FROM pg_attribute WHERE attrelid = $1::regclass AND attidentity <> ''"),
            {regclass(s.table)});
        // The sequence is raised only when the table has exactly one identity column and the
        // insert named it, in any letter case.
        if (PQntuples(identity.get()) == 1) {
            const QString column = QString::fromUtf8(PQgetvalue(identity.get(), 0, 0));
            for (const QString &c : std::as_const(columns))
                if (c.compare(column, Qt::CaseInsensitive) == 0)
                    raiseIdentity(s.table, column);
        }
        return changes;
    }

    // setval moves the identity's sequence up to the column's largest value only when that value
    // is greater than the sequence's last: after 10, an inserted ID 50 moves it to 50 and the next
    // row gets 51. An empty table (m NULL) or a smaller largest value leaves the sequence alone; a
    // sequence never used counts as 0.
    void raiseIdentity(const QString &table, const QString &column)
    {
        engine_.run(QStringLiteral("SELECT setval(s, m) FROM (SELECT pg_get_serial_sequence($1, $2) AS s, "
                                   "(SELECT max(%1) FROM %2) AS m) AS x WHERE m IS NOT NULL AND m > "
                                   "coalesce(pg_sequence_last_value(s::regclass), 0)")
                        .arg(Dialect::identifier(column), regclass(table)),
                    {regclass(table), column});
    }

    // The new table takes the declared types of the columns the select reports, and the identity of
    // an ID copied from one table.
    qint64 selectInto(const ast::Query &query)
    {
        // The query is prepared as the unnamed statement and described, not run, so that the new
        // table's columns are known before it exists.
        checkNameLength(query.into);
        const QString source = dialect_.query(query);
        PgResult described;
        {
            PGconn *conn = engine_.connection();
            const QByteArray text = source.toUtf8();
            PgResult prepared(PQprepare(conn, "", text.constData(), 0, nullptr));
            if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
                throw PgError(QString::fromUtf8(PQresultErrorField(prepared.get(), PG_DIAG_MESSAGE_PRIMARY)),
                              QString::fromUtf8(PQresultErrorField(prepared.get(), PG_DIAG_SQLSTATE)));
            described.reset(PQdescribePrepared(conn, ""));
        }
        // The ID keeps its identity only when the rows come from one table through plain selects.
        const bool identityAllowed = copiesOneTable(query);
        QHash<Oid, QHash<int, PgEngine::ColumnOrigin>> sources;
        QStringList definitions;
        QString identity;
        PGresult *d = described.get();
        for (int i = 0; i < PQnfields(d); ++i) {
            const QString name = QString::fromUtf8(PQfname(d, i));
            PgEngine::ColumnOrigin origin;
            if (const Oid table = PQftable(d, i); table != InvalidOid) {
                // Each source table's columns are read once per statement, then kept in `sources`.
                if (!sources.contains(table))
                    sources.insert(table, engine_.origins(table));
                origin = sources[table].value(PQftablecol(d, i));
            }
            // Only a column named ID, in any letter case, whose source is an identity becomes the
            // new table's identity; every other column, identities included, takes a plain type.
            if (identityAllowed && origin.identity && name.compare(QLatin1StringView("ID"), Qt::CaseInsensitive) == 0) {
                definitions << dialect_.identityDefinition(name);
                identity = name;
                continue;
            }
            QString type = origin.type;
            // A computed column has no source type: format_type spells the described type with its
            // modifier, so a numeric keeps its precision.
            if (type.isEmpty()) {
                const PgResult t = engine_.run(QStringLiteral("SELECT format_type($1::oid, $2::int)"),
                                               {QString::number(PQftype(d, i)), QString::number(PQfmod(d, i))});
                type = QString::fromUtf8(PQgetvalue(t.get(), 0, 0));
            }
            definitions << Dialect::identifier(name) + u' ' + type;
        }
        // The table is created, and names forgotten, before the insert runs the source query a
        // second time; both happen in the caller's transaction.
        ddl(dialect_.createTable(query.into, definitions), query.into);
        const qint64 changes = exec("INSERT INTO " + Dialect::identifier(query.into) + u' ' + source);
        // Raising the identity after the copy lets the next insert go on past the largest ID
        // copied.
        if (!identity.isEmpty())
            raiseIdentity(query.into, identity);
        return changes;
    }

    // The column's type changes through a cast of its values in USING; a change of nullability
    // rides in the same ALTER TABLE.
    qint64 alterColumn(const AlterColumn &s)
    {
        const QString table = regclass(s.table);
        const QString column = dialect_.name(s.column.name);
        const QString type = dialect_.columnType(s.column);
        // SQL Server refuses to cut the values present.
        if (!s.column.typeArgs.isEmpty() && s.column.typeName.toLower().endsWith(QLatin1StringView("char"))) {
            const PgResult longest = engine_.run("SELECT max(length(" + column + "::text)) FROM " + table);
            const qint64 length = QByteArray(PQgetvalue(longest.get(), 0, 0)).toLongLong();
            if (length > s.column.typeArgs.front())
                throw SqlError(QStringLiteral("字段%1已有%2个字符的数据，不能改为%3")
                                   .arg(engine_.spelling(s.column.name).isEmpty() ? s.column.name
                                                                                   : engine_.spelling(s.column.name))
                                   .arg(length)
                                   .arg(s.column.typeName + u'(' + QString::number(s.column.typeArgs.front()) + u')'));
        }
        QString text = "ALTER TABLE " + table + " ALTER COLUMN " + column + " TYPE " + type + " USING " + column
                       + "::" + type;
        if (s.column.nullable.has_value())
            text += ", ALTER COLUMN " + column + (*s.column.nullable ? " DROP NOT NULL" : " SET NOT NULL");
        return ddl(text, s.table);
    }

    PgEngine &engine_;
    PgDialect dialect_;
};

} // namespace

// Opens a connection for one account set: `conninfo` goes in as dbname with expand_dbname on, so a
// whole connection string or URI is taken, and `schema` becomes the search path.
PGconn *pgConnect(const QString &conninfo, const QString &schema)
{
    // Settings go in the connection's options, so a connection made again after a loss keeps them.
    QString options = QStringLiteral("-c standard_conforming_strings=on -c DateStyle=ISO,YMD -c extra_float_digits=1 "
                                     "-c client_min_messages=warning");
    if (!schema.isEmpty())
        options += " -c search_path=" + QString(Dialect::identifier(schema))
                                            .replace(u'\\', QLatin1StringView("\\\\"))
                                            .replace(u' ', QLatin1StringView("\\ "));
    const QByteArray info = conninfo.toUtf8(), optionText = options.toUtf8();
    const char *keywords[] = {"dbname", "options", "client_encoding", "application_name", nullptr};
    const char *values[] = {info.constData(), optionText.constData(), "UTF8", "velbor-server", nullptr};
    PGconn *conn = PQconnectdbParams(keywords, values, 1);
    if (PQstatus(conn) != CONNECTION_OK) {
        // Both texts belong to the connection: taken before it is freed.
        const char *host = PQhost(conn);
        const QString hostName = QString::fromUtf8(host && *host ? host : "(默认)");
        const QString reason = QString::fromUtf8(PQerrorMessage(conn)).simplified();
        PQfinish(conn);
        throw SqlError(QStringLiteral("无法连接 PostgreSQL 服务器 %1: %2").arg(hostName, reason));
    }
    // Notices (a connection ended by the server's shutdown …) are no concern of the server's output.
    PQsetNoticeProcessor(conn, [](void *, const char *) {}, nullptr);
    return conn;
}

// The engine owns the connection and finishes it when it is destroyed.
PgEngine::PgEngine(PGconn *conn) : conn_(conn) {}

PgEngine::~PgEngine()
{
    PQfinish(conn_);
}

// A single statement goes through runAll, so it is connected and tried again by the same rules.
PgResult PgEngine::run(const QString &pgText, const QStringList &parameters)
{
    return std::move(runAll({{pgText, parameters}}).front());
}

std::vector<PgResult> PgEngine::runAll(const std::vector<PgStatement> &statements)
{
    // A connection idle since the database went away fails only when used: a statement that starts
    // nothing yet (BEGIN, a read outside a transaction) is sent once more on a new connection.
    const bool idle = PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) == PQTRANS_IDLE;
    try {
        return runOnce(statements);
    } catch (const SqlError &) {
        const QString &text = statements.front().text;
        // One more try only when this call marked the connection broken, it had looked usable and
        // outside a transaction before, and the lone statement begins with BEGIN or SELECT; a
        // statement within an open transaction cannot go on in a new connection, which has none.
        if (!broken_ || !idle || statements.size() != 1
            || !(text.startsWith(QLatin1StringView("BEGIN")) || text.startsWith(QLatin1StringView("SELECT"))))
            throw;
    }
    return runOnce(statements);
}

std::vector<PgResult> PgEngine::runOnce(const std::vector<PgStatement> &statements)
{
    // A new connection has new temporary tables and may meet a changed catalog, so the cached
    // spellings and column origins are dropped.
    if (broken_ || PQstatus(conn_) != CONNECTION_OK) {
        // The database went away: the next request connects again (the search path is re-read from the
        // options kept in the connection) or fails with the reason.
        PQreset(conn_);
        if (PQstatus(conn_) != CONNECTION_OK)
            throw SqlError(QStringLiteral("数据库连接已断开: %1").arg(QString::fromUtf8(PQerrorMessage(conn_)).simplified()));
        broken_ = false;
        forgetSpellings();
        knownOrigins_.clear();
    }
    // Parameters go as UTF-8 text; a null QString goes as SQL NULL. values is reserved to its full
    // size first, so that pushing never moves the earlier buffers the pointers refer to.
    auto send = [this](const PgStatement &statement) {
        const QByteArray text = statement.text.toUtf8();
        std::vector<QByteArray> values;
        std::vector<const char *> pointers;
        values.reserve(statement.parameters.size());
        for (const QString &p : statement.parameters) {
            values.push_back(p.toUtf8());
            pointers.push_back(p.isNull() ? nullptr : values.back().constData());
        }
        return PQsendQueryParams(conn_, text.constData(), int(pointers.size()), nullptr, pointers.data(), nullptr,
                                 nullptr, 0) != 0;
    };
    // Statements sent together share one pipeline: one round trip for all of them.
    const bool pipeline = statements.size() > 1;
    // A lone statement is sent outside pipeline mode.
    bool sent = !pipeline || PQenterPipelineMode(conn_);
    for (const PgStatement &statement : statements)
        sent = sent && send(statement);
    sent = sent && (!pipeline || PQpipelineSync(conn_));
    // A statement libpq could not send leaves the connection broken, to be reset before the next
    // one.
    if (!sent) {
        broken_ = true;
        throw SqlError(QString::fromUtf8(PQerrorMessage(conn_)).simplified());
    }
    bool cancelled = false;
    // Waits for the next result while polling the socket every 5 milliseconds, and sends one
    // cancel request when shouldStop_ says so; the server then ends the statement with an error,
    // read as any other failure. A failed read of input ends the wait.
    auto wait = [&] {
        while (PQisBusy(conn_)) {
            pollfd fd{PQsocket(conn_), POLLIN, 0};
            poll(&fd, 1, 5);
            if (!PQconsumeInput(conn_))
                return;
            if (!cancelled && shouldStop_ && shouldStop_()) {
                cancelled = true;
                if (PGcancel *cancel = PQgetCancel(conn_)) {
                    char error[256];
                    PQcancel(cancel, error, sizeof error);
                    PQfreeCancel(cancel);
                }
            }
        }
    };
    auto failed = [](const PgResult &r) {
        return PQresultStatus(r.get()) != PGRES_COMMAND_OK && PQresultStatus(r.get()) != PGRES_TUPLES_OK;
    };
    // Each statement's result up to the first failure, which is kept (the statements after it in a
    // pipeline are not run).
    std::vector<PgResult> results;
    PgResult failure;
    bool lost = false;
    for (size_t i = 0; i < statements.size(); ++i) {
        wait();
        PgResult one;
        // Each statement's results are drained up to the null that ends them; the last is kept,
        // unless an error came first, which is kept instead.
        while (PGresult *next = PQgetResult(conn_)) {
            if (!one || !failed(one))
                one.reset(next);
            else
                PQclear(next);
        }
        // A statement with no result at all means the connection was lost part way.
        if (!one) {
            lost = true;
            break;
        }
        // Once one statement has failed, the results of those after it, aborted in the pipeline,
        // are drained and dropped.
        if (failure)
            continue;
        if (failed(one))
            failure = std::move(one);
        else
            results.push_back(std::move(one));
    }
    // The sync's own result is read before pipeline mode is left; a lost connection skips this, as
    // nothing more will come.
    if (pipeline && !lost) {
        wait();
        PQclear(PQgetResult(conn_)); // the pipeline's sync
        PQexitPipelineMode(conn_);
    }
    if (lost) {
        broken_ = true;
        throw SqlError(QString::fromUtf8(PQerrorMessage(conn_)).simplified());
    }
    if (failure) {
        const char *primary = PQresultErrorField(failure.get(), PG_DIAG_MESSAGE_PRIMARY);
        const char *state = PQresultErrorField(failure.get(), PG_DIAG_SQLSTATE);
        // A connection failure, or the server shutting down: the next statement connects again.
        const QByteArrayView code(state ? state : "");
        // Class 08 is a connection exception and 57P the server's shutdown or crash; a failure
        // with no SQLSTATE at all came from libpq itself.
        if (code.isEmpty() || code.startsWith("08") || code.startsWith("57P"))
            broken_ = true;
        throw PgError(QString::fromUtf8(primary ? primary : PQerrorMessage(conn_)).simplified(),
                      QString::fromUtf8(state ? state : ""));
    }
    return results;
}

// Reads each live column of a table by attribute number: its declared type as text, whether it is
// an identity, and whether its type is the bit domain.
QHash<int, PgEngine::ColumnOrigin> PgEngine::origins(unsigned tableOid)
{
    const PgResult r = run(QStringLiteral("SELECT a.attnum, format_type(a.atttypid, a.atttypmod), a.attidentity <> '', "
                                          "t.typname = $2 FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
                                          "WHERE a.attrelid = $1::oid AND a.attnum > 0 AND NOT a.attisdropped"),
                           {QString::number(tableOid), QString::fromLatin1(PgDialect::BitType)});
    QHash<int, ColumnOrigin> columns;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        ColumnOrigin &origin = columns[QByteArray(PQgetvalue(r.get(), i, 0)).toInt()];
        origin.type = QString::fromUtf8(PQgetvalue(r.get(), i, 1));
        origin.identity = PQgetvalue(r.get(), i, 2)[0] == 't';
        origin.bit = PQgetvalue(r.get(), i, 3)[0] == 't';
    }
    // Every working copy is a table of its own: a long session would pile them up.
    if (knownOrigins_.size() >= 64)
        knownOrigins_.clear();
    knownOrigins_.insert(tableOid, columns);
    return columns;
}

// A column missing from a cached table, one added since, makes the whole table be read again.
PgEngine::ColumnOrigin PgEngine::origin(unsigned tableOid, int column)
{
    const auto table = knownOrigins_.constFind(tableOid);
    if (table != knownOrigins_.cend() && table->contains(column))
        return table->value(column);
    return origins(tableOid).value(column);
}

// Two flags decide the read: with spellings missing, the account set's tables and the temporary
// ones are read; with only temporary names missing, the temporary ones alone, and the account
// set's kept are used again.
void PgEngine::loadNames()
{
    if (spellingsLoaded_ && temporaryNamesLoaded_)
        return;
    // All names when the account set's are wanted, else the connection's temporary tables alone: a
    // search's working copy does not make every table's names be read again.
    const PgResult r = run(QStringLiteral(
        "SELECT c.relname, a.attname, a.attidentity <> '', c.relnamespace = pg_my_temp_schema() FROM pg_class c "
        "LEFT JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
        "WHERE c.relkind IN ('r', 'p', 'v') AND (c.relnamespace = pg_my_temp_schema() OR "
        "($1 AND c.relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = current_schema())))"),
                           {spellingsLoaded_ ? QStringLiteral("false") : QStringLiteral("true")});
    if (!spellingsLoaded_)
        accountSetNames_.clear();
    temporaryNames_.clear();
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        const bool temporary = PQgetvalue(r.get(), i, 3)[0] == 't';
        (temporary ? temporaryNames_ : accountSetNames_)
            .push_back({QString::fromUtf8(PQgetvalue(r.get(), i, 0)),
                        PQgetisnull(r.get(), i, 1) ? QString() : QString::fromUtf8(PQgetvalue(r.get(), i, 1)),
                        PQgetvalue(r.get(), i, 2)[0] == 't'});
    }
    spellings_.clear();
    neverNull_.clear();
    // Names are keyed without letter case; two spellings that differ in case alone leave the key
    // with an empty value, as "Orders" and "ORDERS" do for "orders", so that spelling finds
    // neither.
    auto add = [this](const QString &spelt) {
        const QString key = spelt.toLower();
        const auto it = spellings_.constFind(key);
        if (it == spellings_.cend())
            spellings_.insert(key, spelt);
        else if (*it != spelt)
            spellings_[key] = QString();
    };
    for (const std::vector<CatalogColumn> *names : {&accountSetNames_, &temporaryNames_})
        for (const CatalogColumn &name : *names) {
            add(name.table);
            if (name.column.isEmpty())
                continue;
            add(name.column);
            // Names alike but for letter case hold no NULL only when all of them are identities.
            const QString key = name.table.toLower() + u'\n' + name.column.toLower();
            const auto it = neverNull_.constFind(key);
            neverNull_.insert(key, name.identity && (it == neverNull_.cend() || *it));
        }
    spellingsLoaded_ = temporaryNamesLoaded_ = true;
}

// Empty for a name that is unknown or spelt two ways.
QString PgEngine::spelling(const QString &name)
{
    loadNames();
    return spellings_.value(name.toLower());
}

// False for a column not in the catalog.
bool PgEngine::neverNull(const QString &table, const QString &column)
{
    loadNames();
    return neverNull_.value(table.toLower() + u'\n' + column.toLower());
}

// Sent only while a transaction is open; PQexec bypasses run, so a lost connection is neither
// reset nor reported, and the result is freed at once.
void PgEngine::rollback()
{
    if (PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) != PQTRANS_IDLE)
        PgResult(PQexec(conn_, "ROLLBACK"));
}

// An administrator reads the accounts table itself. Anyone else reads it through a temporary view
// with the same columns in the same order, where the password column shows only on the user's own
// row and is NULL on every other.
void PgEngine::setRights(const SessionRights &rights)
{
    rights_ = rights;
    // The accounts table is seen through a temporary view of the same name, which comes first in name
    // lookup; the server's own reads run before it is made.
    const QString accounts = Dialect::identifier(QStringLiteral("员工账号"));
    run("DROP VIEW IF EXISTS pg_temp." + accounts);
    forgetTemporaryNames();
    if (rights.administrator)
        return;
    // The column list is read from the schema's table by its qualified name, not through the view
    // just dropped.
    const PgResult r = run(QStringLiteral("SELECT attname FROM pg_attribute WHERE attrelid = "
                                          "(quote_ident(current_schema()) || '.' || $1)::regclass AND attnum > 0 AND "
                                          "NOT attisdropped ORDER BY attnum"),
                           {accounts});
    QStringList columns;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        const QString name = QString::fromUtf8(PQgetvalue(r.get(), i, 0));
        const QString column = Dialect::identifier(name);
        columns << (name == QStringLiteral("密码") ? QStringLiteral("CASE WHEN \"用户名称\" = %1 THEN %2 END AS %2")
                                                       .arg(Dialect::stringLiteral(rights.user), column)
                                                 : column);
    }
    const PgResult schema = run(QStringLiteral("SELECT quote_ident(current_schema())"));
    // With no columns found, no view is made.
    if (!columns.isEmpty())
        run(QStringLiteral("CREATE TEMP VIEW %1 AS SELECT %2 FROM %3.%1")
                .arg(accounts, columns.join(u','), QString::fromUtf8(PQgetvalue(schema.get(), 0, 0))));
}

// Every statement's rights are checked before any runs, so a refused statement stops the whole
// batch.
qint64 PgEngine::execute(const QString &batch)
{
    const std::vector<Statement> statements = parseBatch(batch);
    for (const Statement &statement : statements)
        checkRights(statement, rights_);
    announceWrites(statements);
    // A name the catalog learnt from another connection is read once more and the batch tried again.
    for (int attempt = 0;; ++attempt) {
        // If names were not cached before the attempt, they were read fresh during it, and a
        // second try would see the same catalog.
        const bool knewNames = spellingsLoaded_;
        try {
            // Each attempt builds a new executor and runs every statement between BEGIN and
            // COMMIT, so a failure undoes the whole batch.
            PgExecutor executor(*this);
            run(QStringLiteral("BEGIN"));
            qint64 changes = 0;
            for (const Statement &statement : statements)
                changes += executor.run(statement);
            run(QStringLiteral("COMMIT"));
            return changes;
        } catch (const PgError &e) {
            rollback();
            // The batch is tried at most twice, and again only for an unknown table or column
            // after names cached before the attempt.
            if (attempt > 0 || !knewNames || !isUnknownName(e.sqlState))
                throw;
            forgetSpellings();
        } catch (...) {
            rollback();
            throw;
        }
    }
}

// Statements before the last may be of any kind; the last must be a select without into, whose
// rows are returned.
std::unique_ptr<ResultSet> PgEngine::open(const QString &batch)
{
    const std::vector<Statement> statements = parseBatch(batch);
    const auto *last = statements.empty() ? nullptr : std::get_if<SelectStatement>(&statements.back());
    if (!last || !last->query.into.isEmpty())
        throw SqlError(QStringLiteral("最后一条语句不是返回数据的查询"));
    for (const Statement &statement : statements)
        checkRights(statement, rights_);
    announceWrites(statements);
    for (int attempt = 0;; ++attempt) {
        const bool knewNames = spellingsLoaded_;
        // Each attempt names a new cursor, c0, c1 and so on, the count going up even when an
        // attempt fails.
        const QString cursor = QStringLiteral("c%1").arg(nextCursor_++);
        try {
            // The query runs to its end when the batch commits, so a failing row undoes the statements
            // before it, and no lock is held while the client reads. A query of few rows is read whole,
            // with no cursor's round trips; a lone one needs no transaction of its own.
            PgExecutor executor(*this);
            const bool whole = givesFewRows(last->query);
            // A lone query of few rows runs as one statement outside any transaction of its own
            // and is read whole.
            if (whole && statements.size() == 1)
                return std::make_unique<PgRows>(*this, run(executor.query(last->query)), last->query);
            run(QStringLiteral("BEGIN"));
            for (size_t i = 0; i + 1 < statements.size(); ++i)
                executor.run(statements[i]);
            std::unique_ptr<PgRows> rows;
            if (whole)
                rows = std::make_unique<PgRows>(*this, run(executor.query(last->query)), last->query);
            else
                run("DECLARE " + cursor + " NO SCROLL CURSOR WITH HOLD FOR " + executor.query(last->query));
            run(QStringLiteral("COMMIT"));
            // A cursor's rows are fetched after the commit, which WITH HOLD lets the cursor
            // outlive.
            return rows ? std::move(rows) : std::make_unique<PgRows>(*this, cursor, last->query);
        } catch (const PgError &e) {
            rollback();
            if (attempt > 0 || !knewNames || !isUnknownName(e.sqlState))
                throw;
            forgetSpellings();
        } catch (...) {
            rollback();
            throw;
        }
    }
}

// The plain and partitioned tables of the current schema, in oid order; views are left out.
QStringList PgEngine::tables()
{
    const PgResult r = run(QStringLiteral("SELECT c.relname FROM pg_class c WHERE c.relkind IN ('r', 'p') AND "
                                          "c.relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = "
                                          "current_schema()) ORDER BY c.oid"));
    QStringList names;
    for (int i = 0; i < PQntuples(r.get()); ++i)
        names << QString::fromUtf8(PQgetvalue(r.get(), i, 0));
    return names;
}

namespace {

// A change-set value as libpq text: booleans as the 0 or 1 a bit column holds.
QString parameterText(const QCborValue &value)
{
    // A CBOR value with no case here, null or undefined among them, gives a null QString, which
    // runOnce sends as SQL NULL.
    switch (value.type()) {
    case QCborValue::Integer:
        return QString::number(value.toInteger());
    case QCborValue::Double:
        // 17 significant digits give a double's value back exactly when PostgreSQL reads it.
        return QString::number(value.toDouble(), 'g', 17);
    case QCborValue::True:
        return QStringLiteral("1");
    case QCborValue::False:
        return QStringLiteral("0");
    case QCborValue::String: {
        // An empty string is not NULL, which a null QString would send.
        const QString text = value.toString();
        return text.isNull() ? QStringLiteral("") : text;
    }
    case QCborValue::ByteArray:
        // Bytes go in bytea's hex input form, "\x" and two hex digits per byte: bytes 0x01 0xFF
        // give "\x01ff".
        return "\\x" + QString::fromLatin1(value.toByteArray().toHex());
    default:
        return {};
    }
}

} // namespace

// Checks the right to change the table and calls the beforeWrite_ hook before anything is read;
// the name takes the catalog's spelling, or stays as given when none is known.
PgEngine::WriteTarget PgEngine::writeTarget(const QString &table)
{
    checkChangeRights(table, rights_);
    if (beforeWrite_)
        beforeWrite_();
    const QString spelt = spelling(table).isEmpty() ? table : spelling(table);
    WriteTarget target{Dialect::identifier(spelt), {}, {}};
    PgResult rows;
    try {
        rows = run(QStringLiteral("SELECT attname, attidentity <> '' FROM pg_attribute WHERE attrelid = "
                                  "$1::regclass AND attnum > 0 AND NOT attisdropped ORDER BY attnum"),
                   {target.quoted});
    } catch (const SqlError &) {
        // A table that cannot be resolved or read is reported as missing, whatever the underlying
        // error.
        throw SqlError(QStringLiteral("表不存在: %1").arg(table));
    }
    for (int i = 0; i < PQntuples(rows.get()); ++i) {
        target.columns << QString::fromUtf8(PQgetvalue(rows.get(), i, 0));
        if (PQgetvalue(rows.get(), i, 1)[0] == 't')
            target.identity = target.columns.back();
    }
    return target;
}

// Finds the column without letter case and gives it quoted in the catalog's spelling; a name the
// table lacks throws, naming the table.
QString PgEngine::WriteTarget::column(const QString &name, const QString &table) const
{
    for (const QString &n : columns)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return Dialect::identifier(n);
    throw SqlError(QStringLiteral("表 %1 中没有字段 %2").arg(table, name));
}

// Each change becomes one statement, or an error kept in its result with no statement sent; the
// results come back in the order of the changes.
std::vector<ChangeResult> PgEngine::applyChanges(const QString &table, const QCborArray &changes)
{
    const WriteTarget target = writeTarget(table);
    const QString &quoted = target.quoted;
    const QString &identity = target.identity;
    auto column = [&](const QString &name) { return target.column(name, table); };

    std::vector<ChangeStatement> statements;
    statements.reserve(changes.size());
    for (const QCborValue &item : changes) {
        const QCborMap change = item.toMap();
        const QString kind = change.value(wire::key::kind).toString();
        const QCborMap oldValues = change.value(wire::key::oldValues).toMap();
        const QCborMap newValues = change.value(wire::key::newValues).toMap();
        ChangeStatement &c = statements.emplace_back();
        c.insert = kind == QLatin1StringView("insert");
        QStringList set, where, &parameters = c.statement.parameters;
        auto placeholder = [&](const QCborValue &value) {
            parameters << parameterText(value);
            return QStringLiteral("$%1").arg(parameters.size());
        };
        QString &text = c.statement.text;
        try {
            if (c.insert) {
                QStringList values;
                for (auto it = newValues.cbegin(); it != newValues.cend(); ++it) {
                    const QString name = column(it.key().toString());
                    // The identity is left out of an insert's values for the database to assign,
                    // and RETURNING gives it back.
                    if (!identity.isEmpty() && name == Dialect::identifier(identity))
                        continue;
                    set << name;
                    values << placeholder(it.value());
                }
                // An insert with no other value uses each column's default.
                text = set.isEmpty() ? "INSERT INTO " + quoted + " DEFAULT VALUES"
                                     : "INSERT INTO " + quoted + " (" + set.join(u',') + ") VALUES (" + values.join(u',')
                                           + ")";
                if (!identity.isEmpty())
                    text += " RETURNING " + Dialect::identifier(identity);
            } else if (kind == QLatin1StringView("update") || kind == QLatin1StringView("delete")) {
                // An update or a delete finds its row by the old values alone, so with none it is
                // refused.
                if (oldValues.isEmpty())
                    throw SqlError(QStringLiteral("缺少定位记录的原值"));
                if (kind == QLatin1StringView("update"))
                    for (auto it = newValues.cbegin(); it != newValues.cend(); ++it)
                        set << column(it.key().toString()) + " = " + placeholder(it.value());
                // "=" where the old value is known, so that an index finds the row.
                for (auto it = oldValues.cbegin(); it != oldValues.cend(); ++it)
                    where << column(it.key().toString())
                                 + (parameterText(it.value()).isNull() ? QStringLiteral(" IS NULL")
                                                                        : " = " + placeholder(it.value()));
                // An update that sets nothing saves without a statement.
                if (kind == QLatin1StringView("delete"))
                    text = "DELETE FROM " + quoted + " WHERE " + where.join(" AND ");
                else if (!set.isEmpty())
                    text = "UPDATE " + quoted + " SET " + set.join(u',') + " WHERE " + where.join(" AND ");
            } else {
                throw SqlError(QStringLiteral("未知的更改类型: %1").arg(kind));
            }
        } catch (const SqlError &e) {
            // The change is left with no statement, so nothing is sent for it.
            c.statement = {};
            c.result.ok = false;
            c.result.error = e.message();
        }
    }
    // Mostly every change saves, and then none needs a savepoint of its own. Inserts take identity
    // numbers that a second run would not give back, so a change set with one goes row by row.
    const bool inserts = std::any_of(statements.cbegin(), statements.cend(),
                                     [](const ChangeStatement &c) { return c.insert && !c.statement.text.isEmpty(); });
    if (inserts || !applyAtOnce(statements))
        applyByRow(statements, !identity.isEmpty());
    std::vector<ChangeResult> results;
    results.reserve(statements.size());
    for (ChangeStatement &c : statements)
        results.push_back(std::move(c.result));
    return results;
}

namespace {

// Statements sent in one pipeline by applyAtOnce.
constexpr size_t ChangesPerRoundTrip = 100;

// Rows changed by the statement of an update or a delete.
qint64 changedRows(const PgResult &result)
{
    return QByteArray(PQcmdTuples(result.get())).toLongLong();
}

// The error of a change whose old values match no row.
const QString unmatchedRow = QStringLiteral("记录已被他人修改或删除");

} // namespace

// Runs every change in one transaction, pipelined a hundred at a time. A change that hits more
// than one row, or a statement that fails, rolls all back and gives false, so applyByRow does them
// again and tells which change failed; a lost connection throws instead. A change that hits no row
// is only noted, and the rest commit.
bool PgEngine::applyAtOnce(std::vector<ChangeStatement> &changes)
{
    std::vector<size_t> unmatched;
    run(QStringLiteral("BEGIN"));
    try {
        std::vector<PgStatement> batch;
        std::vector<size_t> index;
        for (size_t i = 0; i < changes.size(); ++i) {
            if (!changes[i].statement.text.isEmpty()) {
                batch.push_back(changes[i].statement);
                index.push_back(i);
            }
            // A batch goes when it holds 100, or at the last change if it holds any: 250 changes,
            // each with a statement, are sent at 100, 200 and the last 50.
            if (batch.size() < ChangesPerRoundTrip && (i + 1 < changes.size() || batch.empty()))
                continue;
            const std::vector<PgResult> results = runAll(batch);
            for (size_t k = 0; k < results.size(); ++k) {
                const qint64 changed = changedRows(results[k]);
                if (changed > 1) {
                    rollback();
                    return false;
                }
                if (changed == 0)
                    unmatched.push_back(index[k]);
            }
            batch.clear();
            index.clear();
        }
    } catch (const SqlError &) {
        rollback();
        if (broken_)
            throw;
        return false;
    }
    try {
        run(QStringLiteral("COMMIT"));
    } catch (...) {
        rollback();
        throw;
    }
    // Unmatched changes are marked failed only once the commit has succeeded.
    for (size_t i : unmatched) {
        changes[i].result.ok = false;
        changes[i].result.error = unmatchedRow;
    }
    return true;
}

// Runs each change under its own savepoint in one transaction: a failing change is rolled back to
// that savepoint and marked, and the others still commit. Rolling back to the savepoint keeps it,
// so the next change's RELEASE finds it.
void PgEngine::applyByRow(std::vector<ChangeStatement> &changes, bool identity)
{
    // A row's savepoint is made in the round trip of its statement, the one before released there too.
    run(QStringLiteral("BEGIN"));
    bool savepoint = false;
    try {
        for (ChangeStatement &c : changes) {
            if (c.statement.text.isEmpty())
                continue;
            std::vector<PgStatement> statements{{QStringLiteral("SAVEPOINT change_row"), {}}, c.statement};
            if (savepoint)
                statements.insert(statements.begin(), {QStringLiteral("RELEASE change_row"), {}});
            savepoint = true;
            try {
                // runAll throws at the first failing statement, so the last result here is the
                // change's own.
                const PgResult r = std::move(runAll(statements).back());
                if (c.insert) {
                    if (identity)
                        c.result.newId = QByteArray(PQgetvalue(r.get(), 0, 0)).toLongLong();
                } else {
                    const qint64 changed = changedRows(r);
                    // A change hitting several rows is undone back to its savepoint and refused.
                    if (changed > 1)
                        throw SqlError(QStringLiteral("原值对应%1条记录，只能修改或删除一条记录，已拒绝").arg(changed));
                    if (changed == 0)
                        throw SqlError(unmatchedRow);
                }
            } catch (const SqlError &e) {
                // If this rollback fails too, the error reaches the outer catch, which ends the
                // whole transaction.
                run(QStringLiteral("ROLLBACK TO change_row"));
                c.result.ok = false;
                c.result.error = e.message();
            }
        }
        run(QStringLiteral("COMMIT"));
    } catch (...) {
        rollback();
        throw;
    }
}

// Inserts rows read from the wire, one statement per row, all in one transaction: a damaged row, a
// wrong width or a failing insert rolls back every row before it. Gives the number of rows
// inserted.
qint64 PgEngine::insertRows(const QString &table, const QStringList &columns, const QByteArray &rows)
{
    const WriteTarget target = writeTarget(table);
    const QString &quoted = target.quoted;
    QStringList names, placeholders;
    for (const QString &name : columns) {
        // Every column is resolved to its quoted spelling before any row is read, and each takes
        // the next placeholder, $1 and on.
        names << target.column(name, table);
        placeholders << QStringLiteral("$%1").arg(placeholders.size() + 1);
    }
    if (names.isEmpty())
        throw SqlError(QStringLiteral("没有要插入的字段"));
    const QString text = "INSERT INTO " + quoted + " (" + names.join(u',') + ") VALUES (" + placeholders.join(u',') + ")";

    wire::RowReader reader(rows);
    qint64 count = 0;
    run(QStringLiteral("BEGIN"));
    try {
        quint64 width = 0;
        for (;;) {
            const wire::RowReader::Next next = reader.nextRow(width);
            if (next == wire::RowReader::Next::End)
                break;
            // Each row must carry exactly one value per named column.
            if (next == wire::RowReader::Next::Damaged || width != quint64(names.size()))
                throw SqlError(QStringLiteral("插入的数据已损坏"));
            ++count;
            QStringList parameters;
            wire::RawValue value;
            for (quint64 i = 0; i < width; ++i) {
                if (!reader.value(value))
                    throw SqlError(QStringLiteral("插入的数据已损坏"));
                // A value goes from the wire's raw form through QVariant and CBOR to the same text
                // a change set's value takes.
                parameters << parameterText(QCborValue::fromVariant(value.toVariant()));
            }
            try {
                run(text, parameters);
            } catch (const SqlError &e) {
                // Rows are numbered from 1, counting the row that failed.
                throw SqlError(QStringLiteral("第%1行数据插入失败: %2").arg(count).arg(e.message()));
            }
        }
        run(QStringLiteral("COMMIT"));
    } catch (...) {
        rollback();
        throw;
    }
    return count;
}

} // namespace sql
