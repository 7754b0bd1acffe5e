/*
 * Writes a single-sheet workbook through libxlsxwriter into a hidden temporary file beside the
 * target, then renames that file over the target. The constructor picks the temporary name and
 * opens the workbook. writeRow appends text cells and keeps the first row's values as column names
 * for error messages. finish closes the workbook, which is what writes the file, and commit
 * finishes and then renames. discard, run by the destructor, closes any open workbook and deletes
 * the temporary file unless commit has already placed it.
 */
#include "xlsx_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cstdio>
#include <xlsxwriter.h>

namespace transfer {

namespace {

QString failure(const QString &target)
{
    return QStringLiteral("不能正确操作Excel文件。可能是该文件已被其他程序打开,或系统错误。") + QStringLiteral("\n") +
           target;
}

} // namespace

XlsxWriter::XlsxWriter(QString target, bool constantMemory) : target_(std::move(target))
{
    const QFileInfo info(target_);
    // Random hex suffixes are drawn until one names no existing file, e.g. target /d/out.xlsx
    // gives a name such as /d/.out.xlsx.3fa9c1.tmp.
    do {
        temporary_ = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".") +
                     QString::number(QRandomGenerator::global()->generate(), 16) + QStringLiteral(".tmp");
    } while (QFileInfo::exists(temporary_));
    lxw_workbook_options options{};
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    workbook_ = workbook_new_opt(QFile::encodeName(temporary_).constData(), &options);
    if (workbook_)
        sheet_ = workbook_add_worksheet(workbook_, nullptr);
    // sheet_ stays null when workbook_new_opt fails, so this one test covers both failures;
    // discard then closes whatever was opened and removes the temporary file.
    if (!sheet_) {
        discard();
        throw WriteError(failure(target_));
    }
}

XlsxWriter::~XlsxWriter() { discard(); }

void XlsxWriter::discard()
{
    // Closing is the only way to free a workbook; what it writes is removed at once.
    if (workbook_)
        workbook_close(workbook_);
    workbook_ = nullptr;
    sheet_ = nullptr;
    if (!placed_)
        QFile::remove(temporary_);
}

void XlsxWriter::writeRow(const QStringList &cells)
{
    std::vector<QByteArray> utf8;
    utf8.reserve(size_t(cells.size()));
    for (const QString &cell : cells)
        utf8.push_back(cell.toUtf8());
    writeRow(std::vector<QByteArrayView>(utf8.begin(), utf8.end()));
}

void XlsxWriter::writeRow(std::span<const QByteArrayView> cells)
{
    if (!workbook_ || finished_)
        throw WriteError(failure(target_));
    // rows_ counts the header too, so with MaxRows 1048576 the message reports 1048575 records.
    if (rows_ >= MaxRows)
        throw WriteError(QStringLiteral("记录数超过Excel工作表的上限%1条，请限制单个文件记录数！").arg(MaxRows - 1));
    // The header names are kept only to name the column in the oversized-cell message below.
    if (rows_ == 0) {
        header_.clear();
        for (const QByteArrayView cell : cells)
            header_ << QString::fromUtf8(cell);
    }
    for (size_t c = 0; c < cells.size(); ++c) {
        QByteArrayView text = cells[c];
        if (text.isEmpty())
            continue;
        QByteArray valid;
        if (!text.isValidUtf8()) {
            // Decoding through QString replaces invalid sequences, so libxlsxwriter always
            // receives valid UTF-8.
            valid = QString::fromUtf8(text).toUtf8();
            text = valid;
        }
        // No text has more UTF-16 units than UTF-8 bytes: only a long one need be counted.
        const qsizetype characters = text.size() > MaxCellText ? QString::fromUtf8(text).size() : 0;
        if (characters > MaxCellText)
            throw WriteError(QStringLiteral("%1第%2行[%3]的内容有%4个字符，超过Excel单元格的上限%5个字符，"
                                            "没有导出。")
                                 .arg(QFileInfo(target_).fileName())
                                 .arg(rows_ + 1)
                                 .arg(header_.value(qsizetype(c)))
                                 .arg(characters)
                                 .arg(MaxCellText));
        // The view need not be NUL-terminated, so it is copied into a std::string; reusing the
        // member keeps its buffer from cell to cell.
        cell_.assign(text.data(), size_t(text.size()));
        const lxw_error rc = worksheet_write_string(sheet_, lxw_row_t(rows_), lxw_col_t(c), cell_.c_str(), nullptr);
        if (rc != LXW_NO_ERROR)
            throw WriteError(failure(target_));
    }
    ++rows_;
}

void XlsxWriter::finish()
{
    if (finished_)
        return;
    if (!workbook_)
        throw WriteError(failure(target_));
    // The pointers are cleared whatever the result, so discard never closes the same workbook a
    // second time.
    const lxw_error rc = workbook_close(workbook_);
    workbook_ = nullptr;
    sheet_ = nullptr;
    if (rc != LXW_NO_ERROR) {
        QFile::remove(temporary_);
        throw WriteError(failure(target_));
    }
    finished_ = true;
}

void XlsxWriter::commit()
{
    finish();
    if (std::rename(QFile::encodeName(temporary_).constData(), QFile::encodeName(target_).constData()) != 0) {
        QFile::remove(temporary_);
        throw WriteError(failure(target_));
    }
    // placed_ is set only after a successful rename, so the destructor's discard leaves the placed
    // file alone.
    placed_ = true;
}

} // namespace transfer
