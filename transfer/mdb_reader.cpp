/*
 * Reads Access databases through libmdb behind the SourceReader interface. The constructor opens
 * the file, sets the text formats and lists the user tables from the catalog. select looks a table
 * up in the catalog, reads its columns and binds one buffer per column. Each readRow fetch then
 * fills those buffers and lengths, and they are turned into values by column type. A table
 * definition is freed before another is selected and when the reader is destroyed, and the reader
 * class can only be created through openMdb.
 */
#include "mdb_reader.h"

#include <QFile>
#include <QFileInfo>
#include <mdbtools.h>

namespace transfer {

namespace {

// A memo value longer than this is refused rather than cut: libmdb cuts silently at the bind size.
constexpr size_t MemoBindSize = 1024 * 1024;
// Enough for every other column: text holds at most 255 characters.
constexpr size_t FieldBindSize = 4096;

// Columns of these types get the large memo buffer and the over-length check in readRow.
bool isMemo(int type) { return type == MDB_MEMO || type == MDB_OLE || type == MDB_BINARY || type == MDB_COMPLEX; }

class MdbReader : public SourceReader {
public:
    explicit MdbReader(const QString &path) : SourceReader(path)
    {
        // Access 97 keeps text in the file's code page, which libmdb cannot tell; Chinese Access is 936.
        if (qEnvironmentVariableIsEmpty("MDB_JET3_CHARSET"))
            qputenv("MDB_JET3_CHARSET", "CP936");
        if (!QFileInfo(path).isFile())
            throw ReadError(QStringLiteral("找不到文件%1").arg(path));
        mdb_ = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
        if (!mdb_)
            throw ReadError(QStringLiteral("文件%1不是有效的ACCESS数据库，或已损坏。").arg(path));
        mdb_set_bind_size(mdb_, MemoBindSize);
        mdb_set_date_fmt(mdb_, "%Y-%m-%d %H:%M:%S");
        mdb_set_shortdate_fmt(mdb_, "%Y-%m-%d");
        mdb_set_boolean_fmt_numbers(mdb_);
        // A constructor that throws runs no destructor, so the handle is closed here by hand.
        if (!mdb_read_catalog(mdb_, MDB_TABLE)) {
            mdb_close(mdb_);
            throw ReadError(QStringLiteral("文件%1不是有效的ACCESS数据库，或已损坏。").arg(path));
        }
        // Only user tables are offered; other catalog objects and system tables are skipped.
        for (unsigned i = 0; i < mdb_->num_catalog; ++i) {
            auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(mdb_->catalog, i));
            if (entry->object_type == MDB_TABLE && mdb_is_user_table(entry))
                tables_ << QString::fromUtf8(entry->object_name);
        }
    }

    // The table definition is freed before the handle it was read from is closed.
    ~MdbReader() override
    {
        closeTable();
        mdb_close(mdb_);
    }

    QStringList tables() const override { return tables_; }

    void select(const QString &table) override
    {
        // The previous table is freed and the selection cleared first, so a failed select leaves
        // no table current and readRow then returns false.
        closeTable();
        selected_.clear();
        QByteArray name = table.toUtf8();
        MdbCatalogEntry *entry = nullptr;
        // A table is found by exact UTF-8 name among the catalog's tables; the first match is
        // used.
        for (unsigned i = 0; i < mdb_->num_catalog && !entry; ++i) {
            auto *e = static_cast<MdbCatalogEntry *>(g_ptr_array_index(mdb_->catalog, i));
            if (e->object_type == MDB_TABLE && name == e->object_name)
                entry = e;
        }
        if (!entry)
            throw ReadError(QStringLiteral("文件%1中没有数据表%2").arg(path(), table));
        table_ = mdb_read_table(entry);
        if (!table_ || !mdb_read_columns(table_) || !table_->columns)
            fail();
        const unsigned count = table_->num_cols;
        // The vectors are sized before any column is bound, and not resized until the next select,
        // because the bound addresses must stay valid while rows are fetched.
        buffers_.resize(count);
        lengths_.assign(count, 0);
        types_.resize(count);
        columns_.clear();
        for (unsigned i = 0; i < count; ++i) {
            auto *col = static_cast<MdbColumn *>(g_ptr_array_index(table_->columns, i));
            columns_ << QString::fromUtf8(col->name);
            types_[i] = col->col_type;
            buffers_[i].assign(isMemo(col->col_type) ? MemoBindSize : FieldBindSize, '\0');
            // libmdb numbers bound columns from 1.
            mdb_bind_column(table_, int(i) + 1, buffers_[i].data(), &lengths_[i]);
        }
        // Reading restarts at the first row; read_ counts fetched rows so rowPlace can name the
        // record in messages.
        mdb_rewind_table(table_);
        selected_ = table;
        read_ = 0;
    }

    QStringList columns() const override { return columns_; }
    // Zero while no table is current.
    qint64 rowCount() override { return table_ ? qint64(table_->num_rows) : 0; }

    bool readRow(SourceRows &rows) override
    {
        // False when nothing is selected or the last row has been fetched.
        if (!table_ || !mdb_fetch_row(table_))
            return false;
        ++read_;
        // The row starts with no cells; setValue widens it and setWidth below fixes it at the
        // column count.
        rows.beginRow();
        for (int i = 0; i < columns_.size(); ++i) {
            const int length = lengths_[size_t(i)];
            const char *text = buffers_[size_t(i)].data();
            // A memo that fills its buffer may have been cut, so it is refused: with MemoBindSize
            // 1048576, any length of 1048575 or more throws, naming the record and the column.
            if (isMemo(types_[size_t(i)]) && size_t(length) + 1 >= MemoBindSize)
                throw ReadError(QStringLiteral("文件%1中数据表%2的%3[%4]的内容超过%5字节，不能导入。")
                                    .arg(path(), selected_, rowPlace(read_), columns_[i])
                                    .arg(MemoBindSize - 1));
            // A zero length counts as empty, so empty text, numbers and dates become null cells.
            rows.setValue(i, value(types_[size_t(i)], QString::fromUtf8(text, length), length == 0));
        }
        rows.setWidth(int(columns_.size()));
        return true;
    }

    QString rowPlace(qint64 dataRow) const override { return QStringLiteral("第%1条记录").arg(dataRow); }

private:
    // Booleans arrive as 1 or 0 because of mdb_set_boolean_fmt_numbers, so an empty one gives
    // false. A number that does not parse as a double stays text. A datetime ending in " 00:00:00"
    // loses those 9 characters and keeps only the "yyyy-mm-dd" short form.
    static QVariant value(int type, const QString &text, bool empty)
    {
        switch (type) {
        case MDB_BOOL:
            return text == QLatin1String("1");
        case MDB_BYTE:
        case MDB_INT:
        case MDB_LONGINT:
        case MDB_MONEY:
        case MDB_FLOAT:
        case MDB_DOUBLE:
        case MDB_NUMERIC: {
            if (empty)
                return {};
            bool ok = false;
            const double d = text.toDouble(&ok);
            return ok ? QVariant(d) : QVariant(text);
        }
        case MDB_DATETIME: {
            if (empty)
                return {};
            return text.endsWith(QLatin1String(" 00:00:00")) ? text.left(text.size() - 9) : text;
        }
        default:
            return empty ? QVariant() : QVariant(text);
        }
    }

    // Frees any half-read table before throwing, so the reader is left with no table current.
    [[noreturn]] void fail()
    {
        closeTable();
        throw ReadError(QStringLiteral("文件%1不是有效的ACCESS数据库，或已损坏。").arg(path()));
    }

    void closeTable()
    {
        if (table_)
            mdb_free_tabledef(table_);
        table_ = nullptr;
    }

    MdbHandle *mdb_ = nullptr;
    MdbTableDef *table_ = nullptr;
    QStringList tables_;
    QStringList columns_;
    std::vector<std::vector<char>> buffers_;
    std::vector<int> lengths_;
    std::vector<int> types_;
    qint64 read_ = 0;
};

} // namespace

// A ReadError thrown by the constructor passes straight to the caller.
std::unique_ptr<SourceReader> openMdb(const QString &path) { return std::make_unique<MdbReader>(path); }

} // namespace transfer
