#include "xlsx_reader.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QXmlStreamReader>
#include <cmath>
#include <zip.h>

namespace transfer {

namespace {

// Small parts (workbook, relations, styles) are read whole, up to this many bytes.
constexpr qint64 SmallPartLimit = 64 * 1024 * 1024;

QString damaged(const QString &path)
{
    return QStringLiteral("文件%1不是有效的xlsx工作簿，或已损坏。").arg(path);
}

// One zip entry as a sequential device, read as it inflates: nothing is sized from the entry's
// declared length.
class ZipEntry : public QIODevice {
public:
    ZipEntry(zip_t *archive, const QString &name) : file_(zip_fopen(archive, name.toUtf8().constData(), 0))
    {
        if (file_)
            open(QIODevice::ReadOnly);
    }
    ~ZipEntry() override
    {
        if (file_)
            zip_fclose(file_);
    }
    bool exists() const { return file_ != nullptr; }
    bool failed() const { return failed_; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const zip_int64_t n = zip_fread(file_, data, zip_uint64_t(maxSize));
        if (n < 0)
            failed_ = true;
        return n < 0 ? -1 : n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    zip_file_t *file_;
    bool failed_ = false;
};

QByteArray readSmallPart(zip_t *archive, const QString &name, const QString &path, bool required)
{
    ZipEntry entry(archive, name);
    if (!entry.exists()) {
        if (required)
            throw ReadError(damaged(path));
        return {};
    }
    QByteArray bytes;
    char chunk[65536];
    for (;;) {
        const qint64 n = entry.read(chunk, sizeof chunk);
        if (n < 0)
            throw ReadError(damaged(path));
        if (n == 0)
            break;
        bytes.append(chunk, n);
        if (bytes.size() > SmallPartLimit)
            throw ReadError(damaged(path));
    }
    return bytes;
}

// Text of an element made of runs (<t>, <r><t>), phonetic hints (<rPh>) left out.
QString runText(QXmlStreamReader &xml)
{
    QString text;
    int depth = 1;
    int phonetic = 0;
    while (depth > 0 && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (xml.name() == QLatin1String("rPh"))
                phonetic = depth;
            else if (xml.name() == QLatin1String("t") && phonetic == 0) {
                text += xml.readElementText();
                --depth;
            }
            break;
        case QXmlStreamReader::EndElement:
            if (depth == phonetic)
                phonetic = 0;
            --depth;
            break;
        default:
            break;
        }
    }
    return text;
}

bool isDateFormatCode(const QString &code)
{
    bool quoted = false;
    int bracket = 0;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == u'\\' || c == u'_' || c == u'*')
            ++i;
        else if (c == u'[')
            ++bracket;
        else if (c == u']')
            bracket = std::max(0, bracket - 1);
        else if (bracket == 0 && QStringLiteral("ymdhsYMDHS").contains(c))
            return true;
    }
    return false;
}

bool isDateFormatId(int id) { return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58); }

QString dateText(double serial, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466)
        return QString::number(serial);
    const qint64 seconds = std::llround(serial * 86400.0);
    qint64 days = seconds / 86400;
    const qint64 rest = seconds % 86400;
    // Serial 60 is the 29 February 1900 that never was; later serials count it.
    QDate base(1899, 12, 31);
    if (date1904)
        base = QDate(1904, 1, 1);
    else if (days >= 60)
        --days;
    const QDate date = base.addDays(days);
    QString text = date.toString(QStringLiteral("yyyy-MM-dd"));
    if (rest != 0)
        text += QTime(0, 0).addSecs(int(rest)).toString(QStringLiteral(" hh:mm:ss"));
    return text;
}

class XlsxReader : public SourceReader {
public:
    explicit XlsxReader(const QString &path) : SourceReader(path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw ReadError(QFileInfo::exists(path) ? QStringLiteral("文件%1不能打开。").arg(path)
                                                    : QStringLiteral("找不到文件%1").arg(path));
        // An encrypted workbook is a compound document holding an "EncryptionInfo" stream, not a zip
        // archive; so is an Excel 97-2003 workbook given the wrong extension.
        if (file.read(4) == QByteArray("\xD0\xCF\x11\xE0", 4)) {
            const QByteArray head = file.read(16 * 1024 * 1024);
            const QString name = QStringLiteral("EncryptionInfo");
            const QByteArray utf16(reinterpret_cast<const char *>(name.utf16()), name.size() * 2);
            if (head.contains(utf16))
                throw ReadError(QStringLiteral("工作簿%1设有密码（已加密），不能导入。").arg(path));
            throw ReadError(QStringLiteral("文件%1是Excel 97-2003工作簿，请按.xls文件导入。").arg(path));
        }
        file.close();
        int error = 0;
        archive_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
        if (!archive_)
            throw ReadError(damaged(path));
        try {
            readWorkbook();
            readSharedStrings();
            readStyles();
        } catch (...) {
            zip_discard(archive_);
            throw;
        }
    }

    ~XlsxReader() override
    {
        closeSheet();
        zip_discard(archive_);
    }

    QStringList tables() const override { return sheetNames_; }

    void select(const QString &table) override
    {
        selected_.clear();
        const int index = int(sheetNames_.indexOf(table));
        if (index < 0)
            throw ReadError(QStringLiteral("工作簿%1中没有工作表%2").arg(path(), table));
        openSheet(sheetParts_[index]);
        // The first row names the columns.
        dimension_ = {};
        QVariantList header;
        qint64 headerRow = 0;
        firstColumn_ = 1;
        columnCount_ = 0;
        if (readRow(header, headerRow)) {
            while (!header.isEmpty() && header.last().isNull())
                header.removeLast();
        }
        if (dimension_.valid) {
            firstColumn_ = dimension_.firstColumn;
            for (int i = 0; i < firstColumn_ - 1 && !header.isEmpty(); ++i)
                header.removeFirst();
        }
        int count = int(header.size());
        if (dimension_.valid)
            count = std::max(count, dimension_.lastColumn - dimension_.firstColumn + 1);
        columns_.clear();
        for (int c = 0; c < count; ++c) {
            const QString name = c < header.size() ? valueText(header[c]).trimmed() : QString();
            columns_ << (name.isEmpty() ? unnamedColumn(c + 1) : name);
        }
        columnCount_ = count;
        headerRow_ = headerRow;
        expectedRow_ = headerRow + 1;
        sheetIndex_ = index;
        rowCount_ = -1;
        if (dimension_.valid && headerRow > 0)
            rowCount_ = std::max<qint64>(0, dimension_.lastRow - headerRow);
        selected_ = table;
    }

    QStringList columns() const override { return columns_; }

    qint64 rowCount() override
    {
        if (rowCount_ < 0) {
            // No dimension: count the rows with a second pass over the sheet.
            XlsxReader counter(path());
            counter.setProgress(progress_);
            counter.select(selected_);
            QVariantList row;
            qint64 n = 0;
            while (counter.next(row))
                ++n;
            rowCount_ = n;
        }
        return rowCount_;
    }

    bool next(QVariantList &row) override
    {
        if (selected_.isEmpty())
            return false;
        row.fill(QVariant(), columnCount_);
        if (pendingRow_ > 0) {
            // A gap before the row already read: empty rows, as the sheet shows them.
            if (expectedRow_ < pendingRow_) {
                ++expectedRow_;
                return true;
            }
            row = pending_;
            pending_.clear();
            pendingRow_ = 0;
            ++expectedRow_;
            return true;
        }
        QVariantList cells;
        qint64 number = 0;
        if (!readRow(cells, number))
            return false;
        placeCells(cells);
        if (number > expectedRow_) {
            pending_ = cells;
            pendingRow_ = number;
            ++expectedRow_;
            return true;
        }
        row = cells;
        expectedRow_ = number + 1;
        return true;
    }

    QString rowPlace(qint64 dataRow) const override { return QStringLiteral("第%1行").arg(headerRow_ + dataRow); }

private:
    struct Dimension {
        bool valid = false;
        int firstColumn = 1, lastColumn = 0;
        qint64 firstRow = 1, lastRow = 0;
    };

    void readWorkbook()
    {
        QHash<QString, QString> targets;
        {
            QXmlStreamReader xml(readSmallPart(archive_, QStringLiteral("xl/_rels/workbook.xml.rels"), path(), true));
            while (!xml.atEnd()) {
                if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("Relationship"))
                    continue;
                QString target = xml.attributes().value(QLatin1String("Target")).toString();
                target = target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
                targets.insert(xml.attributes().value(QLatin1String("Id")).toString(), target);
            }
        }
        QXmlStreamReader xml(readSmallPart(archive_, QStringLiteral("xl/workbook.xml"), path(), true));
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("workbookPr")) {
                const auto v = xml.attributes().value(QLatin1String("date1904"));
                date1904_ = v == QLatin1String("1") || v == QLatin1String("true");
            } else if (xml.name() == QLatin1String("sheet")) {
                const QXmlStreamAttributes a = xml.attributes();
                QString id;
                for (const QXmlStreamAttribute &attribute : a)
                    if (attribute.name() == QLatin1String("id"))
                        id = attribute.value().toString();
                const QString part = targets.value(id);
                if (part.isEmpty())
                    continue;
                sheetNames_ << a.value(QLatin1String("name")).toString();
                sheetParts_ << part;
            }
        }
        if (xml.hasError() || sheetNames_.isEmpty())
            throw ReadError(damaged(path()));
    }

    void readSharedStrings()
    {
        ZipEntry entry(archive_, QStringLiteral("xl/sharedStrings.xml"));
        if (!entry.exists())
            return;
        QXmlStreamReader xml(&entry);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si"))
                shared_ << runText(xml);
        }
        if (xml.hasError() || entry.failed())
            throw ReadError(damaged(path()));
    }

    void readStyles()
    {
        const QByteArray bytes = readSmallPart(archive_, QStringLiteral("xl/styles.xml"), path(), false);
        if (bytes.isEmpty())
            return;
        QHash<int, QString> customFormats;
        QXmlStreamReader xml(bytes);
        bool inCellXfs = false;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                if (xml.name() == QLatin1String("numFmt"))
                    customFormats.insert(xml.attributes().value(QLatin1String("numFmtId")).toInt(),
                                         xml.attributes().value(QLatin1String("formatCode")).toString());
                else if (xml.name() == QLatin1String("cellXfs"))
                    inCellXfs = true;
                else if (inCellXfs && xml.name() == QLatin1String("xf")) {
                    const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                    dateStyles_.push_back(customFormats.contains(id) ? isDateFormatCode(customFormats.value(id))
                                                                     : isDateFormatId(id));
                }
            } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs")) {
                inCellXfs = false;
            }
        }
    }

    void openSheet(const QString &part)
    {
        closeSheet();
        entry_ = std::make_unique<ZipEntry>(archive_, part);
        if (!entry_->exists())
            throw ReadError(damaged(path()));
        xml_ = std::make_unique<QXmlStreamReader>(entry_.get());
        pending_.clear();
        pendingRow_ = 0;
        rowsRead_ = 0;
        lastRowNumber_ = 0;
    }

    void closeSheet()
    {
        xml_.reset();
        entry_.reset();
    }

    [[noreturn]] void sheetDamaged()
    {
        throw ReadError(QStringLiteral("工作簿%1的工作表%2已损坏，不能读取：%3")
                            .arg(path(), sheetNames_.value(sheetIndex_), xml_->errorString()));
    }

    // Reads the next <row> with cells placed by their column (gaps stay empty); false at the end.
    bool readRow(QVariantList &cells, qint64 &number)
    {
        QXmlStreamReader &xml = *xml_;
        cells.clear();
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("dimension")) {
                readDimension(xml.attributes().value(QLatin1String("ref")));
                continue;
            }
            if (xml.name() != QLatin1String("row"))
                continue;
            bool ok = false;
            number = xml.attributes().value(QLatin1String("r")).toLongLong(&ok);
            if (!ok)
                number = lastRowNumber_ + 1;
            if (number <= lastRowNumber_)
                sheetDamaged();
            lastRowNumber_ = number;
            int nextColumn = 1;
            while (xml.readNextStartElement()) {
                if (xml.name() != QLatin1String("c")) {
                    xml.skipCurrentElement();
                    continue;
                }
                int column = nextColumn;
                qint64 cellRow = 0;
                const auto ref = xml.attributes().value(QLatin1String("r"));
                if (!ref.isEmpty() && !parseCellReference(ref, column, cellRow))
                    sheetDamaged();
                nextColumn = column + 1;
                const QVariant v = readCell(xml);
                if (column > 16384)
                    sheetDamaged();
                if (v.isNull())
                    continue;
                if (cells.size() < column)
                    cells.resize(column);
                cells[column - 1] = v;
            }
            if (xml.hasError())
                sheetDamaged();
            if (progress_ && ++rowsRead_ % 4096 == 0 && !progress_(rowsRead_))
                throw Cancelled{};
            return true;
        }
        if (xml.hasError() || entry_->failed())
            sheetDamaged();
        return false;
    }

    void readDimension(QStringView ref)
    {
        const auto parts = ref.split(u':');
        int c1 = 0, c2 = 0;
        qint64 r1 = 0, r2 = 0;
        if (parts.size() == 2 && parseCellReference(parts[0], c1, r1) && parseCellReference(parts[1], c2, r2) &&
            c2 >= c1 && r2 >= r1)
            dimension_ = {true, c1, c2, r1, r2};
    }

    // Drops the columns left of the used range and those beyond the named columns.
    void placeCells(QVariantList &cells) const
    {
        if (firstColumn_ > 1)
            cells.remove(0, std::min<qsizetype>(cells.size(), firstColumn_ - 1));
        cells.resize(columnCount_);
    }

    QVariant readCell(QXmlStreamReader &xml)
    {
        const QXmlStreamAttributes a = xml.attributes();
        const QString type = a.value(QLatin1String("t")).toString();
        const int style = a.value(QLatin1String("s")).toInt();
        QString value;
        bool hasValue = false;
        QString inlineText;
        bool hasInline = false;
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("v")) {
                value = xml.readElementText();
                hasValue = true;
            } else if (xml.name() == QLatin1String("is")) {
                inlineText = runText(xml);
                hasInline = true;
            } else {
                xml.skipCurrentElement();
            }
        }
        if (type == QLatin1String("inlineStr"))
            return hasInline ? QVariant(inlineText) : QVariant();
        if (!hasValue)
            return {};
        if (type == QLatin1String("s")) {
            bool ok = false;
            const qsizetype index = value.toLongLong(&ok);
            if (!ok || index < 0 || index >= shared_.size())
                sheetDamaged();
            return shared_[index];
        }
        if (type == QLatin1String("str"))
            return value;
        if (type == QLatin1String("b"))
            return value.trimmed() == QLatin1String("1") || value.trimmed() == QLatin1String("true");
        if (type == QLatin1String("e"))
            return {};
        if (type == QLatin1String("d")) {
            const QDateTime t = QDateTime::fromString(value, Qt::ISODate);
            if (!t.isValid())
                return value;
            return t.time() == QTime(0, 0) ? t.toString(QStringLiteral("yyyy-MM-dd"))
                                          : t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        }
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok)
            return value;
        if (style >= 0 && style < int(dateStyles_.size()) && dateStyles_[size_t(style)])
            return dateText(number, date1904_);
        return number;
    }

    zip_t *archive_ = nullptr;
    QStringList sheetNames_;
    QStringList sheetParts_;
    QStringList shared_;
    std::vector<bool> dateStyles_;
    bool date1904_ = false;

    std::unique_ptr<ZipEntry> entry_;
    std::unique_ptr<QXmlStreamReader> xml_;
    int sheetIndex_ = -1;
    Dimension dimension_;
    QStringList columns_;
    int firstColumn_ = 1;
    int columnCount_ = 0;
    qint64 headerRow_ = 0;
    qint64 expectedRow_ = 0;
    qint64 lastRowNumber_ = 0;
    qint64 rowCount_ = -1;
    qint64 rowsRead_ = 0;
    QVariantList pending_;
    qint64 pendingRow_ = 0;
};

} // namespace

bool parseCellReference(QStringView reference, int &column, qint64 &row)
{
    int i = 0;
    column = 0;
    while (i < reference.size() && reference[i] >= u'A' && reference[i] <= u'Z' && column <= 16384)
        column = column * 26 + (reference[i++].unicode() - u'A' + 1);
    if (i == 0 || column > 16384 || i == reference.size())
        return false;
    bool ok = false;
    row = reference.mid(i).toLongLong(&ok);
    return ok && row >= 1;
}

std::unique_ptr<SourceReader> openXlsx(const QString &path) { return std::make_unique<XlsxReader>(path); }

} // namespace transfer
