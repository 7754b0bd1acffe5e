/*
 * Reads xlsx workbooks for the import. The constructor opens the zip archive and reads the sheet
 * list, the shared strings and the styles that mark date cells. select() opens one sheet, takes
 * its first row as the column names and uses the <dimension> range, when there is one, for the
 * first column and the row count. Each sheet is parsed by XmlScanner, fed by InflatedAhead, which
 * inflates the zip entry on a thread of its own. readSheetRow() drives the scanner one <row> at a
 * time through sheetStart() and sheetEnd(), and readRow() fills gaps in the row numbers with empty
 * rows.
 */
#include "xlsx_reader.h"

#include "core/bounded_queue.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QXmlStreamReader>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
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
    // When zip_fopen fails, file_ stays null and the device stays closed; callers check exists()
    // before any read.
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
        // A negative zip_fread result marks the entry failed, so a broken stream can be told apart
        // from a clean end, which reads 0 bytes.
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

// Reads a whole part in 64 KiB steps. A missing required part, a read error, or a part longer than
// SmallPartLimit throws the damaged-workbook error; a missing optional part gives empty bytes.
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
std::string_view localName(std::string_view name)
{
    const auto colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool isXmlSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// What the scanner looks through is mostly a few bytes long (a tag, a cell's text): a plain loop
// first, memchr and memcmp only past that, where their calls pay.
const char *findChar(const char *p, const char *end, char c)
{
    for (int i = 0; i < 16 && p < end; ++i, ++p)
        if (*p == c)
            return p;
    return p < end ? static_cast<const char *>(std::memchr(p, c, size_t(end - p))) : nullptr;
}

bool contains(std::string_view text, char c) { return findChar(text.data(), text.data() + text.size(), c) != nullptr; }

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// An element, attribute or type name against a literal.
template <size_t N>
bool is(std::string_view name, const char (&literal)[N])
{
    return sameName(name, std::string_view(literal, N - 1));
}

// Line breaks in a stretch of a part, for the line an error is on: a machine-written part has few.
qint64 countLines(const char *p, size_t size)
{
    qint64 lines = 0;
    const char *end = p + size;
    while (const void *found = std::memchr(p, '\n', size_t(end - p))) {
        ++lines;
        p = static_cast<const char *>(found) + 1;
    }
    return lines;
}

// Well-formed UTF-8, the common ASCII runs checked eight bytes at a time.
bool isUtf8(std::string_view text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        if (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            // A word with no high bit set in any of its bytes is eight ASCII characters and is
            // passed over at once.
            if ((word & 0x8080808080808080ULL) == 0) {
                p += 8;
                continue;
            }
        }
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        char32_t code = 0;
        // Lead bytes 0x80 to 0xC1 and 0xF5 upward never start a valid sequence, so overlong 2-byte
        // forms are already refused here.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        if (end - p < length)
            return false;
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        // Overlong 3- and 4-byte forms, surrogates and values past 0x10FFFF fail even when their
        // continuation bytes are well formed.
        if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        p += length;
    }
    return true;
}

void appendUtf8(std::string &out, char32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// Character data with its entity and character references replaced; false for an unknown entity or
// a character XML does not allow.
bool decodeReferences(std::string_view raw, std::string &out)
{
    // Copies the text up to each '&' and replaces the reference up to the next ';': "a&amp;b&#65;"
    // becomes "a&bA". A '&' with no ';' after it fails.
    out.clear();
    size_t i = 0;
    while (i < raw.size()) {
        const size_t amp = raw.find('&', i);
        out.append(raw.substr(i, amp == std::string_view::npos ? std::string_view::npos : amp - i));
        if (amp == std::string_view::npos)
            break;
        const size_t semicolon = raw.find(';', amp);
        if (semicolon == std::string_view::npos)
            return false;
        const std::string_view entity = raw.substr(amp + 1, semicolon - amp - 1);
        if (entity == "lt") {
            out += '<';
        } else if (entity == "gt") {
            out += '>';
        } else if (entity == "amp") {
            out += '&';
        } else if (entity == "quot") {
            out += '"';
        } else if (entity == "apos") {
            out += '\'';
        } else if (entity.size() >= 2 && entity[0] == '#') {
            // Only a lowercase x marks hex; "&#X41;" fails because "X41" does not parse as
            // decimal.
            const bool hex = entity[1] == 'x';
            const std::string_view digits = entity.substr(hex ? 2 : 1);
            quint32 code = 0;
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
            // The whole digit run must parse. Tab, line feed and carriage return are the only
            // codes below 0x20 that are let through; surrogates, 0xFFFE and 0xFFFF are refused.
            if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || code > 0x10FFFF ||
                (code < 0x20 && code != 0x9 && code != 0xA && code != 0xD) || (code >= 0xD800 && code <= 0xDFFF) ||
                code == 0xFFFE || code == 0xFFFF)
                return false;
            appendUtf8(out, char32_t(code));
        } else {
            return false;
        }
        i = semicolon + 1;
    }
    return true;
}

// A zip entry inflated on a thread of its own, a few chunks ahead of its parse.
class InflatedAhead {
public:
    // Bytes inflated per chunk; it is also the least amount XmlScanner::more() adds to its buffer.
    static constexpr qint64 Chunk = 256 * 1024;

    // entry_ is declared before thread_, so it is built before the thread starts, and the thread
    // starts only for an entry that exists.
    InflatedAhead(zip_t *archive, const QString &name) : entry_(archive, name)
    {
        if (entry_.exists())
            thread_ = std::thread([this] { run(); });
    }
    // The queue is stopped before the join; run() returns as soon as push() reports false, instead
    // of inflating the rest of the entry.
    ~InflatedAhead()
    {
        chunks_.stop();
        if (thread_.joinable())
            thread_.join();
    }
    InflatedAhead(const InflatedAhead &) = delete;
    InflatedAhead &operator=(const InflatedAhead &) = delete;

    bool exists() const { return entry_.exists(); }
    // The next chunk; nothing at the end of the entry. Throws EntryFailed.
    std::optional<QByteArray> next() { return chunks_.pop(); }

    struct EntryFailed {};

private:
    // Puts Chunk-sized pieces into the queue until the entry ends (finish), fails (next() then
    // throws EntryFailed to the consumer) or a push is refused.
    void run()
    {
        for (;;) {
            QByteArray chunk(Chunk, Qt::Uninitialized);
            const qint64 n = entry_.read(chunk.data(), Chunk);
            if (n < 0 || entry_.failed())
                return chunks_.fail(std::make_exception_ptr(EntryFailed{}));
            if (n == 0)
                return chunks_.finish();
            chunk.truncate(n);
            if (!chunks_.push(std::move(chunk)))
                return;
        }
    }

    ZipEntry entry_;
    core::BoundedQueue<QByteArray> chunks_{4};
    std::thread thread_;
};

// A large part (a sheet, the shared strings) read as it inflates by a pull parser made for these
// machine-written parts, several times faster than a general parser: elements, attributes, text
// with the five named entities and character references, CDATA, comments and processing
// instructions. A document type is refused; anything malformed or cut short fails the part. Names,
// texts and attribute values handed out stay valid until the next call of next().
class XmlScanner {
public:
    // Finished comes only after the root element closed with nothing but white space after it;
    // once Failed is returned, every later call returns Failed too.
    enum class Token { Start, End, Text, Finished, Failed };

    XmlScanner(zip_t *archive, const QString &name) : entry_(archive, name) {}

    bool exists() const { return entry_.exists(); }

    Token next()
    {
        if (failed_)
            return Token::Failed;
        // A self-closing tag gave its Start on the previous call; its End is returned here without
        // scanning.
        if (closePending_) {
            closePending_ = false;
            close();
            return Token::End;
        }
        for (;;) {
            switch (scan()) {
            case Scan::Token:
                return token_;
            case Scan::Malformed:
                return fail(Problem::Malformed);
            case Scan::Incomplete:
                // pos_ does not move on an incomplete token, so once more() has added bytes the
                // token is scanned again from its start, and a tag split across chunks is read
                // whole.
                if (more())
                    break;
                if (failed_)
                    return Token::Failed;
                // At the real end of the part, an open element, a missing root or non-space bytes
                // left over mean the part was cut short.
                if (!stack_.empty() || !rootClosed_ ||
                    !std::all_of(buffer_.begin() + std::ptrdiff_t(pos_), buffer_.begin() + std::ptrdiff_t(end_), isXmlSpace))
                    return fail(Problem::Incomplete);
                return Token::Finished;
            }
        }
    }

    // The current Start or End element's name after its prefix.
    std::string_view name() const { return name_; }
    // The current Text, references replaced.
    std::string_view text() const { return text_; }
    // An attribute of the current Start element by its name after the prefix, references replaced;
    // nothing when absent or malformed. Valid until the next call.
    template <size_t N>
    std::optional<std::string_view> attribute(const char (&name)[N])
    {
        // A value without '&' is returned as a view into the buffer; a decoded value is written
        // into scratch_, which the next decoding call overwrites.
        for (const auto &[attributeName, raw] : attributes_) {
            if (!is(attributeName, name))
                continue;
            if (!contains(raw, '&'))
                return raw;
            if (!decodeReferences(raw, scratch_))
                return std::nullopt;
            return std::string_view(scratch_);
        }
        return std::nullopt;
    }

    // Right after a Start token: the element's content and its end tag at once when the content is
    // text alone, references replaced (valid until the next call); nothing otherwise, the scan going
    // on as before. A cell's value takes one token instead of three.
    std::optional<std::string_view> leafText()
    {
        // Works only right after a Start token, before anything else was consumed; a pending
        // self-close has no content to take.
        if (failed_ || closePending_ || token_ != Token::Start)
            return std::nullopt;
        // Only the bytes already buffered are searched. If the end tag has not been inflated yet,
        // this declines and next() reads the element the usual way.
        const char *lt = findChar(at(pos_), at(end_), '<');
        if (!lt)
            return std::nullopt;
        const size_t stop = size_t(lt - buffer_.data());
        const std::string_view open = stack_.back();
        // For an open <v>, the end tag "</v>" is 2 + 1 + 1 = 4 bytes.
        const size_t closing = 2 + open.size() + 1; // "</name>"
        // The end tag must repeat the open name exactly, prefix included, with '>' right after it.
        // "</v >" or a child element makes this decline.
        if (end_ - stop < closing || at(stop)[1] != '/' || !sameName(std::string_view(at(stop + 2), open.size()), open) ||
            at(stop + 2 + open.size())[0] != '>')
            return std::nullopt;
        const std::string_view raw(at(pos_), stop - pos_);
        // Bad UTF-8 or a bad reference also declines here, leaving next() to report the part as
        // malformed when it scans the same bytes.
        if (!isUtf8(raw))
            return std::nullopt;
        std::string_view text = raw;
        if (contains(raw, '&')) {
            if (!decodeReferences(raw, textBuffer_))
                return std::nullopt;
            text = textBuffer_;
        }
        // Content and end tag are consumed together and the element is popped, so the caller never
        // gets this element's End token.
        pos_ = stop + closing;
        close();
        token_ = Token::End;
        return text;
    }

    // Called by the consumer: the content is wrong; next() fails from now on.
    void reject() { fail(Problem::Incomplete); }

    QString errorString() const
    {
        if (problem_ == Problem::Incomplete)
            return QStringLiteral("数据不完整");
        // The line is 1-based: the line breaks in bytes already dropped by more(), plus those
        // before pos_ in the buffer, plus one.
        const qint64 line = lines_ + countLines(buffer_.data(), pos_) + 1;
        return QStringLiteral("格式错误（第%1行）").arg(line);
    }

private:
    enum class Scan { Token, Incomplete, Malformed };
    enum class Problem { None, Malformed, Incomplete };
    // A single token (a text, a tag) longer than this is not a worksheet's.
    static constexpr size_t MaxToken = 64 * 1024 * 1024;

    Token fail(Problem problem)
    {
        // The first problem is the one reported; later failures keep it.
        if (!failed_)
            problem_ = problem;
        failed_ = true;
        return Token::Failed;
    }

    // Keeps the unread part and adds at least as much again; false at the end of the part or on
    // failure.
    bool more()
    {
        if (finished_)
            return false;
        // Consumed bytes are counted for error lines, then dropped by moving the unread tail to
        // the front. Views into the buffer go stale here, so the data of every token is valid only
        // until the next next().
        if (pos_ > 0) {
            lines_ += countLines(buffer_.data(), pos_);
            std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
            end_ -= pos_;
            pos_ = 0;
        }
        const size_t before = end_;
        // Asking for at least as much as is already unread doubles the buffered text on each try:
        // an unfinished token of 1 MiB brings in at least 1 MiB more. A long token is therefore
        // rescanned only as often as the buffer doubles, not once per chunk.
        const size_t want = std::max(size_t(InflatedAhead::Chunk), end_);
        while (end_ - before < want) {
            std::optional<QByteArray> chunk;
            try {
                chunk = entry_.next();
            } catch (const InflatedAhead::EntryFailed &) {
                fail(Problem::Incomplete);
                return false;
            }
            if (!chunk) {
                finished_ = true;
                break;
            }
            // The buffered bytes, which start at the unfinished token, may not grow past MaxToken.
            if (end_ + size_t(chunk->size()) > MaxToken) {
                fail(Problem::Malformed);
                return false;
            }
            // Grows to at least twice its size, so adding chunks does not reallocate on every
            // call.
            if (buffer_.size() < end_ + size_t(chunk->size()))
                buffer_.resize(std::max(end_ + size_t(chunk->size()), 2 * buffer_.size()));
            std::memcpy(buffer_.data() + end_, chunk->constData(), size_t(chunk->size()));
            // Checked on the part's first chunk only: when it starts with these three bytes,
            // scanning begins after them.
            if (!started_ && chunk->startsWith("\xEF\xBB\xBF"))
                pos_ = 3;
            started_ = true;
            end_ += size_t(chunk->size());
        }
        // False when nothing new arrived, which next() takes as the end of the part.
        return end_ > before;
    }

    const char *at(size_t i) const { return buffer_.data() + i; }
    // The first place of `what` at or after `from`, or npos.
    size_t find(std::string_view what, size_t from) const
    {
        const std::string_view rest(at(from), end_ - from);
        return rest.find(what);
    }

    Scan scan()
    {
        for (;;) {
            if (pos_ >= end_)
                return Scan::Incomplete;
            // Text between tags. Outside the root only white space is allowed, and it is skipped.
            // Inside an element the text becomes a Text token. With no '<' after it yet, the scan
            // is incomplete, because the text may go on in the next chunk.
            if (at(pos_)[0] != '<') {
                const char *lt = findChar(at(pos_), at(end_), '<');
                if (!lt)
                    return Scan::Incomplete;
                const size_t stop = size_t(lt - buffer_.data());
                const std::string_view raw(at(pos_), stop - pos_);
                if (stack_.empty()) {
                    if (!std::all_of(raw.begin(), raw.end(), isXmlSpace))
                        return Scan::Malformed;
                    pos_ = stop;
                    continue;
                }
                if (!isUtf8(raw))
                    return Scan::Malformed;
                if (!contains(raw, '&')) {
                    text_ = raw;
                } else {
                    if (!decodeReferences(raw, textBuffer_))
                        return Scan::Malformed;
                    text_ = textBuffer_;
                }
                pos_ = stop;
                token_ = Token::Text;
                return Scan::Token;
            }
            if (end_ - pos_ < 2)
                return Scan::Incomplete;
            const char second = at(pos_ + 1)[0];
            // Processing instructions, the XML declaration among them, are skipped whole.
            if (second == '?') {
                const size_t close = find("?>", pos_ + 2);
                if (close == std::string_view::npos)
                    return Scan::Incomplete;
                pos_ += 2 + close + 2;
                continue;
            }
            if (second == '!') {
                // Nine bytes are needed to recognise "<![CDATA[", so a comment also waits until
                // nine bytes are buffered.
                if (end_ - pos_ < 9)
                    return Scan::Incomplete;
                const std::string_view head(at(pos_), 9);
                if (head.substr(0, 4) == "<!--") {
                    const size_t close = find("-->", pos_ + 4);
                    if (close == std::string_view::npos)
                        return Scan::Incomplete;
                    pos_ += 4 + close + 3;
                    continue;
                }
                // Any other "<!" form, a document type among them, is malformed; so is CDATA
                // outside an element.
                if (head != "<![CDATA[" || stack_.empty())
                    return Scan::Malformed;
                const size_t close = find("]]>", pos_ + 9);
                if (close == std::string_view::npos)
                    return Scan::Incomplete;
                // CDATA content is handed out without reference decoding, but it must still be
                // valid UTF-8.
                text_ = std::string_view(at(pos_ + 9), close);
                if (!isUtf8(text_))
                    return Scan::Malformed;
                pos_ += 9 + close + 3;
                token_ = Token::Text;
                return Scan::Token;
            }
            if (second == '/')
                return endTag();
            return startTag();
        }
    }

    Scan endTag()
    {
        const char *gt = findChar(at(pos_), at(end_), '>');
        if (!gt)
            return Scan::Incomplete;
        const size_t close = size_t(gt - buffer_.data());
        std::string_view tag(at(pos_ + 2), close - pos_ - 2);
        // White space is allowed before the '>' of an end tag. The name must then equal the
        // innermost open name exactly, prefix included, so "</x:row>" does not close "<row>".
        while (!tag.empty() && isXmlSpace(tag.back()))
            tag.remove_suffix(1);
        if (stack_.empty() || !sameName(tag, stack_.back()))
            return Scan::Malformed;
        pos_ = close + 1;
        this->close();
        token_ = Token::End;
        return Scan::Token;
    }

    // Ends the innermost open element, its name kept for name().
    void close()
    {
        endName_ = std::move(stack_.back());
        stack_.pop_back();
        // Set once the outermost element ends; startTag() then refuses a second root.
        rootClosed_ = stack_.empty();
        name_ = localName(endName_);
    }

    Scan startTag()
    {
        if (rootClosed_)
            return Scan::Malformed;
        size_t p = pos_ + 1;
        const auto nameEnds = [](char c) { return isXmlSpace(c) || c == '/' || c == '>'; };
        while (p < end_ && !nameEnds(at(p)[0]))
            ++p;
        if (p >= end_)
            return Scan::Incomplete;
        const std::string_view tag(at(pos_ + 1), p - pos_ - 1);
        // A name may not be empty, may not hold markup or quote characters, and may not start with
        // a digit, '-' or '.'.
        if (tag.empty() || tag.find_first_of("<&\"'=") != std::string_view::npos ||
            (tag[0] >= '0' && tag[0] <= '9') || tag[0] == '-' || tag[0] == '.')
            return Scan::Malformed;
        attributes_.clear();
        bool selfClosing = false;
        for (;;) {
            const size_t gap = p;
            while (p < end_ && isXmlSpace(at(p)[0]))
                ++p;
            if (p >= end_)
                return Scan::Incomplete;
            const char c = at(p)[0];
            if (c == '>') {
                ++p;
                break;
            }
            if (c == '/') {
                if (p + 1 >= end_)
                    return Scan::Incomplete;
                if (at(p + 1)[0] != '>')
                    return Scan::Malformed;
                selfClosing = true;
                p += 2;
                break;
            }
            // Each attribute must follow white space: in <c r="A1"t="s">, the t attribute makes
            // the tag malformed.
            if (p == gap)
                return Scan::Malformed;
            const size_t nameStart = p;
            while (p < end_ && !isXmlSpace(at(p)[0]) && at(p)[0] != '=' &&
                   at(p)[0] != '>' && at(p)[0] != '/')
                ++p;
            const std::string_view attributeName(at(nameStart), p - nameStart);
            while (p < end_ && isXmlSpace(at(p)[0]))
                ++p;
            if (p >= end_)
                return Scan::Incomplete;
            if (attributeName.empty() || at(p)[0] != '=')
                return Scan::Malformed;
            ++p;
            while (p < end_ && isXmlSpace(at(p)[0]))
                ++p;
            if (p >= end_)
                return Scan::Incomplete;
            const char quote = at(p)[0];
            if (quote != '"' && quote != '\'')
                return Scan::Malformed;
            const char *closing = findChar(at(p + 1), at(end_), quote);
            if (!closing)
                return Scan::Incomplete;
            const size_t valueEnd = size_t(closing - buffer_.data());
            const std::string_view value(at(p + 1), valueEnd - p - 1);
            if (contains(value, '<'))
                return Scan::Malformed;
            // Only the local name is kept, so attribute("r") also matches "x:r". Values stay raw
            // until attribute() decodes them.
            attributes_.emplace_back(localName(attributeName), value);
            p = valueEnd + 1;
        }
        // stack_ holds owned copies because more() may move or refill the buffer the tag came
        // from; close() relies on them for end-tag names.
        stack_.emplace_back(tag);
        name_ = localName(stack_.back());
        pos_ = p;
        closePending_ = selfClosing;
        token_ = Token::Start;
        return Scan::Token;
    }

    InflatedAhead entry_;
    std::vector<char> buffer_;
    size_t pos_ = 0;
    size_t end_ = 0;
    qint64 lines_ = 0;
    bool started_ = false;
    bool finished_ = false;
    bool failed_ = false;
    Problem problem_ = Problem::None;
    Token token_ = Token::Finished;
    std::vector<std::string> stack_;
    std::string endName_;
    std::string_view name_; // after the prefix
    bool closePending_ = false;
    bool rootClosed_ = false;
    std::vector<std::pair<std::string_view, std::string_view>> attributes_; // local name, raw value
    std::string_view text_;
    std::string textBuffer_;
    std::string scratch_;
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
    // <rPh> may nest, so a depth counter is kept; a <t> opened at any depth inside it is not
    // collected.
    void start(std::string_view name)
    {
        if (is(name, "rPh"))
            ++phonetic_;
        else if (is(name, "t") && phonetic_ == 0)
            inText_ = true;
    }
    void end(std::string_view name)
    {
        if (is(name, "rPh"))
            --phonetic_;
        else if (is(name, "t"))
            inText_ = false;
    }
    void text(std::string_view t)
    {
        if (inText_)
            text_.append(t);
    }
    std::string_view result() const { return text_; }

private:
    std::string text_;
    bool inText_ = false;
    int phonetic_ = 0;
};

// Column letters must be uppercase and are read in base 26 with A as 1: "AB12" gives column 28 and
// row 12, and "XFD1" gives 24·676 + 6·26 + 4 = 16384. Letters stop being added once the column
// passes 16384, so a long run cannot overflow. A reference without letters or digits, with row 0
// or with trailing characters fails.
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

// A number as Excel writes one: digits with an optional sign, point and exponent, and nothing else
// (anything unusual goes through QString's parse).
std::optional<double> plainNumber(std::string_view text)
{
    // "+5" and " 5" are not taken here and fall through to QString's parse. "-inf" parses but is
    // not finite, so it is refused.
    if (text.empty() || !((text[0] >= '0' && text[0] <= '9') || text[0] == '-' || text[0] == '.'))
        return std::nullopt;
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(number))
        return std::nullopt;
    return number;
}

// Looks for y, m, d, h or s outside quoted text, escaped characters and square brackets:
// "yyyy-mm-dd" counts as a date format, while "0.00" and "[Red]0" do not.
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

// Built-in format ids counted as dates when the styles part has no custom format under that id.
bool isDateFormatId(int id) { return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58); }

QString dateText(double serial, bool date1904)
{
    // Negative, non-finite or too large serials are shown as plain numbers.
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466)
        return QString::number(serial);
    // Serial 61.5 gives 5313600 seconds, so days is 61 and rest is 43200. days drops to 60 for the
    // missing leap day, and the text is the base date plus 60 days, followed by " 12:00:00".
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
    // A whole-day serial gives the date alone.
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
            // The stream name is searched for as UTF-16 bytes, in QString's byte order, within the
            // next 16 MiB of the file.
            const QByteArray head = file.read(16 * 1024 * 1024);
            const QString name = QStringLiteral("EncryptionInfo");
            const QByteArray utf16(reinterpret_cast<const char *>(name.utf16()), name.size() * 2);
            if (head.contains(utf16))
                throw ReadError(QStringLiteral("工作簿%1设有密码（已加密），不能导入。").arg(path));
            throw ReadError(QStringLiteral("文件%1是Excel 97-2003工作簿，请按.xls文件导入。").arg(path));
        }
        // The file is closed before libzip opens it again by name.
        file.close();
        int error = 0;
        archive_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
        if (!archive_)
            throw ReadError(damaged(path));
        // A constructor that throws runs no destructor, so the archive is discarded here before
        // the exception is passed on.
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
        // zip_discard runs in this body, before members are destroyed, so the sheet scanner and
        // its inflating thread, which read from the archive, are reset first.
        closeSheet();
        zip_discard(archive_);
    }

    QStringList tables() const override { return sheetNames_; }

    void select(const QString &table) override
    {
        // Cleared first, so a failed select leaves readRow() returning false.
        selected_.clear();
        const int index = int(sheetNames_.indexOf(table));
        if (index < 0)
            throw ReadError(QStringLiteral("工作簿%1中没有工作表%2").arg(path(), table));
        openSheet(sheetParts_[index]);
        sheetIndex_ = index;
        // The first row names the columns.
        dimension_ = {};
        QVariantList header;
        qint64 headerRow = 0;
        firstColumn_ = 1;
        // With columnCount_ at -1 and firstColumn_ at 1, the header row keeps every cell at its
        // sheet position, and beginRow() starts it with no width.
        columnCount_ = -1;
        row_.clear();
        if (readSheetRow(row_, headerRow)) {
            header = row_.values(0);
            // Empty trailing cells do not add columns.
            while (!header.isEmpty() && header.last().isNull())
                header.removeLast();
        }
        // With a dimension of B2:D10 and headings in B to D, the header list is [null, B, C, D];
        // one leading entry is dropped, leaving three names.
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
        rowCount_ = -1;
        // For B2:D10 with the header on row 2, this gives 10 − 2 = 8 rows. Otherwise rowCount_
        // stays -1 until rowCount() counts.
        if (dimension_.valid && headerRow > 0)
            rowCount_ = std::max<qint64>(0, dimension_.lastRow - headerRow);
        selected_ = table;
    }

    QStringList columns() const override { return columns_; }

    qint64 rowCount() override
    {
        // The count comes from a second reader over the same file, so this reader's position in
        // the sheet is not disturbed.
        if (rowCount_ < 0) {
            // No dimension: count the rows with a second pass over the sheet.
            XlsxReader counter(path());
            counter.setProgress(progress_);
            counter.select(selected_);
            SourceRows rows;
            qint64 n = 0;
            // Empty gap rows are counted too, because the counter's readRow() fills them in just
            // as this reader's does; clearing keeps only one row in memory.
            while (counter.readRow(rows)) {
                ++n;
                rows.clear();
            }
            rowCount_ = n;
        }
        return rowCount_;
    }

    bool readRow(SourceRows &rows) override
    {
        if (selected_.isEmpty())
            return false;
        // With the header on row 1 and the next <row> numbered 4: that row is held back, rows 2
        // and 3 come out empty on this call and the next, and row 4 is handed out on the third
        // call.
        if (pendingRow_ > 0) {
            // A gap before the row already read: empty rows, as the sheet shows them.
            if (expectedRow_ < pendingRow_) {
                emptyRow(rows);
                ++expectedRow_;
                return true;
            }
            rows.append(row_, 0);
            pendingRow_ = 0;
            ++expectedRow_;
            return true;
        }
        qint64 number = 0;
        if (!readSheetRow(rows, number))
            return false;
        if (number > expectedRow_) {
            // The row waits while empty rows stand for the missing ones before it.
            row_.clear();
            row_.append(rows, rows.size() - 1);
            rows.removeLast();
            emptyRow(rows);
            pendingRow_ = number;
            ++expectedRow_;
            return true;
        }
        expectedRow_ = number + 1;
        return true;
    }

    // Adds the header row's number: with the header on row 3, dataRow 1 is reported as 第4行.
    QString rowPlace(qint64 dataRow) const override { return QStringLiteral("第%1行").arg(headerRow_ + dataRow); }

private:
    // The <dimension> range, set only when both corners parse and are in order.
    struct Dimension {
        bool valid = false;
        int firstColumn = 1, lastColumn = 0;
        qint64 firstRow = 1, lastRow = 0;
    };

    void readWorkbook()
    {
        QHash<QString, QString> targets;
        {
            // A relationship target is taken relative to xl/ unless it starts with '/':
            // "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", and "/xl/a.xml" becomes
            // "xl/a.xml".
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
                // The relationship id is matched by its local name, whatever prefix it carries.
                for (const QXmlStreamAttribute &attribute : a)
                    if (attribute.name() == QLatin1String("id"))
                        id = attribute.value().toString();
                const QString part = targets.value(id);
                // A sheet whose relationship id has no target is left out; sheetNames_ and
                // sheetParts_ stay in step by index.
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
        XmlScanner xml(archive_, QStringLiteral("xl/sharedStrings.xml"));
        // Without this part, no shared strings are loaded, and any shared-string cell later
        // rejects its sheet.
        if (!xml.exists())
            return;
        RunCollector item;
        bool inItem = false;
        for (;;) {
            switch (xml.next()) {
            case XmlScanner::Token::Start:
                if (is(xml.name(), "si")) {
                    item.begin();
                    inItem = true;
                } else if (inItem) {
                    item.start(xml.name());
                }
                break;
            case XmlScanner::Token::End:
                if (is(xml.name(), "si")) {
                    // Each string is appended to shared_, and its end offset is recorded: "ab", ""
                    // and "xyz" give "abxyz" with ends {2, 2, 5}.
                    shared_.append(item.result());
                    sharedEnds_.push_back(qsizetype(shared_.size()));
                    inItem = false;
                } else if (inItem) {
                    item.end(xml.name());
                }
                break;
            case XmlScanner::Token::Text:
                item.text(xml.text());
                break;
            case XmlScanner::Token::Finished:
                return;
            case XmlScanner::Token::Failed:
                throw ReadError(damaged(path()));
            }
        }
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
                // numFmt entries are recorded by id. Each xf inside cellXfs then adds one flag at
                // its position, the same index a cell's s attribute refers to.
                if (xml.name() == QLatin1String("numFmt"))
                    customFormats.insert(xml.attributes().value(QLatin1String("numFmtId")).toInt(),
                                         xml.attributes().value(QLatin1String("formatCode")).toString());
                else if (xml.name() == QLatin1String("cellXfs"))
                    inCellXfs = true;
                else if (inCellXfs && xml.name() == QLatin1String("xf")) {
                    const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                    // A numFmt recorded earlier under the same id takes precedence over the
                    // built-in id table.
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
        sheet_ = std::make_unique<XmlScanner>(archive_, part);
        if (!sheet_->exists())
            throw ReadError(damaged(path()));
        pendingRow_ = 0;
        rowsRead_ = 0;
        lastRowNumber_ = 0;
        // The parse flags are reset so a sheet opened after a failed or unfinished one starts
        // clean.
        inRow_ = rowReady_ = inCell_ = inValue_ = inInline_ = false;
    }

    void closeSheet() { sheet_.reset(); }

    [[noreturn]] void sheetDamaged()
    {
        throw ReadError(QStringLiteral("工作簿%1的工作表%2已损坏，不能读取：%3")
                            .arg(path(), sheetNames_.value(sheetIndex_), sheet_->errorString()));
    }

    void sheetStart(std::string_view name)
    {
        // Inside a cell: <v> holds the value, <is> an inline string, and elements inside <is> go
        // to the run collector.
        if (inCell_) {
            if (is(name, "v")) {
                hasValue_ = true;
                // inValue_ is set only when the value did not come in one piece through
                // leafText(), so later Text tokens are added to it.
                if (const auto text = sheet_->leafText())
                    value_.append(*text);
                else
                    inValue_ = true;
            } else if (is(name, "is")) {
                inInline_ = true;
                hasInline_ = true;
                inline_.begin();
            } else if (inInline_) {
                inline_.start(name);
                if (is(name, "t"))
                    if (const auto text = sheet_->leafText()) {
                        inline_.text(*text);
                        // leafText() consumed the </t> end tag, so the collector's text run is
                        // closed here by hand.
                        inline_.end("t");
                    }
            }
        } else if (is(name, "c") && inRow_) {
            // A cell without r takes the column after the previous cell; a malformed r rejects the
            // whole sheet.
            int column = nextColumn_;
            qint64 cellRow = 0;
            const auto ref = sheet_->attribute("r");
            if (ref && !ref->empty() && !parseCellReference(*ref, column, cellRow))
                return sheet_->reject();
            // Reached only through cells without r, since parseCellReference already refuses
            // columns past 16384.
            if (column > 16384)
                return sheet_->reject();
            nextColumn_ = column + 1;
            cellColumn_ = column;
            // Copied into a std::string because attribute views last only until the next scanner
            // call.
            cellType_ = sheet_->attribute("t").value_or(std::string_view());
            cellStyle_ = 0;
            if (const auto style = sheet_->attribute("s"))
                std::from_chars(style->data(), style->data() + style->size(), cellStyle_);
            value_.clear();
            hasValue_ = hasInline_ = false;
            inCell_ = true;
        } else if (is(name, "row")) {
            const auto r = sheet_->attribute("r");
            // A row without a usable r follows the previous one. Numbers must rise strictly: r="3"
            // after r="3" rejects the sheet.
            qint64 number = lastRowNumber_ + 1;
            if (r && !r->empty()) {
                const std::string_view text(*r);
                const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
                if (error != std::errc() || end != text.data() + text.size())
                    number = lastRowNumber_ + 1;
            }
            if (number <= lastRowNumber_)
                return sheet_->reject();
            lastRowNumber_ = number;
            rowNumber_ = number;
            // The width is 0 while the header is read, because columnCount_ is -1.
            target_->beginRow(std::max(columnCount_, 0));
            nextColumn_ = 1;
            inRow_ = true;
        } else if (is(name, "dimension")) {
            if (const auto ref = sheet_->attribute("ref"))
                readDimension(*ref);
        }
    }

    void sheetEnd(std::string_view name)
    {
        if (inCell_) {
            if (is(name, "v")) {
                inValue_ = false;
            } else if (is(name, "is")) {
                inInline_ = false;
            } else if (is(name, "c")) {
                inCell_ = false;
                // Columns left of the used range and beyond the named columns are dropped.
                const int column = cellColumn_ - firstColumn_;
                // With firstColumn_ at 2, a cell in column C goes to index 1, and a cell in column
                // A is dropped.
                if (column >= 0 && (columnCount_ < 0 || column < columnCount_))
                    storeCell(column);
            } else if (inInline_) {
                inline_.end(name);
            }
        } else if (is(name, "row") && inRow_) {
            inRow_ = false;
            rowReady_ = true;
        }
    }

    // Appends the next <row> to `rows`, its cells placed by their column (gaps stay empty); false at
    // the end.
    bool readSheetRow(SourceRows &rows, qint64 &number)
    {
        // Set on every call, because the header is read into row_ and data rows into the caller's
        // rows.
        target_ = &rows;
        while (!rowReady_) {
            switch (sheet_->next()) {
            case XmlScanner::Token::Start:
                sheetStart(sheet_->name());
                break;
            case XmlScanner::Token::End:
                sheetEnd(sheet_->name());
                break;
            case XmlScanner::Token::Text:
                if (inValue_)
                    value_.append(sheet_->text());
                else if (inInline_)
                    inline_.text(sheet_->text());
                break;
            case XmlScanner::Token::Failed:
                sheetDamaged();
            case XmlScanner::Token::Finished:
                return false;
            }
        }
        rowReady_ = false;
        // Data rows are given the column count as their width; the header row, read while
        // columnCount_ is -1, keeps its own width.
        if (columnCount_ >= 0)
            rows.setWidth(columnCount_);
        number = rowNumber_;
        // Every 4096th row asks the progress callback; a false answer throws Cancelled.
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
        // A single cell such as "A1" is ignored. "B2:D10" gives columns 2 to 4 and rows 2 to 10.
        if (parseCellReference(ref.substr(0, colon), c1, r1) && parseCellReference(ref.substr(colon + 1), c2, r2) &&
            c2 >= c1 && r2 >= r1)
            dimension_ = {true, c1, c2, r1, r2};
    }

    void emptyRow(SourceRows &rows) const
    {
        rows.beginRow();
        rows.setWidth(columnCount_);
    }

    void setText(int column, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        target_->setText(column, std::string_view(utf8.constData(), size_t(utf8.size())));
    }

    // The cell just read, by its type and style, into the row being read.
    void storeCell(int column)
    {
        const std::string_view type(cellType_);
        // An inline-string cell without <is> stays empty.
        if (is(type, "inlineStr")) {
            if (hasInline_)
                target_->setText(column, inline_.result());
            return;
        }
        // A cell without <v> stays empty.
        if (!hasValue_)
            return;
        if (is(type, "s")) {
            size_t index = 0;
            // The index picks a span of shared_: with ends {2, 2, 5}, index 2 starts at 2 and has
            // length 3. An index that does not parse or is past the end rejects the sheet.
            const auto [end, error] = std::from_chars(value_.data(), value_.data() + value_.size(), index);
            if (error != std::errc() || index >= sharedEnds_.size())
                return sheet_->reject();
            const size_t start = index == 0 ? 0 : size_t(sharedEnds_[index - 1]);
            return target_->setText(column, std::string_view(shared_).substr(start, size_t(sharedEnds_[index]) - start));
        }
        if (is(type, "str"))
            return target_->setText(column, value_);
        // Error values are left empty.
        if (is(type, "e"))
            return;
        if (is(type, "b")) {
            const QString value = QString::fromUtf8(value_.data(), qsizetype(value_.size())).trimmed();
            return target_->setBoolean(column, value == QLatin1String("1") || value == QLatin1String("true"));
        }
        if (is(type, "d")) {
            // An ISO date-time at midnight is shown as a date alone; text that does not parse is
            // kept as it stands.
            const QDateTime t = QDateTime::fromString(QString::fromUtf8(value_.data(), qsizetype(value_.size())), Qt::ISODate);
            if (!t.isValid())
                return target_->setText(column, value_);
            return setText(column, t.time() == QTime(0, 0) ? t.toString(QStringLiteral("yyyy-MM-dd"))
                                                          : t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        }
        if (const std::optional<double> number = plainNumber(value_))
            return storeNumber(column, *number);
        const QString value = QString::fromUtf8(value_.data(), qsizetype(value_.size()));
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok)
            return target_->setText(column, value_);
        storeNumber(column, number);
    }

    void storeNumber(int column, double number)
    {
        // A style index outside the table counts as not a date.
        if (cellStyle_ >= 0 && cellStyle_ < int(dateStyles_.size()) && dateStyles_[size_t(cellStyle_)])
            return setText(column, dateText(number, date1904_));
        target_->setNumber(column, number);
    }

    zip_t *archive_ = nullptr;
    QStringList sheetNames_;
    QStringList sheetParts_;
    // The shared strings end to end, and where each ends.
    std::string shared_;
    // End offset in shared_ of each shared string, in the order of the <si> items.
    std::vector<qsizetype> sharedEnds_;
    // One flag per cellXfs entry, true when its number format shows a date or time.
    std::vector<bool> dateStyles_;
    bool date1904_ = false;

    std::unique_ptr<XmlScanner> sheet_;
    // The sheet's parse: where the row goes and the cell being read. The header, and a row read
    // ahead across a gap, wait in row_.
    SourceRows *target_ = nullptr;
    SourceRows row_;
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
    // -1 while the header row is read, then the number of columns in each data row.
    int columnCount_ = 0;
    qint64 headerRow_ = 0;
    // Sheet row number that the next readRow() result stands for.
    qint64 expectedRow_ = 0;
    qint64 lastRowNumber_ = 0;
    // -1 while the count is unknown; rowCount() then counts with a second pass.
    qint64 rowCount_ = -1;
    qint64 rowsRead_ = 0;
    // Sheet row number of a row read ahead and held in row_ while gap rows are handed out; 0 when
    // none is held.
    qint64 pendingRow_ = 0;
};

} // namespace

bool parseCellReference(QStringView reference, int &column, qint64 &row)
{
    // The reference is converted to Latin-1 so the same byte-level rules apply as in the overload
    // above.
    const QByteArray latin = reference.toLatin1();
    return parseCellReference(std::string_view(latin.constData(), size_t(latin.size())), column, row);
}

std::unique_ptr<SourceReader> openXlsx(const QString &path) { return std::make_unique<XlsxReader>(path); }

} // namespace transfer
