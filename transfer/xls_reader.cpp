/*
 * Reads the sheets of an Excel 97-2003 workbook through FreeXL for the import. The constructor
 * opens the file, refuses an encrypted workbook and collects the sheet names. select() makes one
 * sheet active and takes its first row as the column names. readRow() then hands out the following
 * rows one at a time, with cell() turning each cell into a number, a text or an empty value. The
 * FreeXL handle is shared by all these calls and is closed when the reader is destroyed.
 */
#include "xls_reader.h"

#include <QFile>
#include <QFileInfo>
#include <freexl.h>

namespace transfer {

namespace {

class XlsReader : public SourceReader {
public:
    explicit XlsReader(const QString &path) : SourceReader(path)
    {
        if (!QFileInfo(path).isFile())
            throw ReadError(QStringLiteral("找不到文件%1").arg(path));
        if (freexl_open(QFile::encodeName(path).constData(), &handle_.h) != FREEXL_OK)
            throw ReadError(QStringLiteral("文件%1不是有效的Excel工作簿，或已损坏。").arg(path));
        unsigned int info = 0;
        if (freexl_get_info(handle_.h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
            throw ReadError(QStringLiteral("工作簿%1设有密码（已加密），不能导入。").arg(path));
        unsigned int sheets = 0;
        if (freexl_get_info(handle_.h, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK)
            throw ReadError(QStringLiteral("文件%1不是有效的Excel工作簿，或已损坏。").arg(path));
        for (unsigned i = 0; i < sheets; ++i) {
            const char *name = nullptr;
            if (freexl_get_worksheet_name(handle_.h, static_cast<unsigned short>(i), &name) == FREEXL_OK && name)
                tables_ << QString::fromUtf8(name);
        }
    }

    QStringList tables() const override { return tables_; }

    void select(const QString &table) override
    {
        // Cleared first, so a failed select leaves readRow() returning false instead of reading
        // the sheet chosen before.
        selected_.clear();
        const int index = int(tables_.indexOf(table));
        if (index < 0)
            throw ReadError(QStringLiteral("工作簿%1中没有工作表%2").arg(path(), table));
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_select_active_worksheet(handle_.h, static_cast<unsigned short>(index)) != FREEXL_OK ||
            freexl_worksheet_dimensions(handle_.h, &rows, &columns) != FREEXL_OK)
            throw ReadError(QStringLiteral("工作簿%1的工作表%2不能读取，文件可能已损坏。").arg(path(), table));
        rows_ = rows;
        columns_.clear();
        for (unsigned short c = 0; c < columns; ++c) {
            // Row 0 names the columns. A blank heading, or a sheet with no rows, gives that column
            // an unnamed name by its 1-based position.
            const QString name = rows > 0 ? valueText(cell(0, c)).trimmed() : QString();
            columns_ << (name.isEmpty() ? unnamedColumn(c + 1) : name);
        }
        selected_ = table;
        nextRow_ = 1;
    }

    QStringList columns() const override { return columns_; }
    // rows_ counts the header row too, so a sheet of 5 rows has 4 data rows; an empty sheet has 0.
    qint64 rowCount() override { return rows_ > 0 ? qint64(rows_) - 1 : 0; }

    bool readRow(SourceRows &rows) override
    {
        if (selected_.isEmpty() || nextRow_ >= rows_)
            return false;
        rows.beginRow();
        for (int c = 0; c < columns_.size(); ++c)
            rows.setValue(c, cell(nextRow_, static_cast<unsigned short>(c)));
        rows.setWidth(int(columns_.size()));
        ++nextRow_;
        return true;
    }

    // Adds one for the header row: dataRow 3 is reported as 第4行.
    QString rowPlace(qint64 dataRow) const override { return QStringLiteral("第%1行").arg(dataRow + 1); }

private:
    QVariant cell(unsigned row, unsigned short column) const
    {
        FreeXL_CellValue v;
        if (freexl_get_cell_value(handle_.h, row, column, &v) != FREEXL_OK)
            throw ReadError(QStringLiteral("工作簿%1的工作表%2第%3行不能读取，文件可能已损坏。")
                                .arg(path(), selected_)
                                .arg(row + 1));
        switch (v.type) {
        case FREEXL_CELL_INT:
            // Integers come back as doubles, so every numeric cell has the same type.
            return double(v.value.int_value);
        case FREEXL_CELL_DOUBLE:
            return v.value.double_value;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_TIME:
            return QString::fromUtf8(v.value.text_value);
        case FREEXL_CELL_DATETIME: {
            const QString text = QString::fromUtf8(v.value.text_value);
            // A date-time at midnight loses its nine-character " 00:00:00" suffix and reads as a
            // plain date.
            return text.endsWith(QLatin1String(" 00:00:00")) ? text.left(text.size() - 9) : text;
        }
        default:
            return {};
        }
    }

    // Closed also when opening fails half-way.
    struct Handle {
        // Null until freexl_open succeeds; the destructor closes it whatever point the constructor
        // reached.
        const void *h = nullptr;
        ~Handle() { freexl_close(h); }
    } handle_;
    QStringList tables_;
    QStringList columns_;
    unsigned rows_ = 0;
    // The 0-based worksheet row that the next readRow() reads; it starts at 1 because row 0 is the
    // header.
    unsigned nextRow_ = 1;
};

} // namespace

std::unique_ptr<SourceReader> openXls(const QString &path) { return std::make_unique<XlsReader>(path); }

} // namespace transfer
