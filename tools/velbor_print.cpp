// velbor-print: fills a waybill layout from records and prints it to a printer or a PDF file,
// through the same fill and drawing code as the client.

#include "core/font_table.h"
#include "core/prompt_service.h"
#include "core/stock_files.h"
#include "print/label_sheet.h"
#include "print/print_job.h"
#include "print/report_page.h"
#include "waybill/record_source.h"
#include "waybill/waybill_fill.h"
#include "waybill/waybill_layout.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <malloc.h>

namespace {

// Writes one "velbor-print: ..." line to standard error and returns exit status 1, so callers can
// end with `return fail(...)` in one step.
int fail(const QString &message)
{
    std::fprintf(stderr, "velbor-print: %s\n", qPrintable(message));
    // Flushing here puts the message out before the caller goes on with anything else.
    std::fflush(stderr);
    return 1;
}

// Notices of the layout code go to standard error; there is nobody to answer a question.
class StderrPrompts : public core::PromptService {
public:
    // Each notice from the layout code becomes an error line, but its return value is dropped, so
    // a notice by itself does not stop the job.
    void notice(const QString &text) override { fail(text); }
    // Every question is answered no, so code that asks before going on always takes its declining
    // path.
    bool confirm(const QString &) override { return false; }
};

// Reads the whole file as one JSON document; on failure it returns nullopt and writes a message
// into *error, which must not be null. The offset in a parse error is a byte position in the file.
std::optional<QJsonDocument> readJson(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("%1 is not valid JSON: %2 (at byte %3)")
                     .arg(path, parseError.errorString())
                     .arg(parseError.offset);
        return std::nullopt;
    }
    return doc;
}

// The records one at a time: JSON Lines (one object per line) read as a stream, so memory does
// not grow with the job, or a JSON document holding one object or an array of objects.
class RecordReader {
public:
    // The device is held by reference and must outlive the reader; name_ only labels error
    // messages.
    RecordReader(QIODevice &device, QString name) : device_(device), name_(std::move(name)) {}

    // From the first record again; false, with error(), when the input is no JSON.
    bool start()
    {
        // Every field is reset, so start() can be called again to rewind; the counting passes and
        // the report view rely on this.
        error_.clear();
        array_ = {};
        index_ = 0;
        line_ = 0;
        first_.reset();
        // Only a seekable device can be rewound. A sequential one, such as raw standard input,
        // goes on from where it stands, which is why callers copy standard input to a temporary
        // file before a second pass.
        if (!device_.isSequential())
            device_.seek(0);
        QByteArray line;
        // Blank lines before the first record are skipped, but readLine still counts them, so the
        // line numbers in errors match the input.
        while (line.isEmpty() && !device_.atEnd())
            line = readLine();
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &parseError);
        // The input counts as JSON Lines when it is empty or when its first non-blank line parses
        // alone as an object. For example, `{"a":1}` on line one picks lines mode, while `[`, or a
        // `{` that does not close on its line, falls through to the whole-document parse.
        lines_ = line.isEmpty() || (parseError.error == QJsonParseError::NoError && doc.isObject());
        if (lines_) {
            // That line is already taken from the device, so its object is kept for next() to hand
            // out first.
            if (!line.isEmpty())
                first_ = doc.object();
            return true;
        }
        // The consumed first line is joined again with the rest of the input. A parse offset
        // therefore counts from the first non-blank line, not from the start of the file.
        const QJsonDocument whole = QJsonDocument::fromJson(line + '\n' + device_.readAll(), &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            error_ = QStringLiteral("%1 is not valid JSON: %2 (at byte %3)")
                         .arg(name_, parseError.errorString())
                         .arg(parseError.offset);
            return false;
        }
        // A single object becomes a one-element array, so next() walks both document forms the
        // same way.
        array_ = whole.isObject() ? QJsonArray{whole.object()} : whole.array();
        return true;
    }

    // The next record; nullopt at the end, or on a malformed record, which error() then names.
    std::optional<QJsonObject> next()
    {
        // In array mode, index_ is advanced before the object check, so the record number in the
        // error counts from 1.
        if (!lines_) {
            // Past the last element, this returns nullopt with error_ still empty, which callers
            // read as a clean end.
            if (index_ >= array_.size())
                return std::nullopt;
            const QJsonValue value = array_.at(index_++);
            if (!value.isObject()) {
                error_ = QStringLiteral("%1: record %2 is not a JSON object").arg(name_).arg(index_);
                return std::nullopt;
            }
            return value.toObject();
        }
        // The object parsed in start() is returned once; std::exchange clears it, so the next call
        // reads from the device.
        if (first_)
            return std::exchange(first_, std::nullopt);
        QByteArray line;
        while (line.isEmpty() && !device_.atEnd())
            line = readLine();
        // Reaching the end with only blank lines left is a clean end, not an error.
        if (line.isEmpty())
            return std::nullopt;
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &parseError);
        // A line that parses but is not an object, such as `[1]`, fails without a parser message;
        // a line that does not parse adds the parser's text after a colon. line_ is the line just
        // read, counted from 1 with blank lines included.
        if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
            error_ = QStringLiteral("%1 line %2 is not a JSON object%3")
                         .arg(name_)
                         .arg(line_)
                         .arg(parseError.error != QJsonParseError::NoError ? ": " + parseError.errorString() : QString());
            return std::nullopt;
        }
        return doc.object();
    }

    // Empty after a clean end; callers tell the end from a failure by checking this after next()
    // returns nullopt.
    const QString &error() const { return error_; }

private:
    // Every physical line goes through here, so line_ keeps step with the input. Trimming drops
    // the newline and any surrounding spaces.
    QByteArray readLine()
    {
        ++line_;
        return device_.readLine().trimmed();
    }

    QIODevice &device_;
    QString name_;
    QString error_;
    // The mode start() chose: true for one object per line, false for records taken from array_.
    bool lines_ = true;
    // In lines mode, the first object, parsed in start() and not yet handed out.
    std::optional<QJsonObject> first_;
    QJsonArray array_;
    // Position in array_ of the next record to return.
    qsizetype index_ = 0;
    // Physical lines read since the last start().
    qint64 line_ = 0;
};

// Empty text leaves `out` unset and succeeds, so an absent option later falls back to the layout's
// own offset. Otherwise the text must be a whole decimal number: "-15" gives Tenths(-15), while
// "1.5" fails.
bool parseTenths(const QString &text, std::optional<waybill::Tenths> &out)
{
    if (text.isEmpty())
        return true;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (ok)
        out = waybill::Tenths(value);
    return ok;
}

// The job's output: a PDF under a temporary name beside the target, or a printer by name.
std::optional<QString> openOutput(QPrinter &printer, QTemporaryFile &written, const QString &pdf,
                                  const QString &printerName, int resolution)
{
    // A PDF target takes precedence over a printer name; main accepts only one of the two.
    if (!pdf.isEmpty()) {
        const QFileInfo target(pdf);
        // The temporary file is made in the target's folder, e.g. `/out/.a.pdf.Ab12Cd.pdf` for
        // `/out/a.pdf`, so the finished PDF already lies beside its target.
        written.setFileTemplate(target.absolutePath() + QStringLiteral("/.%1.XXXXXX.pdf").arg(target.fileName()));
        // Opening creates the file under a unique name. It is closed at once because QPrinter
        // writes to it by name.
        if (!written.open())
            return QStringLiteral("cannot write %1: %2").arg(target.filePath(), written.errorString());
        written.close();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(written.fileName());
        // The resolution is set only for PDF output; a real printer keeps its own.
        printer.setResolution(resolution);
        return std::nullopt;
    }
    // Qt would quietly print to a PDF file for an unknown name.
    if (!QPrinterInfo::availablePrinterNames().contains(printerName))
        return QStringLiteral("no printer named %1").arg(printerName);
    // Returning nullopt means the output is ready; the caller sets the paper next.
    printer.setPrinterName(printerName);
    return std::nullopt;
}

// The keys of the first object in a JSON text, in the order written (QJsonObject sorts them).
QStringList keysInOrder(const QByteArray &json)
{
    // Scans the raw bytes. depth counts braces and brackets from the first '{', and only a string
    // at depth 1 followed by a colon is a key. For example, `{"b":1,"a":{"c":2}}` gives b, a,
    // leaving out the nested c.
    QStringList keys;
    const qsizetype open = json.indexOf('{');
    if (open < 0)
        return keys;
    int depth = 0;
    for (qsizetype i = open; i < json.size(); ++i) {
        const char c = json.at(i);
        // A string is skipped whole, and a backslash skips the escaped byte as well, so quotes or
        // braces inside values do not change depth.
        if (c == '"') {
            qsizetype end = i + 1;
            while (end < json.size() && json.at(end) != '"')
                end += json.at(end) == '\\' ? 2 : 1;
            qsizetype after = end + 1;
            while (after < json.size() && QChar::isSpace(uchar(json.at(after))))
                ++after;
            if (depth == 1 && after < json.size() && json.at(after) == ':')
                keys << QJsonDocument::fromJson("[" + json.mid(i, end + 1 - i) + "]").array().at(0).toString();
            i = end;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            // Scanning stops at the brace that closes the first object, so records on later lines
            // are not read.
            if (--depth == 0)
                break;
        }
    }
    return keys;
}

QString cellText(const QJsonValue &value)
{
    // Strings pass through unchanged, and null becomes an empty cell. Other values go through
    // QVariant, e.g. 3 gives "3" and true gives "true"; a missing key gives an empty cell as well.
    return value.isString() ? value.toString() : value.isNull() ? QString() : value.toVariant().toString();
}

// The records as a report's view, read forward; a page before the one read starts over.
class JsonRows : public print::ReportRows {
public:
    // count must be the number of records the reader yields; rows() never reads past it.
    JsonRows(RecordReader &reader, QStringList columns, qint64 count)
        : reader_(reader), columns_(std::move(columns)), count_(count)
    {
    }
    QStringList columns() const override { return columns_; }
    qint64 count() const override { return count_; }
    // Returns up to n rows starting at record `first`; each row holds the cells of columns_ in
    // order.
    QList<QStringList> rows(qint64 first, int n) override
    {
        // Asking for an earlier record than the reader's position rewinds it. Asking for a later
        // one skips forward, so pages drawn in order read the input only once.
        if (first < next_) {
            reader_.start();
            next_ = 0;
        }
        // Records before `first` are read and dropped.
        for (; next_ < first && reader_.next(); ++next_) {
        }
        QList<QStringList> rows;
        // Stops early at count_ or when the reader ends or fails. A failure shows only in
        // reader.error(), which printReport checks after the job.
        while (rows.size() < n && next_ < count_) {
            const std::optional<QJsonObject> record = reader_.next();
            if (!record)
                break;
            ++next_;
            QStringList values;
            for (const QString &column : columns_)
                values << cellText(record->value(column));
            rows << values;
        }
        return rows;
    }

private:
    RecordReader &reader_;
    QStringList columns_;
    qint64 count_;
    // Index of the record the reader returns next.
    qint64 next_ = 0;
};

// --pages FIRST-LAST: two page numbers from 1; nullopt after a message otherwise.
std::optional<std::pair<int, int>> parsePages(const QString &text)
{
    // The pattern is compiled once. Only digits around one hyphen match: "3-7" gives (3, 7), while
    // "3", "3-" and " 3-7" fail.
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)-(\\d+)$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) {
        fail(QStringLiteral("--pages takes FIRST-LAST, two page numbers"));
        return std::nullopt;
    }
    // Only FIRST is checked here; the pair then goes through the caller's own range checks.
    if (m.captured(1).toInt() < 1) {
        fail(QStringLiteral("--pages: pages count from 1"));
        return std::nullopt;
    }
    return std::pair{m.captured(1).toInt(), m.captured(2).toInt()};
}

// The options of a --report run as main collects them; an empty string means the option was not
// given.
struct ReportRequest {
    QString home, name, records, pages, pdf, printer;
    print::PageFilter filter = print::PageFilter::All;
    // PDF resolution in dots per inch, which main has already checked to be between 72 and 4800.
    int resolution = 600;
};

// A table report of the records, as "打印" prints it from the preview: the design set/NAME.tbl
// (or a new design over the records' columns), the whole view in one job.
int printReport(const ReportRequest &request)
{
    // Without --pages, the range is All.
    print::PrintRange range{print::PrintRange::All, 1, 1};
    if (!request.pages.isEmpty()) {
        const std::optional<std::pair<int, int>> firstLast = parsePages(request.pages);
        if (!firstLast)
            return 1;
        range = {print::PrintRange::Select, firstLast->first, firstLast->second};
        // checkRange returns a message when the range cannot be used, and nullopt when it can.
        if (const std::optional<QString> bad = print::checkRange(range))
            return fail(QStringLiteral("--pages %1: %2").arg(request.pages, *bad));
    }

    QFile input;
    QTemporaryFile spooled;
    // "-" stands for standard input.
    const bool fromStdin = request.records == QStringLiteral("-");
    const QString recordsName = fromStdin ? QStringLiteral("standard input") : request.records;
    if (!fromStdin) {
        input.setFileName(request.records);
        if (!input.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1: %2").arg(recordsName, input.errorString()));
    } else if (!input.open(stdin, QIODevice::ReadOnly)) {
        return fail(QStringLiteral("cannot read standard input"));
    }
    QIODevice *source = &input;
    // The page count comes before the first page: standard input is read twice from a copy.
    if (fromStdin) {
        if (!spooled.open())
            return fail(QStringLiteral("cannot spool standard input: %1").arg(spooled.errorString()));
        // Standard input is copied in 1 MiB pieces into a seekable temporary file, which then
        // serves as the source.
        while (!input.atEnd())
            spooled.write(input.read(1 << 20));
        source = &spooled;
    }
    // Writing left the copy at its end, so the source is rewound before the header is read.
    source->seek(0);
    QByteArray head;
    // The column names come from the first non-blank line. For a top-level array, the rest of the
    // input is added so that its first object is complete even when it spans several lines.
    while (head.trimmed().isEmpty() && !source->atEnd())
        head = source->readLine();
    if (head.trimmed().startsWith('['))
        head += source->readAll();
    // The columns keep the order written in the input, which QJsonObject would lose.
    const QStringList columns = keysInOrder(head);

    RecordReader reader(*source, recordsName);
    // The first pass only counts records, because the page count must be known before page one. A
    // bad record stops the run here, before any output is opened.
    if (!reader.start())
        return fail(reader.error());
    qint64 count = 0;
    while (reader.next())
        ++count;
    if (!reader.error().isEmpty())
        return fail(reader.error());
    // Rewinds for the printing pass.
    if (!reader.start())
        return fail(reader.error());

    const core::ProgramFolder folder(request.home);
    const print::ReportFiles files(folder);
    QString error;
    // The records' columns go along for the case where the design is built over them; on failure,
    // designFor writes the reason into error.
    const std::optional<print::ReportDesign> design = files.designFor(request.name, columns, &error);
    if (!design)
        return fail(error);
    const std::optional<print::ReportGeometry> geometry = print::JiSuanLineWeiZHi(*design, &error);
    if (!geometry)
        return fail(QStringLiteral("%1: %2").arg(files.designPath(request.name), error));
    const int pages = print::reportPageCount(count, geometry->dataRows);
    // The range and the odd/even filter become the list of page numbers to print, out of 1 to
    // pages. An empty list stops the run before the printer is touched.
    const QList<int> printed = print::rangePages(range, 1, pages, request.filter);
    if (printed.isEmpty())
        return fail(QStringLiteral("no page of %1 passes the page filter").arg(request.pages));

    QPrinter printer(QPrinter::HighResolution);
    QTemporaryFile written;
    if (const std::optional<QString> failure =
            openOutput(printer, written, request.pdf, request.printer, request.resolution))
        return fail(*failure);
    // The paper comes from the design; a false result stops the run before any page is drawn.
    if (!print::setReportPaper(printer, *design))
        return fail(QStringLiteral("不能正确设置打印机！"));
    // The device scale is taken from the printer's logical DPI after the output and the paper are
    // set, so it matches what is actually printed.
    const print::DeviceGeometry device = print::reportPrinterScale(printer.logicalDpiX(), printer.logicalDpiY());

    // The view shares the reader, so each page reads its rows only when it is drawn.
    JsonRows view(reader, columns, count);
    // Each page number in `printed` is drawn by DrawBiaoGeLing, together with the total page
    // count.
    const print::JobResult result = print::printReportPages(printer, printed, [&](QPainter &painter, int page) {
        print::DrawBiaoGeLing(painter, *design, *geometry, device, page, pages, view);
    });
    if (!result.error.isEmpty())
        return fail(result.error);
    // JsonRows cannot report a read failure itself, so it is checked here, after the job.
    if (!reader.error().isEmpty())
        return fail(reader.error());
    // The PDF is moved to its target name only after a successful job; every earlier return leaves
    // the target untouched.
    if (!request.pdf.isEmpty() && !print::putInPlace(written, request.pdf))
        return fail(QStringLiteral("cannot write %1: %2").arg(request.pdf, QString::fromLocal8Bit(std::strerror(errno))));
    // Reports on standard output, e.g. "1 page of 4 printed".
    std::printf("%d page%s of %d printed\n", result.pages, result.pages == 1 ? "" : "s", pages);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // The PDF writer compresses every page through fresh zlib buffers; keeping freed memory in the
    // heap spares the kernel zeroing those pages again for each waybill.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    // With these settings, freed memory at the top of the heap is kept up to 256 MiB, and only
    // blocks of 64 MiB or more come from mmap.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    // With no display available, Qt uses its offscreen platform, so the tool also runs on machines
    // without a screen. A QT_QPA_PLATFORM that is already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Fonts and prompts are installed before any layout is opened, so notices from the layout code
    // reach standard error.
    core::installFontTable();
    StderrPrompts prompts;
    core::setPrompts(&prompts);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Prints waybills of a Velbor layout from JSON records."));
    parser.addHelpOption();
    const QCommandLineOption home(QStringLiteral("home"), QStringLiteral("The program folder."), QStringLiteral("DIR"));
    const QCommandLineOption layoutName(QStringLiteral("layout"), QStringLiteral("The layout."), QStringLiteral("NAME"));
    const QCommandLineOption records(
        QStringLiteral("records"),
        QStringLiteral("JSON Lines (one object per line; - reads standard input), or a JSON object or array of objects."),
        QStringLiteral("FILE"));
    const QCommandLineOption sender(QStringLiteral("sender"), QStringLiteral("The sender, one JSON object."),
                                    QStringLiteral("FILE.json"));
    const QCommandLineOption memo(QStringLiteral("memo"),
                                  QStringLiteral("The records' long-text column (备注 as in the starter table)."),
                                  QStringLiteral("COLUMN"), QStringLiteral("备注"));
    const QCommandLineOption offsetX(QStringLiteral("offset-x"), QStringLiteral("Horizontal offset, 0.1 mm."),
                                     QStringLiteral("N"));
    const QCommandLineOption offsetY(QStringLiteral("offset-y"), QStringLiteral("Vertical offset, 0.1 mm."),
                                     QStringLiteral("N"));
    const QCommandLineOption dpi(QStringLiteral("dpi"), QStringLiteral("Resolution of PDF output."), QStringLiteral("N"),
                                 QStringLiteral("600"));
    const QCommandLineOption pdf(QStringLiteral("pdf"), QStringLiteral("Write a PDF file."), QStringLiteral("OUT.pdf"));
    const QCommandLineOption printerName(QStringLiteral("printer"), QStringLiteral("Print on this printer."),
                                         QStringLiteral("NAME"));
    const QCommandLineOption labelSheets(QStringLiteral("labels"),
                                         QStringLiteral("Print a label layout on sheets of the paper in use."));
    const QCommandLineOption copiesOption(QStringLiteral("copies"), QStringLiteral("Labels of each record (1 to 10000)."),
                                          QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption report(QStringLiteral("report"), QStringLiteral("Print a table report of the design set/NAME.tbl."),
                                    QStringLiteral("NAME"));
    const QCommandLineOption pages(QStringLiteral("pages"), QStringLiteral("Report or label-sheet pages FIRST to LAST."),
                                   QStringLiteral("FIRST-LAST"));
    const QCommandLineOption odd(QStringLiteral("odd"), QStringLiteral("Only the odd report pages."));
    const QCommandLineOption even(QStringLiteral("even"), QStringLiteral("Only the even report pages."));
    parser.addOptions({home, layoutName, records, sender, memo, offsetX, offsetY, dpi, pdf, printerName, labelSheets,
                       copiesOption, report, pages, odd, even});
    // process() handles --help and unknown options itself and exits the program.
    parser.process(app);

    bool dpiOk = false;
    // This is checked before the modes split, so a bad --dpi fails in every mode, even though only
    // PDF output uses it.
    const int resolution = parser.value(dpi).toInt(&dpiOk);
    if (!dpiOk || resolution < 72 || resolution > 4800)
        return fail(QStringLiteral("--dpi takes a resolution between 72 and 4800"));

    if (parser.isSet(report)) {
        // `isSet(pdf) == isSet(printerName)` is true when both or neither are given, which
        // enforces exactly one output.
        if (!parser.isSet(home) || !parser.isSet(records) || parser.isSet(layoutName) || parser.isSet(labelSheets) ||
            parser.isSet(pdf) == parser.isSet(printerName) || (parser.isSet(odd) && parser.isSet(even)))
            return fail(QStringLiteral("--report needs --home, --records and one of --pdf or --printer, at most one of "
                                       "--odd and --even, and no --layout or --labels (see --help)"));
        const print::PageFilter filter = parser.isSet(odd)    ? print::PageFilter::Odd
                                         : parser.isSet(even) ? print::PageFilter::Even
                                                              : print::PageFilter::All;
        return printReport({parser.value(home), parser.value(report), parser.value(records), parser.value(pages),
                            parser.value(pdf), parser.value(printerName), filter, resolution});
    }
    // Waybill and label runs need a layout; --odd and --even are accepted here but have no effect.
    if (!parser.isSet(home) || !parser.isSet(layoutName) || !parser.isSet(records) ||
        parser.isSet(pdf) == parser.isSet(printerName))
        return fail(QStringLiteral("needs --home, --layout, --records and one of --pdf or --printer (see --help)"));

    // An unset offset later falls back to the layout record's own offset.
    std::optional<waybill::Tenths> dx, dy;
    if (!parseTenths(parser.value(offsetX), dx) || !parseTenths(parser.value(offsetY), dy))
        return fail(QStringLiteral("--offset-x and --offset-y take whole numbers of 0.1 mm"));

    const bool labels = parser.isSet(labelSheets);
    bool copiesOk = false;
    const int copies = parser.value(copiesOption).toInt(&copiesOk);
    // For example, "0", "10001" and "two" are all refused.
    if (!copiesOk || copies < 1 || copies > 10000)
        return fail(QStringLiteral("--copies takes a number from 1 to 10000"));
    std::optional<std::pair<int, int>> pageRange;
    if (parser.isSet(pages)) {
        // Waybill runs refuse --pages, since they have no pages to select.
        if (!labels)
            return fail(QStringLiteral("--pages takes a page range of --labels or --report"));
        pageRange = parsePages(parser.value(pages));
        if (!pageRange)
            return 1;
    }

    const core::ProgramFolder folder(parser.value(home));
    const QString name = parser.value(layoutName);
    // The parameter file is checked first so the message can name it; openByName may still refuse
    // the file.
    if (!QFileInfo::exists(folder.layouts() + name + QStringLiteral(".cs")))
        return fail(QStringLiteral("no parameter file danju/%1.cs in %2").arg(name, folder.root()));
    waybill::WaybillLayout layout(folder);
    if (!layout.openByName(name))
        return fail(QStringLiteral("the parameter file danju/%1.cs cannot be used").arg(name));
    // As in the client: a record without a photo shows the blank picture.
    core::installStockFiles(folder);

    print::SheetGrid grid;
    std::optional<print::PaperSize> paper;
    if (labels) {
        // Label runs refuse any layout whose name lacks the marker string quoted in the message.
        if (!name.contains(QStringLiteral("标签")))
            return fail(QStringLiteral("%1 is no label layout: --labels prints layouts whose name has 标签").arg(name));
        QString paperError;
        paper = print::ReadPage(folder, &paperError);
        if (!paper)
            return fail(paperError);
        // The grid places labels on the page from the paper and the layout's length, height and
        // feed. A perPage() of 0 means not even one label fits, and the run stops before any
        // output is opened.
        grid = print::sheetGrid(*paper, layout.length().value(), layout.height().value(), int(layout.feed()));
        if (grid.perPage() == 0)
            return fail(QStringLiteral("纸张放不下一个标签，请检查纸张和标签尺寸！"));
    }

    // An empty --memo gives an empty list, so no column is treated as the memo.
    const QStringList memoFields = parser.value(memo).isEmpty() ? QStringList() : QStringList{parser.value(memo)};
    QString error;
    std::optional<waybill::MapRecord> senderRecord;
    if (parser.isSet(sender)) {
        const auto senderDoc = readJson(parser.value(sender), &error);
        if (!senderDoc)
            return fail(error);
        if (!senderDoc->isObject())
            return fail(QStringLiteral("%1: the sender must be one JSON object").arg(parser.value(sender)));
        // The sender is wrapped like the records, with the same memo column and the layout's
        // sender columns.
        senderRecord.emplace(senderDoc->object().toVariantMap(), memoFields, waybill::senderColumns(layout));
    } else if (!waybill::senderColumns(layout).isEmpty()) {
        return fail(QStringLiteral("layout %1 prints a sender: give it with --sender FILE.json").arg(name));
    }

    QPrinter printer(QPrinter::HighResolution);
    QTemporaryFile written;
    if (const std::optional<QString> failure =
            openOutput(printer, written, parser.value(pdf), parser.value(printerName), resolution))
        return fail(*failure);
    // Label sheets use the paper read from the program folder, fitted to the layout's feed;
    // waybills use the layout's own paper.
    if (!print::setPrinter1(printer, labels ? print::labelPaper(*paper, layout.feed()) : print::paperFor(layout)))
        return fail(QStringLiteral("不能正确设置打印机！"));
    // Offsets given on the command line override the offsets stored with the layout.
    const print::DeviceGeometry geometry = print::printfblvp(printer, dx.value_or(layout.record().offsetX()),
                                                             dy.value_or(layout.record().offsetY()));

    QFile input;
    QTemporaryFile spooled;
    const QString recordsName = parser.value(records) == QStringLiteral("-") ? QStringLiteral("standard input")
                                                                             : parser.value(records);
    if (parser.value(records) != QStringLiteral("-")) {
        input.setFileName(parser.value(records));
        if (!input.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1: %2").arg(recordsName, input.errorString()));
    } else if (!input.open(stdin, QIODevice::ReadOnly)) {
        return fail(QStringLiteral("cannot read standard input"));
    }
    QIODevice *source = &input;
    // A printer cannot take back pages once sent: every record is filled once before the job
    // begins, from a copy of standard input when the records come from there.
    const bool checkFirst = !parser.isSet(pdf);
    // A page range needs the number of records to check it against; that is one pass more.
    if ((checkFirst || pageRange) && input.isSequential()) {
        if (!spooled.open())
            return fail(QStringLiteral("cannot spool standard input: %1").arg(spooled.errorString()));
        while (!input.atEnd())
            spooled.write(input.read(1 << 20));
        source = &spooled;
    }
    RecordReader reader(*source, recordsName);

    // The layout's recipient columns bound every record.
    const QStringList columns = waybill::recipientColumns(layout);
    const QDateTime now = QDateTime::currentDateTime();
    std::optional<waybill::MapRecord> current;
    // The fill starts with no recipient, and readRecord points it at `current` for each record.
    // All records share the one timestamp `now`.
    waybill::FillInput fillInput{nullptr, senderRecord ? &*senderRecord : nullptr, {}, now};
    // The next record becomes the one `fillInput` fills from.
    const auto readRecord = [&] {
        const std::optional<QJsonObject> row = reader.next();
        // A clean end gives End; a reader failure gives Stop with the reader's message.
        if (!row)
            return reader.error().isEmpty() ? print::PageFill{print::PageFill::End, {}}
                                            : print::PageFill{print::PageFill::Stop, reader.error()};
        // Keys a record lacks are empty columns, so nothing of the record before stays on the form.
        current.emplace(row->toVariantMap(), memoFields, columns);
        // emplace replaces `current` for each record, so fillInput always points at the latest
        // record read.
        fillInput.khzl = &*current;
        fillInput.searchFields = current->fieldNames();
        return print::PageFill{};
    };
    // Reads the next record and fills the layout from it. i is the zero-based record index, shown
    // from 1 in errors.
    const auto fillPage = [&](qint64 i) {
        const print::PageFill read = readRecord();
        if (read.result != print::PageFill::Draw)
            return read;
        // A fill failure stops the job with the record number, e.g. "record 3: ..." for i = 2.
        if (const std::optional<QString> failure = waybill::SetKhZl_To_TongXunDanJu(layout, fillInput))
            return print::PageFill{print::PageFill::Stop, QStringLiteral("record %1: %2").arg(i + 1).arg(*failure)};
        return print::PageFill{};
    };

    // By default, every page is printed.
    int firstPage = 1, lastPage = std::numeric_limits<int>::max();
    if (checkFirst || pageRange) {
        if (!reader.start())
            return fail(reader.error());
        qint64 count = 0;
        for (;; ++count) {
            // With a printer, every record is read and filled once, so a bad record fails before
            // anything is sent. With only a page range, records are just read and counted.
            const print::PageFill page = checkFirst ? fillPage(count) : readRecord();
            if (page.result == print::PageFill::End)
                break;
            if (page.result == print::PageFill::Stop)
                return fail(page.error);
        }
        // An input without records is an error here, rather than an empty job.
        if (count == 0)
            return fail(QStringLiteral("no records in %1").arg(recordsName));
        if (pageRange) {
            // The requested pages are checked against the record count, the copies and the grid,
            // which yields the first and last page to print.
            const print::LabelRun run(grid, print::PrintMode::Range, count, copies, pageRange->first, pageRange->second);
            if (!run.error().isEmpty())
                return fail(run.error());
            firstPage = run.firstPage();
            lastPage = run.lastPage();
        }
    }
    // Rewinds for printing; without a check pass, this is the reader's first start.
    if (!reader.start())
        return fail(reader.error());
    // printLabels gets fillInput together with a callback that only reads records, adding the
    // record number to any read error.
    const print::JobResult result =
        labels ? print::printLabels(printer, layout, geometry, grid, copies, firstPage, lastPage, fillInput,
                                    [&](qint64 i) {
                                        const print::PageFill read = readRecord();
                                        return read.result == print::PageFill::Stop
                                                   ? print::PageFill{read.result, QStringLiteral("record %1: %2").arg(i + 1).arg(read.error)}
                                                   : read;
                                    })
               : print::printWaybills(printer, layout, fillInput.searchFields, geometry, fillPage);
    if (!result.error.isEmpty())
        return fail(result.error);
    // Zero pages without an error means the input held no record, e.g. an empty file that was
    // streamed without a check pass.
    if (result.pages == 0)
        return fail(QStringLiteral("no records in %1").arg(recordsName));
    // The same step from temporary file to target as in printReport.
    if (parser.isSet(pdf) && !print::putInPlace(written, parser.value(pdf)))
        return fail(QStringLiteral("cannot write %1: %2").arg(parser.value(pdf), QString::fromLocal8Bit(std::strerror(errno))));
    const char *what = labels ? "label" : "waybill";
    // Prints result.pages with the noun for the mode, e.g. "1 waybill printed".
    std::printf("%d %s%s printed\n", result.pages, what, result.pages == 1 ? "" : "s");
    return 0;
}
