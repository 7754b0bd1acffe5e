#include "account_set_copy.h"

#include "server/sql/dialect.h"
#include "server/sql/sql_error.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <charconv>
#include <cstring>
#include <memory>
#include <utility>
#include <sqlite3.h>

namespace server {

namespace {

struct StatementFree {
    // Lets Statement finalize its statement on leaving scope, also when step() throws.
    void operator()(sqlite3_stmt *stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFree>;

Statement prepare(sqlite3 *db, const QString &text)
{
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = text.toUtf8();
    // The byte length is passed, so no terminator is needed; with pzTail null, only the first
    // statement in the text is compiled.
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt, nullptr) != SQLITE_OK)
        throw sql::SqlError(QString::fromUtf8(sqlite3_errmsg(db)));
    return Statement(stmt);
}

bool step(sqlite3 *db, sqlite3_stmt *stmt)
{
    const int rc = sqlite3_step(stmt);
    // Any other code, such as SQLITE_BUSY after the timeout, becomes SqlError with the
    // connection's message.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw sql::SqlError(QString::fromUtf8(sqlite3_errmsg(db)));
    // True while a row is ready, false once the statement is done.
    return rc == SQLITE_ROW;
}

QString textOf(sqlite3_stmt *stmt, int column)
{
    // Bytes are read after the text, the order SQLite needs for the count to be of the UTF-8 form;
    // a NULL column gives an empty string.
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                             sqlite3_column_bytes(stmt, column));
}

// A column as the client declared it: the SQLite file keeps the declared type as written ("varchar(60)").
sql::ast::ColumnDef columnOf(const QString &name, const QString &declaredType)
{
    // Example: "varchar(60)" gives name "varchar" and args {60}, and "decimal(18, 2)" gives
    // {18,2}. "double precision" keeps that name with no args, while a type the pattern cannot
    // read, such as one with digits in its name, is kept whole as the name.
    static const QRegularExpression shape(QStringLiteral(R"(^\s*([A-Za-z ]*?)\s*(?:\(([0-9 ,]*)\))?\s*$)"));
    sql::ast::ColumnDef column;
    column.name = name;
    const QRegularExpressionMatch m = shape.match(declaredType);
    column.typeName = m.hasMatch() ? m.captured(1) : declaredType;
    if (m.hasMatch())
        for (const QString &arg : m.captured(2).split(u',', Qt::SkipEmptyParts))
            column.typeArgs << arg.trimmed().toInt();
    return column;
}

// COPY text written straight into a buffer: room is made once for each field, then its bytes are copied in
// (appending to a QByteArray piece by piece costs more than reading the rows).
class CopyText {
public:
    // The buffer starts at full capacity; used_, not bytes_.size(), counts the bytes written.
    explicit CopyText(qsizetype capacity) : capacity_(capacity) { bytes_.resize(capacity); }

    qsizetype size() const { return used_; }

    void append(const char *data, qsizetype size)
    {
        // room() grows the buffer first, so the copy stays inside it.
        std::memcpy(room(size), data, size_t(size));
        used_ += size;
    }

    void append(char c)
    {
        *room(1) = c;
        ++used_;
    }

    void appendNumber(qint64 value)
    {
        // 24 bytes hold any qint64 in decimal, which is at most 20 characters with its sign.
        char *const at = room(24);
        used_ += std::to_chars(at, at + 24, value).ptr - at;
    }

    // Every byte as it is but the backslash and the three characters that end fields and rows.
    void appendEscaped(const char *data, qsizetype size)
    {
        if (size == 0) // an empty value may come without bytes to point at
            return;
        // In the worst case every byte is escaped and doubles, so reserving 2*size up front lets
        // the loop write without further checks.
        char *out = room(2 * size);
        const char *const start = out;
        const char *const end = data + size;
        const char *run = data;
        // Plain bytes are copied in runs between special characters. Example: "a\tb" writes "a",
        // then backslash and 't', and "b" after the loop.
        for (const char *p = data; p != end; ++p) {
            char escaped;
            switch (*p) {
            case '\\': escaped = '\\'; break;
            case '\n': escaped = 'n'; break;
            case '\r': escaped = 'r'; break;
            case '\t': escaped = 't'; break;
            default: continue;
            }
            std::memcpy(out, run, size_t(p - run));
            out += p - run;
            *out++ = '\\';
            *out++ = escaped;
            run = p + 1;
        }
        std::memcpy(out, run, size_t(end - run));
        // Counts the bytes written before the tail plus the tail; reserved room not used stays
        // beyond used_.
        used_ += out + (end - run) - start;
    }

    // The text so far, the buffer starting again empty.
    QByteArray take()
    {
        // Trimming to used_ makes the result exactly the text, and a new buffer of the starting
        // capacity takes its place.
        bytes_.resize(used_);
        used_ = 0;
        return std::exchange(bytes_, QByteArray(capacity_, Qt::Uninitialized));
    }

private:
    char *room(qsizetype bytes)
    {
        // The buffer grows at least twofold. Example: 8 of 10 bytes used and 4 more needed gives
        // size 20.
        if (used_ + bytes > bytes_.size())
            bytes_.resize(qMax(2 * bytes_.size(), used_ + bytes));
        return bytes_.data() + used_;
    }

    qsizetype capacity_;
    QByteArray bytes_;
    qsizetype used_ = 0;
};

} // namespace

SqliteSource::SqliteSource(const QString &path)
{
    // Checked first, so a missing file gets its own message naming the path.
    if (!QFile::exists(path))
        throw sql::SqlError(QStringLiteral("找不到账套数据库: %1").arg(path));
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 leaves db_ null only when it cannot allocate the handle; otherwise the
        // handle holds the error and must still be closed.
        const QString message = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("out of memory");
        sqlite3_close(db_);
        throw sql::SqlError(QStringLiteral("无法打开账套数据库 %1: %2").arg(path, message));
    }
    // A read waits up to 15 seconds for a lock held by a writer before failing as busy.
    sqlite3_busy_timeout(db_, 15000);
    // One read transaction, so the tables, counts and rows all come from the same moment.
    sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
}

SqliteSource::~SqliteSource()
{
    sqlite3_close_v2(db_);
}

std::vector<SqliteSource::Table> SqliteSource::tables() const
{
    std::vector<Table> result;
    // The underscore is escaped so LIKE takes it literally, and only names beginning "sqlite_" are
    // skipped.
    const Statement list = prepare(db_, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table' "
                                                       "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid"));
    const bool hasSequences = [&] {
        // sqlite_sequence exists only once a table has used AUTOINCREMENT, so the identity query
        // below names it only when this finds it.
        const Statement s = prepare(db_, QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'sqlite_sequence'"));
        return step(db_, s.get());
    }();
    while (step(db_, list.get())) {
        Table table;
        table.definition.table = textOf(list.get(), 0);
        // Identity is inferred from the word appearing anywhere in the table's CREATE text.
        const bool autoincrement = textOf(list.get(), 1).contains(QLatin1StringView("AUTOINCREMENT"), Qt::CaseInsensitive);
        const QString quoted = sql::Dialect::identifier(table.definition.table);

        const Statement info = prepare(db_, "PRAGMA table_info(" + quoted + ")");
        int keyColumns = 0;
        while (step(db_, info.get())) {
            // table_info columns: 1 is the name, 2 the declared type, 3 notnull, and 5 the
            // position in the primary key (0 when not in it).
            sql::ast::ColumnDef column = columnOf(textOf(info.get(), 1), textOf(info.get(), 2));
            if (sqlite3_column_int(info.get(), 3))
                column.nullable = false;
            if (sqlite3_column_int(info.get(), 5)) {
                ++keyColumns;
                column.primaryKey = true;
                if (autoincrement) {
                    column.identity = true;
                    table.identity = column.name;
                }
            }
            table.definition.columns.push_back(column);
        }
        // Example: a key on (a, b) counts 2 and clears both flags.
        if (keyColumns > 1) // a key of several columns is no column's own
            for (sql::ast::ColumnDef &column : table.definition.columns)
                column.primaryKey = false;

        // lastIdentity is the larger of the column's highest value and the sequence SQLite
        // recorded, each 0 when absent. Example: rows up to 40 with 45 in sqlite_sequence give 45.
        if (!table.identity.isEmpty()) {
            const Statement last = prepare(
                db_, QStringLiteral("SELECT max(coalesce((SELECT max(%1) FROM %2), 0), %3)")
                         .arg(sql::Dialect::identifier(table.identity), quoted,
                              hasSequences ? "coalesce((SELECT seq FROM sqlite_sequence WHERE name = "
                                                 + sql::Dialect::stringLiteral(table.definition.table) + "), 0)"
                                           : QStringLiteral("0")));
            // The query always yields one row, so step's result is not needed.
            step(db_, last.get());
            table.lastIdentity = sqlite3_column_int64(last.get(), 0);
        }

        // The indexes the client made; those SQLite makes for keys have no text.
        const Statement indexes =
            prepare(db_, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                                        "AND tbl_name = %1 ORDER BY rowid")
                             .arg(sql::Dialect::stringLiteral(table.definition.table)));
        // A name beginning with what indexName() gives for this table and an empty name loses that
        // part; any other name is kept whole.
        const QString prefix = sql::Dialect::indexName(table.definition.table, QString());
        while (step(db_, indexes.get())) {
            sql::ast::CreateIndex index;
            index.table = table.definition.table;
            const QString name = textOf(indexes.get(), 0);
            index.name = name.startsWith(prefix) ? name.mid(prefix.size()) : name;
            // index_info column 2 is the indexed column's name, listed in index order.
            const Statement columns = prepare(db_, "PRAGMA index_info(" + sql::Dialect::identifier(name) + ")");
            while (step(db_, columns.get()))
                index.columns << textOf(columns.get(), 2);
            table.indexes.push_back(index);
        }
        result.push_back(std::move(table));
    }
    return result;
}

qint64 SqliteSource::rowCount(const QString &table) const
{
    // Runs inside the constructor's transaction, so the count agrees with the rows copyText()
    // reads.
    const Statement count = prepare(db_, "SELECT count(*) FROM " + sql::Dialect::identifier(table));
    step(db_, count.get());
    return sqlite3_column_int64(count.get(), 0);
}

void SqliteSource::copyText(const Table &table, const std::function<void(QByteArray)> &sink) const
{
    QStringList columns;
    for (const sql::ast::ColumnDef &column : table.definition.columns)
        columns << sql::Dialect::identifier(column.name);
    const Statement rows = prepare(db_, "SELECT " + columns.join(u',') + " FROM "
                                            + sql::Dialect::identifier(table.definition.table) + " ORDER BY rowid");
    const int count = int(columns.size());
    constexpr qsizetype piece = 256 * 1024;
    // The 4096 bytes beyond a piece hold the row that crosses the threshold, so most pieces need
    // no growth.
    CopyText text(piece + 4096);
    sqlite3_stmt *const s = rows.get();
    while (step(db_, s)) {
        for (int i = 0; i < count; ++i) {
            // A tab goes between fields, none before the first.
            if (i)
                text.append('\t');
            switch (sqlite3_column_type(s, i)) {
            case SQLITE_NULL:
                // NULL becomes \N, which escaped text never produces because any backslash in a
                // value is doubled.
                text.append("\\N", 2);
                break;
            case SQLITE_INTEGER:
                text.appendNumber(sqlite3_column_int64(s, i));
                break;
            case SQLITE_FLOAT: {
                // The shortest text that reads back as the same double.
                const QByteArray number = QByteArray::number(sqlite3_column_double(s, i), 'g', QLocale::FloatingPointShortest);
                text.append(number.constData(), number.size());
                break;
            }
            default: {
                // Text and blobs both land here, and their bytes are written escaped as they are.
                const char *value = reinterpret_cast<const char *>(sqlite3_column_text(s, i));
                text.appendEscaped(value, sqlite3_column_bytes(s, i));
            }
            }
        }
        text.append('\n');
        // A piece is cut only after a whole row, so each sink call gets complete lines, over 256
        // KiB by at most one row.
        if (text.size() >= piece)
            sink(text.take());
    }
    // The last, shorter piece; a table with no rows sends nothing.
    if (text.size() > 0)
        sink(text.take());
}

} // namespace server
