/*
 * Runs SQL Server-style batches against a SQLite connection. parseBatch turns the text into
 * statements, each one's rights are checked, and an Executor has SqliteDialect turn it into SQLite
 * text and runs it inside a Transaction whose lock depends on whether shared tables are written.
 * Row-returning queries become Query objects that own a prepared statement and stream rows to a
 * wire RowWriter; their column types come from declared types, convert() targets and, for typeless
 * columns, the first row. ChangeWriter applies client edit sets one row at a time under
 * savepoints, insertRows bulk-loads wire rows, and the user functions registered on the connection
 * give SQL Server's +, convert and charindex.
 */
#include "server/sql/sqlite_engine.h"

#include "server/sql/lexer.h"
#include "server/sql/parser.h"
#include "server/sql/sqlite_dialect.h"

#include <sqlite3.h>

#include <QCborMap>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace sql {

using ast::AddColumn;
using ast::AlterColumn;
using ast::CreateIndex;
using ast::CreateTable;
using ast::Delete;
using ast::DerivedTable;
using ast::DropColumn;
using ast::DropTable;
using ast::Insert;
using ast::NamedTable;
using ast::Select;
using ast::SelectStatement;
using ast::Update;

namespace {

// Throws the connection's latest error message. Being noreturn lets Statement::step end its switch
// in the default branch without returning a value.
[[noreturn]] void fail(sqlite3 *db)
{
    throw SqlError(QString::fromUtf8(sqlite3_errmsg(db)));
}

// Reads the column as UTF-8 with its byte count. A NULL column yields an empty string.
QString text(sqlite3_stmt *stmt, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                             sqlite3_column_bytes(stmt, column));
}

// Owns one prepared statement. Construction throws when preparing fails, and the destructor
// finalizes it. Copying is deleted so that the statement is finalized exactly once.
class Statement {
public:
    Statement(sqlite3 *db, const QString &sql) : db_(db)
    {
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt_, nullptr) != SQLITE_OK)
            fail(db);
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    sqlite3_stmt *get() const { return stmt_; }
    // Hands the statement to a Query that will finalize it. The destructor then finalizes a null
    // pointer, which SQLite treats as a no-op.
    sqlite3_stmt *release() { return std::exchange(stmt_, nullptr); }

    Statement &bind(int index, const QString &value)
    {
        const QByteArray utf8 = value.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text, because utf8 is a local that dies when bind
        // returns.
        sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement &bind(int index, qint64 value)
    {
        sqlite3_bind_int64(stmt_, index, value);
        return *this;
    }

    // True while there is a row.
    bool step()
    {
        // Any result other than ROW or DONE, such as busy, a constraint failure or an interrupt,
        // is thrown through fail.
        switch (sqlite3_step(stmt_)) {
        case SQLITE_ROW:
            return true;
        case SQLITE_DONE:
            return false;
        default:
            fail(db_);
        }
    }

    // Runs to the end; the rows an INSERT, UPDATE or DELETE changed.
    qint64 run()
    {
        while (step()) {
        }
        // sqlite3_changes64 keeps the count of the last completed INSERT, UPDATE or DELETE on the
        // connection. After DDL or a plain select it still holds an older count, so exec discards
        // it for those statements.
        return sqlite3_changes64(db_);
    }

private:
    sqlite3 *db_;
    sqlite3_stmt *stmt_ = nullptr;
};

// The table a statement writes; empty for a plain select.
QString writtenTable(const ast::Statement &statement)
{
    return std::visit(
        [](const auto &s) -> QString {
            if constexpr (std::is_same_v<std::decay_t<decltype(s)>, SelectStatement>)
                return s.query.into;
            else
                return s.table;
        },
        statement);
}

// Example: a batch holding only "select … into #t" returns false, while one that also holds
// "insert into A" returns true, because A is not a # table.
bool writesSharedTables(const std::vector<ast::Statement> &statements)
{
    return std::any_of(statements.begin(), statements.end(), [](const ast::Statement &s) {
        const QString table = writtenTable(s);
        return !table.isEmpty() && !Dialect::isTemporary(table);
    });
}

// BEGIN IMMEDIATE … COMMIT when the batch writes tables of the account set, so that it never
// fails half way on another writer; a batch that writes only the connection's own temporary tables
// (a search into a working copy) takes no write lock on the account set and runs beside writers.
class Transaction {
public:
    Transaction(sqlite3 *db, bool writesShared) : db_(db)
    {
        Statement(db, writesShared ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN")).run();
    }
    ~Transaction()
    {
        // Reached when commit never ran, for example when a statement threw and the stack unwinds.
        // sqlite3_exec is used here because a destructor must not throw, and its result is
        // ignored.
        if (!committed_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit()
    {
        Statement(db_, QStringLiteral("COMMIT")).run();
        // Set only after COMMIT succeeds. If COMMIT throws, the destructor still issues ROLLBACK.
        committed_ = true;
    }

private:
    sqlite3 *db_;
    bool committed_ = false;
};

// Every row of a metadata query as text, read to the end so that no statement is left active
// when a table is dropped.
std::vector<QStringList> textRows(sqlite3 *db, const QString &sql, const QStringList &parameters)
{
    Statement stmt(db, sql);
    for (int i = 0; i < parameters.size(); ++i)
        stmt.bind(i + 1, parameters[i]);
    std::vector<QStringList> result;
    while (stmt.step()) {
        QStringList row;
        for (int column = 0; column < sqlite3_column_count(stmt.get()); ++column)
            row << text(stmt.get(), column);
        result.push_back(row);
    }
    return result;
}

// SQL Server gives a select-into table the identity of ID only when the rows come from one table
// through plain selects: no union, join or grouping on the way.
bool copiesOneTable(const ast::Query &q)
{
    // Example: "select * from (select ID, Name from T) as x" passes through the recursion, while a
    // two-member union fails at once because it has two selects.
    if (q.selects.size() != 1)
        return false;
    const Select &s = q.selects.front();
    if (s.from.size() != 1 || !s.groupBy.empty())
        return false;
    if (std::holds_alternative<NamedTable>(s.from.front()->node))
        return true;
    const auto *derived = std::get_if<DerivedTable>(&s.from.front()->node);
    return derived && copiesOneTable(*derived->query);
}

class Executor {
public:
    // Binds a connection to a SqliteDialect, which produces every statement text this Executor
    // runs.
    explicit Executor(sqlite3 *db) : db_(db) {}

    // Returns the number of rows changed for insert, update and delete, and the number of rows
    // copied for select into. DDL and plain selects return 0, and a plain select's rows are
    // stepped through and discarded. An insert that names no columns gets every column except the
    // autoincrement one.
    qint64 run(const ast::Statement &statement)
    {
        return std::visit(
            [this](const auto &s) -> qint64 {
                using T = std::decay_t<decltype(s)>;
                if constexpr (std::is_same_v<T, SelectStatement>)
                    return s.query.into.isEmpty() ? exec(dialect_.query(s.query), false) : selectInto(s.query);
                else if constexpr (std::is_same_v<T, Insert>)
                    return exec(dialect_.insert(s, s.columns.isEmpty() ? insertableColumns(s.table) : s.columns));
                else if constexpr (std::is_same_v<T, Update>)
                    return exec(dialect_.update(s));
                else if constexpr (std::is_same_v<T, Delete>)
                    return exec(dialect_.deleteRows(s));
                else if constexpr (std::is_same_v<T, DropTable>)
                    return exec(dialect_.dropTable(s), false);
                else if constexpr (std::is_same_v<T, CreateIndex>)
                    return exec(dialect_.createIndex(s), false);
                else if constexpr (std::is_same_v<T, CreateTable>)
                    return exec(dialect_.createTable(s), false);
                else if constexpr (std::is_same_v<T, AddColumn>)
                    return exec(dialect_.addColumn(s), false);
                else if constexpr (std::is_same_v<T, AlterColumn>)
                    return alterColumn(s);
                else
                    return dropColumn(s);
            },
            statement);
    }

    std::unique_ptr<sql::Query> open(const ast::Query &query)
    {
        // The statement is prepared but not stepped, so names and declared types come from the
        // prepared form. release() then passes ownership to the Query, which finalizes it.
        Statement stmt(db_, dialect_.query(query));
        std::vector<wire::Column> columns;
        for (int i = 0; i < sqlite3_column_count(stmt.get()); ++i)
            columns.push_back(columnFromDeclaredType(QString::fromUtf8(sqlite3_column_name(stmt.get(), i)),
                                                     QString::fromUtf8(sqlite3_column_decltype(stmt.get(), i))));
        // The AST items override column types for convert() calls and blank the names of unaliased
        // expressions.
        std::vector<ColumnShape> shapes = columnShapes(query, columns.size());
        return std::make_unique<sql::Query>(stmt.release(), std::move(columns), std::move(shapes));
    }

private:
    // Pass countChanges=false for statements whose reported count would be left over from an
    // earlier write.
    qint64 exec(const QString &sql, bool countChanges = true)
    {
        const qint64 changes = Statement(db_, sql).run();
        return countChanges ? changes : 0;
    }

    // True only when the result column comes straight from a table column declared AUTOINCREMENT.
    // An expression has no table or origin name, so it yields false.
    bool isIdentity(sqlite3_stmt *stmt, int column) const
    {
        const char *table = sqlite3_column_table_name(stmt, column);
        const char *origin = sqlite3_column_origin_name(stmt, column);
        int autoincrement = 0;
        return table && origin
               && sqlite3_table_column_metadata(db_, sqlite3_column_database_name(stmt, column), table, origin, nullptr,
                                                nullptr, nullptr, nullptr, &autoincrement)
                      == SQLITE_OK
               && autoincrement;
    }

    // The new table takes the declared types the select reports; SQLite follows them through
    // derived tables and unions, and they keep column affinity (numbers compare as numbers).
    qint64 selectInto(const ast::Query &query)
    {
        // The same source text serves both the type probe and the INSERT … SELECT, so the new
        // table's columns line up with the select's columns by position.
        const QString source = dialect_.query(query);
        QStringList definitions;
        {
            Statement stmt(db_, source);
            const bool identityAllowed = copiesOneTable(query);
            for (int i = 0; i < sqlite3_column_count(stmt.get()); ++i) {
                const QString name = QString::fromUtf8(sqlite3_column_name(stmt.get(), i));
                // Example: with "select * into #x from T", where T.ID is autoincrement, #x gets
                // identityColumn("ID"). With "select ID+0 as ID", or with a join, ID becomes a
                // plain column.
                if (identityAllowed && name.compare(QLatin1StringView("ID"), Qt::CaseInsensitive) == 0
                    && isIdentity(stmt.get(), i)) {
                    definitions << SqliteDialect::identityColumn(name);
                } else {
                    const QString type = QString::fromUtf8(sqlite3_column_decltype(stmt.get(), i));
                    // An expression has no declared type, so type is empty. trimmed() then leaves
                    // just the quoted name, which gives a column without a type.
                    definitions << (SqliteDialect::identifier(name) + u' ' + type).trimmed();
                }
            }
        }
        exec(dialect_.createTable(query.into, definitions), false);
        // The returned value is the insert's change count, which is the number of rows copied.
        return exec("INSERT INTO " + SqliteDialect::identifier(query.into) + u' ' + source);
    }

    std::vector<QStringList> rows(const QString &sql, const QStringList &parameters)
    {
        return textRows(db_, sql, parameters);
    }

    // SQL Server fills every column but the identity when an insert names none.
    QStringList insertableColumns(const QString &table)
    {
        QStringList columns;
        for (const QStringList &row : rows(QStringLiteral("SELECT name FROM pragma_table_info(?1)"), {table})) {
            int autoincrement = 0;
            sqlite3_table_column_metadata(db_, nullptr, table.toUtf8().constData(), row[0].toUtf8().constData(),
                                          nullptr, nullptr, nullptr, nullptr, &autoincrement);
            if (!autoincrement)
                columns << row[0];
        }
        return columns;
    }

    // SQLite cannot change a column's type: the table is made again with the new type, keeping its
    // rows, its identity sequence and its indexes.
    qint64 alterColumn(const AlterColumn &s)
    {
        // Every catalog read and rebuilt name below is qualified with the schema that
        // SqliteDialect assigns to this table name.
        const QString schema = SqliteDialect::schemaOf(s.table);
        const QString master = schema + ".sqlite_master";
        const auto tables =
            rows("SELECT name, sql FROM " + master + " WHERE type = 'table' AND name = ?1 COLLATE NOCASE", {s.table});
        if (tables.empty())
            throw SqlError("no such table: " + s.table);
        const QString table = tables.front()[0];
        // The stored CREATE text decides whether the rebuilt key keeps AUTOINCREMENT and whether
        // the sequence row is carried over.
        const bool autoincrement = tables.front()[1].contains(QLatin1StringView("AUTOINCREMENT"), Qt::CaseInsensitive);

        // name, type, notnull, dflt_value, pk
        auto columns =
            rows(QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1, ?2)"),
                 {table, schema});
        const auto altered = std::find_if(columns.begin(), columns.end(), [&](const QStringList &c) {
            return c[0].compare(s.column.name, Qt::CaseInsensitive) == 0;
        });
        if (altered == columns.end())
            throw SqlError("no such column: " + s.column.name);
        // SQL Server refuses to cut the values present; a rebuild would keep them longer than declared.
        const QString type = s.column.typeName.toLower();
        // Example: changing Name to varchar(10) when a stored value has 12 characters throws
        // before anything changes. On an empty table, max() is NULL and reads as 0, so the change
        // passes.
        if (!s.column.typeArgs.isEmpty() && type.endsWith(QLatin1StringView("char"))) {
            const QString longest = rows("SELECT max(length(" + SqliteDialect::identifier((*altered)[0]) + ")) FROM "
                                             + schema + u'.' + SqliteDialect::identifier(table),
                                         {})
                                        .front()[0];
            if (longest.toLongLong() > s.column.typeArgs.front())
                throw SqlError(QStringLiteral("字段%1已有%2个字符的数据，不能改为%3").arg((*altered)[0], longest,
                                                                                  dialect_.columnType(s.column)));
        }
        (*altered)[1] = dialect_.columnType(s.column);
        (*altered)[2] = s.column.nullable == false ? QStringLiteral("1") : QStringLiteral("0");

        // The pk field is the column's 1-based place in the primary key, and 0 for columns outside
        // it.
        const auto keyColumns =
            std::count_if(columns.begin(), columns.end(), [](const QStringList &c) { return c[4] != u'0'; });
        QStringList definitions, names, key(keyColumns);
        for (const QStringList &c : columns) {
            QString definition = SqliteDialect::identifier(c[0]) + u' ' + c[1];
            // A single-column key is written inline, so an integer key stays the rowid and
            // AUTOINCREMENT stays valid. A composite key goes into a table constraint ordered by
            // pk place. Example: A with pk 2 and B with pk 1 give "PRIMARY KEY (B, A)".
            if (keyColumns == 1 && c[4] != u'0')
                definition +=
                    autoincrement ? QLatin1StringView(" PRIMARY KEY AUTOINCREMENT") : QLatin1StringView(" PRIMARY KEY");
            if (c[2] != u'0')
                definition += QLatin1StringView(" NOT NULL");
            // dflt_value is the default's SQL text, so it is appended unchanged.
            if (!c[3].isEmpty())
                definition += " DEFAULT " + c[3];
            definitions << definition;
            names << SqliteDialect::identifier(c[0]);
            if (c[4] != u'0')
                key[c[4].toInt() - 1] = SqliteDialect::identifier(c[0]);
        }
        if (keyColumns > 1)
            definitions << "PRIMARY KEY (" + key.join(QLatin1StringView(", ")) + ")";

        // Read before the drop, because DROP TABLE removes the table's indexes. Indexes with no
        // SQL text are SQLite's automatic ones and cannot be replayed.
        const auto indexes =
            rows("SELECT sql FROM " + master + " WHERE type = 'index' AND tbl_name = ?1 AND sql IS NOT NULL", {table});
        // Read before the drop, because dropping the table also deletes its sqlite_sequence row.
        const auto sequence = autoincrement
                                  ? rows("SELECT seq FROM " + schema + ".sqlite_sequence WHERE name = ?1", {table})
                                  : std::vector<QStringList>();

        const QString quoted = schema + u'.' + SqliteDialect::identifier(table);
        // The copy is built beside the old table and takes its name only after the old table is
        // dropped.
        const QString rebuilt = schema + u'.' + SqliteDialect::identifier(table + "#rebuild");
        const QString columnList = names.join(QLatin1StringView(", "));
        exec("CREATE TABLE " + rebuilt + " (" + definitions.join(QLatin1StringView(", ")) + ")", false);
        // Rows are copied by an explicit name list in both clauses, so each value lands in its own
        // column under the new type.
        exec("INSERT INTO " + rebuilt + " (" + columnList + ") SELECT " + columnList + " FROM " + quoted, false);
        exec("DROP TABLE " + quoted, false);
        // The saved CREATE INDEX texts name the table, so they attach to the renamed copy.
        exec("ALTER TABLE " + rebuilt + " RENAME TO " + SqliteDialect::identifier(table), false);
        for (const QStringList &index : indexes)
            exec(index[0], false);
        // The copy numbers on from its highest ID; a higher number already handed out must stay used.
        if (!sequence.empty()) {
            const qint64 used = sequence.front()[0].toLongLong();
            // Inserting the copied rows leaves seq at the highest copied ID, and max(seq, ?2)
            // restores the larger old value. Example: old seq 50 with a highest remaining ID of 40
            // gives 50, so the next row gets 51. When the UPDATE finds no row, for example after
            // copying an empty table, the INSERT adds one.
            Statement raise(db_, "UPDATE " + schema + ".sqlite_sequence SET seq = max(seq, ?2) WHERE name = ?1");
            if (raise.bind(1, table).bind(2, used).run() == 0) {
                Statement insert(db_, "INSERT INTO " + schema + ".sqlite_sequence (name, seq) VALUES (?1, ?2)");
                insert.bind(1, table).bind(2, used).run();
            }
        }
        return 0;
    }

    // SQLite refuses to drop an indexed column; SQL Server's client drops its own indexes first.
    qint64 dropColumn(const DropColumn &s)
    {
        const QString schema = SqliteDialect::schemaOf(s.table);
        // Origin 'c' keeps only indexes made by CREATE INDEX, not the ones behind UNIQUE or
        // PRIMARY KEY constraints. An index that covers the column among others is dropped whole.
        const auto indexes = rows(QStringLiteral("SELECT DISTINCT il.name FROM pragma_index_list(?1, ?2) AS il, "
                                                 "pragma_index_info(il.name, ?2) AS ii "
                                                 "WHERE il.origin = 'c' AND ii.name = ?3 COLLATE NOCASE"),
                                  {s.table, schema, s.column});
        for (const QStringList &index : indexes)
            exec("DROP INDEX " + schema + u'.' + SqliteDialect::identifier(index[0]), false);
        exec("ALTER TABLE " + schema + u'.' + SqliteDialect::identifier(s.table) + " DROP COLUMN "
                 + SqliteDialect::identifier(s.column),
             false);
        return 0;
    }

    sqlite3 *db_;
    SqliteDialect dialect_;
};

} // namespace

// Shapes are applied at once, so columns reported before any row already carry convert() types and
// blanked names.
Query::Query(sqlite3_stmt *stmt, std::vector<wire::Column> columns, std::vector<ColumnShape> shapes)
    : stmt_(stmt), columns_(std::move(columns)), shapes_(std::move(shapes))
{
    applyColumnShapes(shapes_, columns_);
}

Query::~Query()
{
    sqlite3_finalize(stmt_);
}

// Only columns without a declared type, meaning expressions, are typed from the first row's
// storage class. Example: count(*) becomes Integer, and a text result becomes String of size 255.
// Shapes are applied again afterwards so that convert() targets still win.
void Query::refineColumns()
{
    for (int i = 0; i < int(columns_.size()); ++i) {
        if (sqlite3_column_decltype(stmt_, i))
            continue;
        wire::Column &column = columns_[i];
        column.size = 0;
        switch (sqlite3_column_type(stmt_, i)) {
        case SQLITE_INTEGER:
            column.type = wire::FieldType::Integer;
            break;
        case SQLITE_FLOAT:
            column.type = wire::FieldType::Float;
            break;
        default:
            column.type = wire::FieldType::String;
            column.size = 255;
        }
    }
    applyColumnShapes(shapes_, columns_);
}

// Reads the first row early so that its errors surface inside prepare(). The result waits in
// ahead_ for next().
void Query::stepAhead()
{
    ahead_ = sqlite3_step(stmt_);
    if (ahead_ != SQLITE_ROW && ahead_ != SQLITE_DONE)
        throw SqlError(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt_))));
}

bool Query::next()
{
    // ahead_ is nonzero only after stepAhead, because ROW and DONE are nonzero codes. The exchange
    // consumes it exactly once.
    const int rc = ahead_ ? std::exchange(ahead_, 0) : sqlite3_step(stmt_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw SqlError(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt_))));
    // Types are refined from the first row only. stepped_ keeps later rows from changing them.
    if (rc == SQLITE_ROW && !stepped_)
        refineColumns();
    stepped_ = true;
    // Resetting at the end ends the statement's read, as the inline note says, so a later next()
    // would start the query again.
    if (rc != SQLITE_ROW)
        sqlite3_reset(stmt_); // releases the read transaction
    return rc == SQLITE_ROW;
}

void Query::writeRow(wire::RowWriter &writer) const
{
    const int n = int(columns_.size());
    writer.beginRow(quint64(n));
    for (int i = 0; i < n; ++i) {
        // Values are written by their stored class, not their declared type. Integers in Boolean
        // (bit) columns go out as booleans, and NULL and any other class go out as null.
        switch (sqlite3_column_type(stmt_, i)) {
        case SQLITE_INTEGER:
            if (columns_[i].type == wire::FieldType::Boolean)
                writer.boolean(sqlite3_column_int64(stmt_, i) != 0);
            else
                writer.integer(sqlite3_column_int64(stmt_, i));
            break;
        case SQLITE_FLOAT:
            writer.real(sqlite3_column_double(stmt_, i));
            break;
        case SQLITE_TEXT:
            writer.text(reinterpret_cast<const char *>(sqlite3_column_text(stmt_, i)), sqlite3_column_bytes(stmt_, i));
            break;
        case SQLITE_BLOB:
            writer.bytes(static_cast<const char *>(sqlite3_column_blob(stmt_, i)), sqlite3_column_bytes(stmt_, i));
            break;
        default:
            writer.null();
        }
    }
}

namespace {

void bindValue(sqlite3_stmt *stmt, int index, const QCborValue &value)
{
    // True and False are bound as 1 and 0. Null, undefined and any other CBOR type, such as a map
    // or a tag, are bound as NULL.
    switch (value.type()) {
    case QCborValue::Integer:
        sqlite3_bind_int64(stmt, index, value.toInteger());
        break;
    case QCborValue::Double:
        sqlite3_bind_double(stmt, index, value.toDouble());
        break;
    case QCborValue::True:
    case QCborValue::False:
        sqlite3_bind_int(stmt, index, value.toBool() ? 1 : 0);
        break;
    case QCborValue::String: {
        const QByteArray utf8 = value.toString().toUtf8();
        sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        break;
    }
    case QCborValue::ByteArray: {
        const QByteArray bytes = value.toByteArray();
        sqlite3_bind_blob(stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    default:
        sqlite3_bind_null(stmt, index);
    }
}

// Holds column names in the catalog's spelling. spelling() maps a client name to that spelling
// case-insensitively, or to empty when the table has no such column.
struct TableColumns {
    QStringList names;
    QString identity; // the identity column, if any
    QString spelling(const QString &name) const
    {
        for (const QString &n : names)
            if (n.compare(name, Qt::CaseInsensitive) == 0)
                return n;
        return {};
    }
};

TableColumns columnsOf(sqlite3 *db, const QString &table)
{
    TableColumns columns;
    for (const QStringList &c : textRows(db, QStringLiteral("select name, pk, upper(type) from pragma_table_info(?1)"), {table})) {
        columns.names << c[0];
        // The identity is a column whose pk place is 1 and whose type starts with INT, such as "ID
        // INTEGER PRIMARY KEY".
        if (c[1] == u'1' && c[2].startsWith(QLatin1StringView("INT")))
            columns.identity = c[0];
    }
    return columns;
}

// Applies one change; returns the new identity of an inserted row. Throws SqlError.
class ChangeWriter {
public:
    ChangeWriter(sqlite3 *db, QString table, TableColumns columns)
        : db_(db), table_(std::move(table)), columns_(std::move(columns)) {}
    ~ChangeWriter()
    {
        for (sqlite3_stmt *s : std::as_const(prepared_))
            sqlite3_finalize(s);
        for (const Shape &shape : std::as_const(shapes_))
            sqlite3_finalize(shape.stmt);
    }
    ChangeWriter(const ChangeWriter &) = delete;
    ChangeWriter &operator=(const ChangeWriter &) = delete;

    QCborValue apply(const QCborMap &change)
    {
        // Each change is a map holding kind, oldValues and newValues. An update with no new values
        // returns null without touching the row.
        const QString kind = change.value(wire::key::kind).toString();
        const QCborMap oldValues = change.value(wire::key::oldValues).toMap();
        const QCborMap newValues = change.value(wire::key::newValues).toMap();
        const bool insert = kind == QLatin1StringView("insert");
        if (!insert && kind != QLatin1StringView("update") && kind != QLatin1StringView("delete"))
            throw SqlError(QStringLiteral("未知的更改类型: %1").arg(kind));
        if (!insert && oldValues.isEmpty())
            throw SqlError(QStringLiteral("缺少定位记录的原值"));
        if (kind == QLatin1StringView("update") && newValues.isEmpty())
            return {};

        const Shape &shape = shapeOf(kind, newValues, oldValues);
        int index = 0;
        auto skipped = shape.skipped.cbegin();
        // skipped walks in step with newValues because the shape was built from a map with the
        // same keys in the same order. Placeholders are numbered with the kept new values first,
        // then the old values, matching the order in which shapeOf writes SET and WHERE.
        for (auto it = newValues.cbegin(); it != newValues.cend(); ++it)
            if (!*skipped++)
                bindValue(shape.stmt, ++index, it.value());
        for (auto it = oldValues.cbegin(); it != oldValues.cend(); ++it)
            bindValue(shape.stmt, ++index, it.value());
        // A row located by its old values must be one row: the change is undone when they match several.
        if (!insert)
            run(QStringLiteral("SAVEPOINT change_row"));
        // Reset right after the step so that the cached statement can run for the next change. The
        // error message is read from the connection, which still holds it.
        const int rc = sqlite3_step(shape.stmt);
        sqlite3_reset(shape.stmt);
        if (rc != SQLITE_DONE) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(db_));
            // SQLite has already undone the failing statement, so releasing only closes the
            // savepoint.
            if (!insert)
                run(QStringLiteral("RELEASE change_row"));
            throw SqlError(message);
        }
        if (insert)
            return columns_.identity.isEmpty() ? QCborValue() : QCborValue(qint64(sqlite3_last_insert_rowid(db_)));
        const qint64 changed = sqlite3_changes64(db_);
        // More than one row matched: rolling back to the savepoint undoes this statement alone,
        // and the savepoint is then released. Zero rows means no row still holds those old values.
        if (changed > 1)
            run(QStringLiteral("ROLLBACK TO change_row"));
        run(QStringLiteral("RELEASE change_row"));
        if (changed > 1)
            throw SqlError(QStringLiteral("原值对应%1条记录，只能修改或删除一条记录，已拒绝").arg(changed));
        if (changed == 0)
            throw SqlError(QStringLiteral("记录已被他人修改或删除"));
        return {};
    }

private:
    // The prepared statement of one kind of change over one set of columns, as the client named
    // them; the new values it leaves out (an inserted row's identity) are marked.
    struct Shape {
        sqlite3_stmt *stmt = nullptr;
        std::vector<bool> skipped;
    };

    // Rows of a change set mostly share their columns: the statement is built and prepared once
    // for each kind and column set.
    const Shape &shapeOf(const QString &kind, const QCborMap &newValues, const QCborMap &oldValues)
    {
        // The key joins kind, the new value names and the old value names with separator
        // characters. Example: an update setting Name and located by ID gives the kind, a unit
        // separator, Name, a record separator, a unit separator and ID. Names are used as the
        // client spelled them, so another letter case gets its own shape.
        QString key = kind;
        for (auto it = newValues.cbegin(); it != newValues.cend(); ++it)
            key += u'\x1f' + it.key().toString();
        key += u'\x1e';
        for (auto it = oldValues.cbegin(); it != oldValues.cend(); ++it)
            key += u'\x1f' + it.key().toString();
        if (const auto found = shapes_.constFind(key); found != shapes_.cend())
            return *found;

        Shape shape;
        QStringList setColumns;
        for (auto it = newValues.cbegin(); it != newValues.cend(); ++it) {
            const QString column = column_(it.key().toString());
            // On insert the identity value is left out so that SQLite numbers the row. It is
            // marked in skipped so that apply does not bind it.
            const bool identity = kind == QLatin1StringView("insert") &&
                                  column.compare(columns_.identity, Qt::CaseInsensitive) == 0;
            shape.skipped.push_back(identity);
            if (!identity)
                setColumns << quoteIdentifier(column) + (kind == QLatin1StringView("update") ? "=?" : "");
        }
        QStringList where;
        for (auto it = oldValues.cbegin(); it != oldValues.cend(); ++it)
            where << quoteIdentifier(column_(it.key().toString())) + " is ?";
        QString sqlText;
        if (kind == QLatin1StringView("insert"))
            sqlText = setColumns.isEmpty()
                          ? QStringLiteral("insert into %1 default values").arg(quoteIdentifier(table_))
                          : QStringLiteral("insert into %1 (%2) values (%3)")
                                .arg(quoteIdentifier(table_), setColumns.join(u','),
                                     QStringList(setColumns.size(), QStringLiteral("?")).join(u','));
        else if (kind == QLatin1StringView("update"))
            sqlText = QStringLiteral("update %1 set %2 where %3")
                          .arg(quoteIdentifier(table_), setColumns.join(u','), where.join(" and "));
        else
            sqlText = QStringLiteral("delete from %1 where %2").arg(quoteIdentifier(table_), where.join(" and "));
        const QByteArray utf8 = sqlText.toUtf8();
        if (sqlite3_prepare_v2(db_, utf8.constData(), int(utf8.size()), &shape.stmt, nullptr) != SQLITE_OK)
            fail(db_);
        return *shapes_.insert(key, std::move(shape));
    }

    // Throws when the client names a column the table lacks, so a misspelt name fails this change
    // only.
    QString column_(const QString &name) const
    {
        const QString column = columns_.spelling(name);
        if (column.isEmpty())
            throw SqlError(QStringLiteral("表 %1 中没有字段 %2").arg(table_, name));
        return column;
    }

    void run(const QString &sqlText)
    {
        // Control statements are cached by their text. When preparing fails, the null entry that
        // operator[] created is removed, so a later call tries again.
        sqlite3_stmt *&stmt = prepared_[sqlText];
        if (!stmt && sqlite3_prepare_v2(db_, sqlText.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            prepared_.remove(sqlText);
            fail(db_);
        }
        const int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE)
            fail(db_);
    }

    sqlite3 *db_;
    QString table_;
    TableColumns columns_;
    QHash<QString, sqlite3_stmt *> prepared_;
    QHash<QString, Shape> shapes_;
};

} // namespace

namespace {

// SQL Server's "+": two strings are joined; otherwise the operands are added as numbers.
void sqlPlus(sqlite3_context *context, int, sqlite3_value **values)
{
    // Examples: '1'+'2' gives '12'; 1+'2' gives 3 because '2' reads as an integer; 'a'+1 takes the
    // double path and gives 1.0. NULL on either side gives NULL.
    const int left = sqlite3_value_type(values[0]), right = sqlite3_value_type(values[1]);
    if (left == SQLITE_NULL || right == SQLITE_NULL) {
        sqlite3_result_null(context);
    } else if (left == SQLITE_TEXT && right == SQLITE_TEXT) {
        QByteArray joined(reinterpret_cast<const char *>(sqlite3_value_text(values[0])), sqlite3_value_bytes(values[0]));
        joined.append(reinterpret_cast<const char *>(sqlite3_value_text(values[1])), sqlite3_value_bytes(values[1]));
        sqlite3_result_text(context, joined.constData(), int(joined.size()), SQLITE_TRANSIENT);
    } else if (sqlite3_value_numeric_type(values[0]) == SQLITE_INTEGER
               && sqlite3_value_numeric_type(values[1]) == SQLITE_INTEGER) {
        qint64 sum = 0;
        // When the integer sum overflows, the result falls back to a double instead of wrapping.
        if (__builtin_add_overflow(sqlite3_value_int64(values[0]), sqlite3_value_int64(values[1]), &sum))
            sqlite3_result_double(context, sqlite3_value_double(values[0]) + sqlite3_value_double(values[1]));
        else
            sqlite3_result_int64(context, sum);
    } else {
        sqlite3_result_double(context, sqlite3_value_double(values[0]) + sqlite3_value_double(values[1]));
    }
}

QString valueText(sqlite3_value *value)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(value)), sqlite3_value_bytes(value));
}

void resultText(sqlite3_context *context, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_result_text(context, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// A float as PostgreSQL writes one: the shortest digits that read back the same, in exponent form below
// 1e-4 and from 1e15 on.
QString floatText(double value)
{
    // Examples: 123.0 has exponent 2 and gives "123"; 0.5 gives "0.5"; 1e15 gives "1e+15"; 1.5e-5
    // gives "1.5e-05", because the exponent is padded to two digits.
    const QString scientific = QString::number(value, 'e', QLocale::FloatingPointShortest);
    const int exponent = scientific.section(u'e', 1).toInt();
    if (exponent >= -4 && exponent < 15)
        return QString::number(value, 'f', QLocale::FloatingPointShortest);
    return scientific.section(u'e', 0, 0) + (exponent < 0 ? QLatin1StringView("e-") : QLatin1StringView("e+"))
           + QStringLiteral("%1").arg(std::abs(exponent), 2, 10, QChar(u'0'));
}

// A date as SQL Server reads one in convert(): yyyy-MM-dd, yyyy/MM/dd, yyyy.MM.dd or yyyyMMdd, with an
// optional time of hours and minutes, seconds and milliseconds.
QDateTime parseDate(const QString &text)
{
    // Group 1 is the year. Groups 3 and 4 are month and day after a separator, and the
    // backreference \2 makes both separators the same, so yyyy-MM/dd does not match. Groups 5 and
    // 6 are month and day in the compact form, and groups 7 to 10 are the time.
    static const QRegularExpression pattern(QStringLiteral(
        "^\\s*(\\d{4})(?:([-/.])(\\d{1,2})\\2(\\d{1,2})|(\\d{2})(\\d{2}))"
        "(?:[ T](\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,3}))?)?)?\\s*$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return {};
    const int month = (m.captured(3).isEmpty() ? m.captured(5) : m.captured(3)).toInt();
    const int day = (m.captured(4).isEmpty() ? m.captured(6) : m.captured(4)).toInt();
    const QDate date(m.captured(1).toInt(), month, day);
    // Milliseconds are padded on the right, so ".5" becomes 500 ms, half a second. Missing time
    // parts read as 0.
    const QTime time(m.captured(7).toInt(), m.captured(8).toInt(), m.captured(9).toInt(),
                     m.captured(10).leftJustified(3, u'0').toInt());
    // A month of 13 or a day past the month's end gives an invalid date, and the result is a null
    // QDateTime.
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

// A datetime as the backends give it: the date alone at midnight, milliseconds without trailing zeros.
QString dateTimeText(const QDateTime &t)
{
    if (t.time() == QTime(0, 0))
        return t.toString(QStringLiteral("yyyy-MM-dd"));
    QString text = t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Example: 120 ms prints as "120" and loses its trailing zero to give ".12"; 5 ms gives
    // ".005".
    if (const int ms = t.time().msec())
        text += u'.' + QStringLiteral("%1").arg(ms, 3, 10, QChar(u'0')).remove(QRegularExpression(QStringLiteral("0+$")));
    return text;
}

// convert(type, value, style) as SQL Server gives it: sqlconvert(value, kind, length, scale, style) with
// the target's ast::ConvertTarget fields.
void sqlConvert(sqlite3_context *context, int, sqlite3_value **values)
{
    using K = ast::ConvertTarget::Kind;
    // Arguments are value, target kind, length, scale and a style number. A NULL value converts to
    // NULL for every target.
    sqlite3_value *value = values[0];
    const int type = sqlite3_value_type(value);
    if (type == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto kind = K(sqlite3_value_int(values[1]));
    const int length = sqlite3_value_int(values[2]), scale = sqlite3_value_int(values[3]);
    const ast::DateStyle *style = ast::dateStyle(sqlite3_value_int(values[4]));
    // Numbers are first rendered as text: integers plainly and floats through floatText. Text
    // targets and error messages use this text.
    const QString text = type == SQLITE_INTEGER ? QString::number(sqlite3_value_int64(value))
                         : type == SQLITE_FLOAT ? floatText(sqlite3_value_double(value))
                                                : valueText(value);
    auto fail = [&](const char *typeName) {
        const QByteArray message =
            QStringLiteral("convert: 无法将 '%1' 转换为 %2").arg(text, QLatin1StringView(typeName)).toUtf8();
        sqlite3_result_error(context, message.constData(), int(message.size()));
    };
    auto number = [&](bool &ok) {
        ok = type == SQLITE_INTEGER || type == SQLITE_FLOAT;
        return ok ? sqlite3_value_double(value) : text.trimmed().toDouble(&ok);
    };
    switch (kind) {
    case K::Text:
    case K::FixedText: {
        QString result = text;
        // A style is applied only to text that parses as a date. Any other input fails as
        // datetime.
        if (style) {
            const QDateTime t = type == SQLITE_TEXT ? parseDate(text) : QDateTime();
            if (!t.isValid())
                return fail("datetime");
            result = t.toString(QLatin1StringView(style->qtFormat));
        }
        // The result is cut to the target length, and nchar-style targets are then space-padded to
        // it.
        result = result.left(length);
        if (kind == K::FixedText)
            result = result.leftJustified(length);
        return resultText(context, result);
    }
    case K::Integer:
    case K::SmallInt:
    case K::BigInt: {
        // The accepted range is −limit−1 to limit, so smallint takes −32768 to 32767. A float is
        // truncated, so 3.9 gives 3. Text must be an optional sign and digits with surrounding
        // spaces, so '4.2' fails. A blob always fails.
        const qint64 limit = kind == K::SmallInt  ? 32767
                             : kind == K::Integer ? 2147483647
                                                  : std::numeric_limits<qint64>::max();
        const char *name = kind == K::SmallInt ? "smallint" : kind == K::Integer ? "int" : "bigint";
        bool ok = type != SQLITE_BLOB;
        qint64 result = 0;
        if (type == SQLITE_INTEGER) {
            result = sqlite3_value_int64(value);
        } else if (type == SQLITE_FLOAT) {
            const double d = std::trunc(sqlite3_value_double(value));
            ok = std::abs(d) <= double(limit);
            result = ok ? qint64(d) : 0;
        } else if (ok) {
            static const QRegularExpression integer(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
            ok = integer.match(text).hasMatch();
            result = ok ? text.trimmed().toLongLong(&ok) : 0;
        }
        if (!ok || result > limit || result < -limit - 1)
            return fail(name);
        sqlite3_result_int64(context, result);
        return;
    }
    case K::Float:
    case K::Money:
    case K::Decimal: {
        bool ok = false;
        double result = number(ok);
        if (!ok || !std::isfinite(result))
            return fail(kind == K::Float ? "float" : kind == K::Money ? "money" : "decimal");
        if (kind != K::Float) {
            // Money rounds to 4 places and decimal to its scale. Example: decimal with scale 2
            // takes 123.4567 to round(12345.67)/100 = 123.46.
            const double factor = std::pow(10.0, kind == K::Money ? 4 : scale);
            result = std::round(result * factor) / factor;
        }
        sqlite3_result_double(context, result);
        return;
    }
    case K::DateTime:
    case K::Date: {
        // Only text that parseDate accepts converts. Numbers and blobs fail.
        const QDateTime t = type == SQLITE_TEXT ? parseDate(text) : QDateTime();
        if (!t.isValid())
            return fail(kind == K::Date ? "date" : "datetime");
        return resultText(context, kind == K::Date ? t.toString(QStringLiteral("yyyy-MM-dd")) : dateTimeText(t));
    }
    }
}

// Letters folded as like folds them: ASCII only.
QList<uint> foldedCodePoints(sqlite3_value *value)
{
    // toUcs4 counts a character outside the BMP as one position. Only A–Z are lowered, so accented
    // letters keep their case.
    QList<uint> points = valueText(value).toUcs4();
    for (uint &c : points)
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
    return points;
}

// charindex(needle, haystack[, start]): the 1-based place of needle at or after start, 0 when absent.
void sqlCharIndex(sqlite3_context *context, int count, sqlite3_value **values)
{
    for (int i = 0; i < count; ++i) {
        if (sqlite3_value_type(values[i]) == SQLITE_NULL) {
            sqlite3_result_null(context);
            return;
        }
    }
    const QList<uint> needle = foldedCodePoints(values[0]), haystack = foldedCodePoints(values[1]);
    // Example: charindex('B', 'abcb', 3) starts the search at the third point, finds 'b' at the
    // fourth and returns 4. A start below 1 counts as 1, and a start past the end or an empty
    // needle gives 0.
    const qint64 start = count > 2 ? std::max<qint64>(sqlite3_value_int64(values[2]), 1) : 1;
    if (needle.isEmpty() || start > haystack.size()) {
        sqlite3_result_int(context, 0);
        return;
    }
    const auto found = std::search(haystack.begin() + (start - 1), haystack.end(), needle.begin(), needle.end());
    sqlite3_result_int64(context, found == haystack.end() ? 0 : qint64(found - haystack.begin()) + 1);
}

} // namespace

SqliteEngine::SqliteEngine(sqlite3 *db, bool owns) : db_(db), owns_(owns)
{
    // Every emitted name is double-quoted: a misspelt column must be an error, not a string.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // The functions are registered as deterministic. sqlcharindex takes any number of arguments
    // (-1) because its start argument is optional.
    sqlite3_create_function_v2(db_, "sqlplus", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, sqlPlus, nullptr,
                               nullptr, nullptr);
    sqlite3_create_function_v2(db_, "sqlconvert", 5, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, sqlConvert, nullptr,
                               nullptr, nullptr);
    sqlite3_create_function_v2(db_, "sqlcharindex", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, sqlCharIndex,
                               nullptr, nullptr, nullptr);
}

SqliteEngine::~SqliteEngine()
{
    // sqlite3_close_v2 lets Query objects still open finish, and the connection closes once they
    // are finalized.
    if (owns_)
        sqlite3_close_v2(db_);
}

qint64 SqliteEngine::execute(const QString &batch)
{
    // Every statement is parsed and checked before any runs, so a rights error changes nothing.
    // All statements then share one transaction, and a throw rolls all of them back.
    const std::vector<ast::Statement> statements = parseBatch(batch);
    for (const ast::Statement &statement : statements)
        checkRights(statement, rights_);
    announceWrites(statements);
    Executor executor(db_);
    Transaction transaction(db_, writesSharedTables(statements));
    qint64 changes = 0;
    for (const ast::Statement &statement : statements)
        changes += executor.run(statement);
    transaction.commit();
    return changes;
}

std::unique_ptr<Query> SqliteEngine::prepare(const QString &batch, bool stepFirstRow)
{
    const std::vector<ast::Statement> statements = parseBatch(batch);
    // The last statement must be a select without into. Statements before it are run only for
    // their effects.
    const auto *last = statements.empty() ? nullptr : std::get_if<SelectStatement>(&statements.back());
    if (!last || !last->query.into.isEmpty())
        throw SqlError(QStringLiteral("最后一条语句不是返回数据的查询"));
    for (const ast::Statement &statement : statements)
        checkRights(statement, rights_);
    announceWrites(statements);
    Executor executor(db_);
    // A single query runs with no explicit transaction, so its read ends when next() resets the
    // statement.
    if (statements.size() == 1) {
        auto query = executor.open(last->query);
        if (stepFirstRow)
            query->stepAhead();
        return query;
    }
    // The query is prepared (and its first row read) before the batch commits: a query that
    // fails undoes the statements before it.
    Transaction transaction(db_, writesSharedTables(statements));
    // Every statement but the last runs inside the transaction. If the query fails to prepare or
    // to read its first row, they are rolled back.
    for (size_t i = 0; i + 1 < statements.size(); ++i)
        executor.run(statements[i]);
    auto query = executor.open(last->query);
    if (stepFirstRow)
        query->stepAhead();
    transaction.commit();
    return query;
}

void SqliteEngine::setInterruption(std::function<bool()> shouldStop)
{
    shouldStop_ = std::move(shouldStop);
    // About every millisecond of work.
    sqlite3_progress_handler(
        db_, shouldStop_ ? 20000 : 0,
        [](void *engine) { return static_cast<SqliteEngine *>(engine)->shouldStop_() ? 1 : 0; }, this);
}

void Engine::announceWrites(const std::vector<ast::Statement> &statements) const
{
    // Anything other than a plain select counts as a write, and select into does too. The callback
    // runs before any transaction is begun.
    const bool writes = std::any_of(statements.begin(), statements.end(), [](const ast::Statement &s) {
        const auto *select = std::get_if<SelectStatement>(&s);
        return !select || !select->query.into.isEmpty();
    });
    if (writes && beforeWrite_)
        beforeWrite_();
}

void SqliteEngine::idle()
{
    // A passive checkpoint copies what the write-ahead log holds into the database without waiting
    // on readers or writers.
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

void SqliteEngine::setRights(const SessionRights &rights)
{
    rights_ = rights;
    // The accounts table is seen through a view of the same name in the connection's own schema,
    // which comes first in name lookup; the server's own reads name main."员工账号".
    const QString accounts = QStringLiteral("员工账号");
    // The view is dropped on every call, so a changed user or a switch to administrator never sees
    // the previous view.
    Statement(db_, "DROP VIEW IF EXISTS temp." + SqliteDialect::identifier(accounts)).run();
    if (rights.administrator)
        return;
    QStringList columns;
    for (const QStringList &c : textRows(db_, QStringLiteral("SELECT name FROM pragma_table_info(?1, 'main')"), {accounts})) {
        const QString column = SqliteDialect::identifier(c[0]);
        // In the view, the 密码 column shows its value only on the row whose 用户名称 equals this
        // session's user, and NULL on every other row. The user name goes in as a quoted string
        // literal.
        columns << (c[0] == QStringLiteral("密码")
                        ? QStringLiteral("CASE WHEN \"用户名称\" = %1 THEN %2 END AS %2")
                              .arg(SqliteDialect::stringLiteral(rights.user), column)
                        : column);
    }
    // When the table has no columns, meaning it is absent, no view is made.
    if (!columns.isEmpty())
        Statement(db_, QStringLiteral("CREATE TEMP VIEW %1 AS SELECT %2 FROM main.%1")
                           .arg(SqliteDialect::identifier(accounts), columns.join(u',')))
            .run();
}

std::vector<ChangeResult> SqliteEngine::applyChanges(const QString &table, const QCborArray &changes)
{
    checkChangeRights(table, rights_);
    if (beforeWrite_)
        beforeWrite_();
    // The identity and catalog spellings are read once, before any change runs.
    TableColumns columns = columnsOf(db_, table);
    if (columns.names.isEmpty())
        throw SqlError(QStringLiteral("表不存在: %1").arg(table));

    // Each change stands alone: SQLite undoes a failing statement only, so the others still commit.
    if (sqlite3_exec(db_, Dialect::isTemporary(table) ? "begin" : "begin immediate", nullptr, nullptr, nullptr)
        != SQLITE_OK)
        fail(db_);
    std::vector<ChangeResult> results;
    {
        // Each change's SqlError is recorded in its own result and the loop goes on. The writer's
        // scope ends before commit so that its statements are finalized first.
        ChangeWriter writer(db_, table, std::move(columns));
        for (const QCborValue &change : changes) {
            ChangeResult result;
            try {
                result.newId = writer.apply(change.toMap());
            } catch (const SqlError &e) {
                result.ok = false;
                result.error = e.message();
            }
            results.push_back(result);
        }
    }
    // A failed commit rolls back every change, and the per-change results are thrown away with it.
    if (sqlite3_exec(db_, "commit", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(db_));
        sqlite3_exec(db_, "rollback", nullptr, nullptr, nullptr);
        throw SqlError(message);
    }
    return results;
}

qint64 SqliteEngine::insertRows(const QString &table, const QStringList &columns, const QByteArray &rows)
{
    checkChangeRights(table, rights_);
    if (beforeWrite_)
        beforeWrite_();
    const TableColumns known = columnsOf(db_, table);
    if (known.names.isEmpty())
        throw SqlError(QStringLiteral("表不存在: %1").arg(table));
    QStringList names;
    // Client names are mapped to the catalog spelling, and an unknown name throws before anything
    // is written.
    for (const QString &column : columns) {
        const QString spelled = known.spelling(column);
        if (spelled.isEmpty())
            throw SqlError(QStringLiteral("表 %1 中没有字段 %2").arg(table, column));
        names << quoteIdentifier(spelled);
    }
    if (names.isEmpty())
        throw SqlError(QStringLiteral("没有要插入的字段"));
    // One insert is prepared for the whole stream and reset after each row.
    Statement insert(db_, QStringLiteral("insert into %1 (%2) values (%3)")
                              .arg(quoteIdentifier(table), names.join(u','),
                                   QStringList(names.size(), QStringLiteral("?")).join(u',')));
    Transaction transaction(db_, !table.startsWith(u'#'));
    wire::RowReader reader(rows);
    const auto damaged = [] { return SqlError(QStringLiteral("插入的数据已损坏")); };
    qint64 count = 0;
    quint64 width = 0;
    for (;;) {
        const wire::RowReader::Next next = reader.nextRow(width);
        if (next == wire::RowReader::Next::End)
            break;
        // A damaged stream or a row whose width differs from the column list throws. The
        // Transaction then rolls back every row already inserted.
        if (next == wire::RowReader::Next::Damaged || width != quint64(names.size()))
            throw damaged();
        // count is the 1-based number of the row being inserted, and it is used in the error
        // message.
        ++count;
        wire::RawValue value;
        for (int i = 1; i <= int(width); ++i) {
            if (!reader.value(value))
                throw damaged();
            sqlite3_stmt *stmt = insert.get();
            switch (value.type) {
            case wire::RawValue::Type::Null:
                sqlite3_bind_null(stmt, i);
                break;
            case wire::RawValue::Type::Integer:
            case wire::RawValue::Type::Boolean:
                sqlite3_bind_int64(stmt, i, value.integer);
                break;
            case wire::RawValue::Type::Real:
                sqlite3_bind_double(stmt, i, value.real);
                break;
            case wire::RawValue::Type::Text:
                sqlite3_bind_text(stmt, i, value.data, int(value.size), SQLITE_STATIC);
                break;
            case wire::RawValue::Type::Bytes:
                sqlite3_bind_blob(stmt, i, value.data, int(value.size), SQLITE_STATIC);
                break;
            }
        }
        const int rc = sqlite3_step(insert.get());
        sqlite3_reset(insert.get());
        if (rc != SQLITE_DONE)
            throw SqlError(QStringLiteral("第%1行数据插入失败: %2").arg(count).arg(QString::fromUtf8(sqlite3_errmsg(db_))));
    }
    transaction.commit();
    return count;
}

QStringList SqliteEngine::tables()
{
    QStringList names;
    // The escape makes "_" literal, so only names starting with "sqlite_" are left out. Names come
    // in catalog row order.
    for (const QStringList &row : textRows(db_, QStringLiteral("select name from sqlite_master where type = 'table' and "
                                                                "name not like 'sqlite\\_%' escape '\\' order by rowid"),
                                           {}))
        names << row[0];
    return names;
}

std::vector<QStringList> SqliteEngine::rows(const QString &sqliteText, const QStringList &parameters) const
{
    return textRows(db_, sqliteText, parameters);
}

std::vector<wire::Row> Engine::readAll(const QString &query)
{
    // Rows pass through the wire encoding and are decoded again, so callers get the values exactly
    // as a client would.
    const std::unique_ptr<ResultSet> rows = open(query);
    QByteArray cbor;
    wire::RowWriter writer(cbor);
    writer.beginRows();
    while (rows->next())
        rows->writeRow(writer);
    writer.endRows();
    std::vector<wire::Row> result;
    if (!wire::decodeRows(cbor, result))
        throw SqlError(QStringLiteral("无法读取查询结果"));
    return result;
}

// Reads only the first select's items, and a * expands to a number of columns unknown here.
// Example: with items a, *, convert(int, x) and 6 columns, a shapes column 0, the convert shapes
// column 5, and columns 1 to 4 keep default shapes.
std::vector<ColumnShape> columnShapes(const ast::Query &query, size_t columnCount)
{
    using ast::ConvertTarget;
    std::vector<ColumnShape> shapes(columnCount);
    const std::vector<ast::SelectItem> &items = query.selects.front().items;
    auto shapeOf = [](const ast::SelectItem &item) {
        ColumnShape shape;
        shape.unnamed = item.alias.isEmpty() && !std::holds_alternative<ast::ColumnRef>(item.expr->node);
        const auto *function = std::get_if<ast::Function>(&item.expr->node);
        if (!function || function->kind != ast::Function::Kind::Convert)
            return shape;
        switch (function->target.kind) {
        case ConvertTarget::Kind::Text:
        case ConvertTarget::Kind::FixedText:
            shape.converted = wire::Column{{}, wire::FieldType::String, function->target.length};
            break;
        case ConvertTarget::Kind::Integer:
        case ConvertTarget::Kind::SmallInt:
        case ConvertTarget::Kind::BigInt:
            shape.converted = wire::Column{{}, wire::FieldType::Integer, 0};
            break;
        case ConvertTarget::Kind::Float:
        case ConvertTarget::Kind::Money:
        case ConvertTarget::Kind::Decimal:
            shape.converted = wire::Column{{}, wire::FieldType::Float, 0};
            break;
        case ConvertTarget::Kind::DateTime:
        case ConvertTarget::Kind::Date:
            shape.converted = wire::Column{{}, wire::FieldType::DateTime, 0};
            break;
        }
        return shape;
    };
    auto isStar = [](const ast::SelectItem &item) { return std::holds_alternative<ast::Star>(item.expr->node); };
    // Items before the first * are counted from the start, items after the last one from the end.
    const auto firstStar = std::find_if(items.begin(), items.end(), isStar);
    for (auto it = items.begin(); it != firstStar && size_t(it - items.begin()) < columnCount; ++it)
        shapes[size_t(it - items.begin())] = shapeOf(*it);
    const auto lastStar = std::find_if(items.rbegin(), items.rend(), isStar);
    if (lastStar != items.rend())
        for (auto it = items.rbegin(); it != lastStar && size_t(it - items.rbegin()) < columnCount; ++it)
            shapes[columnCount - 1 - size_t(it - items.rbegin())] = shapeOf(*it);
    return shapes;
}

void applyColumnShapes(const std::vector<ColumnShape> &shapes, std::vector<wire::Column> &columns)
{
    // A convert target replaces both type and size. An unnamed column loses its name.
    for (size_t i = 0; i < shapes.size() && i < columns.size(); ++i) {
        if (shapes[i].converted) {
            columns[i].type = shapes[i].converted->type;
            columns[i].size = shapes[i].converted->size;
        }
        if (shapes[i].unnamed)
            columns[i].name.clear();
    }
}

bool batchReturnsRows(const QString &batch)
{
    // Text that fails to parse counts as returning no rows.
    try {
        const std::vector<ast::Statement> statements = parseBatch(batch);
        const auto *last = statements.empty() ? nullptr : std::get_if<SelectStatement>(&statements.back());
        return last && last->query.into.isEmpty();
    } catch (const SqlError &) {
        return false;
    }
}

QString firstFromTable(const QString &commandText)
{
    try {
        Lexer lexer(commandText);
        // Only the lexer runs. The first "from" word is taken, and the token after it must be a
        // name, or the result is empty. Lexer errors also give empty.
        for (Token t = lexer.next(); t.kind != Token::Kind::End; t = lexer.next()) {
            if (t.isWord(QLatin1StringView("from"))) {
                const Token table = lexer.next();
                return table.isName() ? table.value() : QString();
            }
        }
    } catch (const SqlError &) {
    }
    return {};
}

wire::Column columnFromDeclaredType(const QString &name, const QString &declaredType)
{
    const QString declared = declaredType.trimmed().toLower();
    const qsizetype open = declared.indexOf(u'(');
    const QString base = declared.left(open).trimmed();
    // The size is the first number inside the parentheses. Example: "NVARCHAR(50)" gives base
    // nvarchar and size 50.
    const int size = open < 0 ? 0 : declared.mid(open + 1).section(u',', 0, 0).section(u')', 0, 0).trimmed().toInt();

    static const QHash<QString, wire::FieldType> types{{"varchar", wire::FieldType::String},
                                                       {"nvarchar", wire::FieldType::String},
                                                       {"char", wire::FieldType::String},
                                                       {"nchar", wire::FieldType::String},
                                                       {"text", wire::FieldType::Memo},
                                                       {"ntext", wire::FieldType::Memo},
                                                       {"int", wire::FieldType::Integer},
                                                       {"integer", wire::FieldType::Integer},
                                                       {"smallint", wire::FieldType::Integer},
                                                       {"tinyint", wire::FieldType::Integer},
                                                       {"bigint", wire::FieldType::Integer},
                                                       {"float", wire::FieldType::Float},
                                                       {"real", wire::FieldType::Float},
                                                       {"double", wire::FieldType::Float},
                                                       {"money", wire::FieldType::Float},
                                                       {"numeric", wire::FieldType::Float},
                                                       {"decimal", wire::FieldType::Float},
                                                       {"bit", wire::FieldType::Boolean},
                                                       {"datetime", wire::FieldType::DateTime},
                                                       {"date", wire::FieldType::DateTime},
                                                       {"smalldatetime", wire::FieldType::DateTime}};
    // Any unlisted base becomes String, and an empty declaration does too. Only String keeps its
    // size, so "decimal(10,2)" becomes Float with size 0.
    const wire::FieldType type = types.value(base, wire::FieldType::String);
    return {name, type, type == wire::FieldType::String ? size : 0};
}

QString quoteIdentifier(const QString &name)
{
    // Quotes a name the same way every emitted name is quoted.
    return SqliteDialect::identifier(name);
}

} // namespace sql
