#include "xlsx_reader.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QXmlStreamReader>
#include <charconv>
#include <cmath>
#include <cstring>
#include <expat.h>
#include <functional>
#include <string>
#include <string_view>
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

// The part of an element name after its namespace prefix ("x:row" → "row").
std::string_view localName(const XML_Char *name)
{
    std::string_view n(name);
    const auto colon = n.rfind(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// The value of an attribute given by its local name, or null.
const XML_Char *attribute(const XML_Char **attributes, std::string_view name)
{
    for (; *attributes; attributes += 2)
        if (localName(attributes[0]) == name)
            return attributes[1];
    return nullptr;
}

// A large part (a sheet, the shared strings) parsed by expat as it inflates, several times faster
// than a QXmlStreamReader. A handler can suspend the parse after an element, so that rows are
// handed out one at a time.
class ExpatStream {
public:
    std::function<void(std::string_view name, const XML_Char **attributes)> onStart;
    std::function<void(std::string_view name)> onEnd;
    std::function<void(std::string_view text)> onText;

    ExpatStream(zip_t *archive, const QString &name) : entry_(archive, name), parser_(XML_ParserCreate("UTF-8"))
    {
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &ExpatStream::start, &ExpatStream::end);
        XML_SetCharacterDataHandler(parser_, &ExpatStream::text);
    }
    ~ExpatStream() { XML_ParserFree(parser_); }
    ExpatStream(const ExpatStream &) = delete;
    ExpatStream &operator=(const ExpatStream &) = delete;

    bool exists() const { return entry_.exists(); }

    // Called from a handler: stop after the current element, to go on with the next parse().
    void suspend() { XML_StopParser(parser_, XML_TRUE); }
    // Called from a handler: the content is wrong; parse() then fails.
    void reject()
    {
        rejected_ = true;
        XML_StopParser(parser_, XML_FALSE);
    }

    enum class Result { Suspended, Finished, Failed };
    // Parses until a handler suspends, the part ends or something is wrong.
    Result parse()
    {
        for (;;) {
            XML_Status status;
            if (suspended_) {
                status = XML_ResumeParser(parser_);
            } else if (finished_) {
                return Result::Finished;
            } else {
                constexpr int Chunk = 256 * 1024;
                void *buffer = XML_GetBuffer(parser_, Chunk);
                if (!buffer)
                    return Result::Failed;
                const qint64 n = entry_.read(static_cast<char *>(buffer), Chunk);
                if (n < 0 || entry_.failed())
                    return Result::Failed;
                finished_ = n == 0;
                status = XML_ParseBuffer(parser_, int(n), finished_ ? XML_TRUE : XML_FALSE);
            }
            if (status == XML_STATUS_ERROR || rejected_)
                return Result::Failed;
            suspended_ = status == XML_STATUS_SUSPENDED;
            if (suspended_)
                return Result::Suspended;
        }
    }

    QString errorString() const
    {
        if (rejected_ || entry_.failed())
            return QStringLiteral("数据不完整");
        return QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser_))) +
               QStringLiteral("（第%1行）").arg(XML_GetCurrentLineNumber(parser_));
    }

private:
    static void XMLCALL start(void *self, const XML_Char *name, const XML_Char **attributes)
    {
        auto *s = static_cast<ExpatStream *>(self);
        if (s->onStart)
            s->onStart(localName(name), attributes);
    }
    static void XMLCALL end(void *self, const XML_Char *name)
    {
        auto *s = static_cast<ExpatStream *>(self);
        if (s->onEnd)
            s->onEnd(localName(name));
    }
    static void XMLCALL text(void *self, const XML_Char *data, int length)
    {
        auto *s = static_cast<ExpatStream *>(self);
        if (s->onText)
            s->onText(std::string_view(data, size_t(length)));
    }

    ZipEntry entry_;
    XML_Parser parser_;
    bool suspended_ = false;
    bool finished_ = false;
    bool rejected_ = false;
};

// Collects the text of <t> runs inside an element (<si>, <is>), leaving out phonetic hints (<rPh>).
class RunCollector {
public:
    void begin()
    {
        text_.clear();
        inText_ = false;
        phonetic_ = 0;
    }
    void start(std::string_view name)
    {
        if (name == "rPh")
            ++phonetic_;
        else if (name == "t" && phonetic_ == 0)
            inText_ = true;
    }
    void end(std::string_view name)
    {
        if (name == "rPh")
            --phonetic_;
        else if (name == "t")
            inText_ = false;
    }
    void text(std::string_view t)
    {
        if (inText_)
            text_.append(t);
    }
    QString result() const { return QString::fromUtf8(text_.data(), qsizetype(text_.size())); }

private:
    std::string text_;
    bool inText_ = false;
    int phonetic_ = 0;
};

bool parseCellReference(std::string_view reference, int &column, qint64 &row)
{
    size_t i = 0;
    column = 0;
    while (i < reference.size() && reference[i] >= 'A' && reference[i] <= 'Z' && column <= 16384)
        column = column * 26 + (reference[i++] - 'A' + 1);
    if (i == 0 || column > 16384 || i == reference.size())
        return false;
    const auto [end, error] = std::from_chars(reference.data() + i, reference.data() + reference.size(), row);
    return error == std::errc() && end == reference.data() + reference.size() && row >= 1;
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
        ExpatStream xml(archive_, QStringLiteral("xl/sharedStrings.xml"));
        if (!xml.exists())
            return;
        RunCollector item;
        bool inItem = false;
        xml.onStart = [&](std::string_view name, const XML_Char **) {
            if (name == "si") {
                item.begin();
                inItem = true;
            } else if (inItem) {
                item.start(name);
            }
        };
        xml.onEnd = [&](std::string_view name) {
            if (name == "si") {
                shared_ << item.result();
                inItem = false;
            } else if (inItem) {
                item.end(name);
            }
        };
        xml.onText = [&](std::string_view text) { item.text(text); };
        if (xml.parse() != ExpatStream::Result::Finished)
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
        sheet_ = std::make_unique<ExpatStream>(archive_, part);
        if (!sheet_->exists())
            throw ReadError(damaged(path()));
        sheet_->onStart = [this](std::string_view name, const XML_Char **attributes) { sheetStart(name, attributes); };
        sheet_->onEnd = [this](std::string_view name) { sheetEnd(name); };
        sheet_->onText = [this](std::string_view text) {
            if (inValue_)
                value_.append(text);
            else if (inInline_)
                inline_.text(text);
        };
        pending_.clear();
        pendingRow_ = 0;
        rowsRead_ = 0;
        lastRowNumber_ = 0;
        inRow_ = rowReady_ = inCell_ = inValue_ = inInline_ = false;
    }

    void closeSheet() { sheet_.reset(); }

    [[noreturn]] void sheetDamaged()
    {
        throw ReadError(QStringLiteral("工作簿%1的工作表%2已损坏，不能读取：%3")
                            .arg(path(), sheetNames_.value(sheetIndex_), sheet_->errorString()));
    }

    void sheetStart(std::string_view name, const XML_Char **attributes)
    {
        if (inCell_) {
            if (name == "v") {
                inValue_ = true;
                hasValue_ = true;
            } else if (name == "is") {
                inInline_ = true;
                hasInline_ = true;
                inline_.begin();
            } else if (inInline_) {
                inline_.start(name);
            }
        } else if (name == "c" && inRow_) {
            int column = nextColumn_;
            qint64 cellRow = 0;
            const XML_Char *ref = attribute(attributes, "r");
            if (ref && *ref && !parseCellReference(std::string_view(ref), column, cellRow))
                return sheet_->reject();
            if (column > 16384)
                return sheet_->reject();
            nextColumn_ = column + 1;
            cellColumn_ = column;
            const XML_Char *type = attribute(attributes, "t");
            cellType_ = type ? type : "";
            cellStyle_ = 0;
            if (const XML_Char *style = attribute(attributes, "s"))
                std::from_chars(style, style + std::strlen(style), cellStyle_);
            value_.clear();
            hasValue_ = hasInline_ = false;
            inCell_ = true;
        } else if (name == "row") {
            const XML_Char *r = attribute(attributes, "r");
            qint64 number = lastRowNumber_ + 1;
            if (r && *r) {
                const std::string_view text(r);
                const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
                if (error != std::errc() || end != text.data() + text.size())
                    number = lastRowNumber_ + 1;
            }
            if (number <= lastRowNumber_)
                return sheet_->reject();
            lastRowNumber_ = number;
            rowNumber_ = number;
            rowCells_.clear();
            nextColumn_ = 1;
            inRow_ = true;
        } else if (name == "dimension") {
            if (const XML_Char *ref = attribute(attributes, "ref"))
                readDimension(std::string_view(ref));
        }
    }

    void sheetEnd(std::string_view name)
    {
        if (inCell_) {
            if (name == "v") {
                inValue_ = false;
            } else if (name == "is") {
                inInline_ = false;
            } else if (name == "c") {
                inCell_ = false;
                const QVariant v = cellValue();
                if (v.isNull())
                    return;
                if (rowCells_.size() < cellColumn_)
                    rowCells_.resize(cellColumn_);
                rowCells_[cellColumn_ - 1] = v;
            } else if (inInline_) {
                inline_.end(name);
            }
        } else if (name == "row" && inRow_) {
            inRow_ = false;
            rowReady_ = true;
            sheet_->suspend();
        }
    }

    // Reads the next <row> with cells placed by their column (gaps stay empty); false at the end.
    bool readRow(QVariantList &cells, qint64 &number)
    {
        while (!rowReady_) {
            switch (sheet_->parse()) {
            case ExpatStream::Result::Failed:
                sheetDamaged();
            case ExpatStream::Result::Finished:
                if (!rowReady_)
                    return false;
                break;
            case ExpatStream::Result::Suspended:
                break;
            }
        }
        rowReady_ = false;
        cells = std::move(rowCells_);
        rowCells_ = QVariantList();
        number = rowNumber_;
        if (progress_ && ++rowsRead_ % 4096 == 0 && !progress_(rowsRead_))
            throw Cancelled{};
        return true;
    }

    void readDimension(std::string_view ref)
    {
        const auto colon = ref.find(':');
        if (colon == std::string_view::npos)
            return;
        int c1 = 0, c2 = 0;
        qint64 r1 = 0, r2 = 0;
        if (parseCellReference(ref.substr(0, colon), c1, r1) && parseCellReference(ref.substr(colon + 1), c2, r2) &&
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

    // The cell just read, by its type and style.
    QVariant cellValue()
    {
        const std::string_view type(cellType_);
        if (type == "inlineStr")
            return hasInline_ ? QVariant(inline_.result()) : QVariant();
        if (!hasValue_)
            return {};
        if (type == "s") {
            qsizetype index = -1;
            const auto [end, error] = std::from_chars(value_.data(), value_.data() + value_.size(), index);
            if (error != std::errc() || index < 0 || index >= shared_.size()) {
                sheet_->reject();
                return {};
            }
            return shared_[index];
        }
        const QString value = QString::fromUtf8(value_.data(), qsizetype(value_.size()));
        if (type == "str")
            return value;
        if (type == "b")
            return value.trimmed() == QLatin1String("1") || value.trimmed() == QLatin1String("true");
        if (type == "e")
            return {};
        if (type == "d") {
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
        if (cellStyle_ >= 0 && cellStyle_ < int(dateStyles_.size()) && dateStyles_[size_t(cellStyle_)])
            return dateText(number, date1904_);
        return number;
    }

    zip_t *archive_ = nullptr;
    QStringList sheetNames_;
    QStringList sheetParts_;
    QStringList shared_;
    std::vector<bool> dateStyles_;
    bool date1904_ = false;

    std::unique_ptr<ExpatStream> sheet_;
    // The sheet's parse: the row and cell being read.
    QVariantList rowCells_;
    qint64 rowNumber_ = 0;
    int nextColumn_ = 1;
    bool inRow_ = false;
    bool rowReady_ = false;
    int cellColumn_ = 1;
    std::string cellType_;
    int cellStyle_ = 0;
    std::string value_;
    bool inCell_ = false;
    bool inValue_ = false;
    bool hasValue_ = false;
    RunCollector inline_;
    bool inInline_ = false;
    bool hasInline_ = false;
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
    const QByteArray latin = reference.toLatin1();
    return parseCellReference(std::string_view(latin.constData(), size_t(latin.size())), column, row);
}

std::unique_ptr<SourceReader> openXlsx(const QString &path) { return std::make_unique<XlsxReader>(path); }

} // namespace transfer
