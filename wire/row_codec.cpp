/*
 * Implements the row codec. RowWriter appends CBOR heads and values to a caller's byte array, each
 * head in its shortest form. RowReader walks such bytes in place, giving a row head from nextRow
 * and then that row's values from value(). decodeRows drives the reader to build rows of QVariant.
 * The reader accepts only one top-level array of definite-length arrays of integers, text, bytes,
 * booleans, null and floats; anything else is reported as damaged.
 */
#include "row_codec.h"

#include <QtEndian>
#include <cstring>

namespace wire {

// The major type goes in the top three bits and the argument in the low five, or else in the
// shortest of 1, 2, 4 or 8 big-endian bytes that follow. Example: head(3, 300) writes 0x79 0x01
// 0x2C, and head(4, 3) writes the single byte 0x83.
void RowWriter::head(int major, quint64 value)
{
    const char m = char(major << 5);
    if (value < 24) {
        out_.append(char(m | char(value)));
    } else if (value <= 0xff) {
        out_.append(char(m | 24));
        out_.append(char(value));
    } else if (value <= 0xffff) {
        char b[3] = {char(m | 25)};
        qToBigEndian<quint16>(quint16(value), b + 1);
        out_.append(b, 3);
    } else if (value <= 0xffffffffu) {
        char b[5] = {char(m | 26)};
        qToBigEndian<quint32>(quint32(value), b + 1);
        out_.append(b, 5);
    } else {
        char b[9] = {char(m | 27)};
        qToBigEndian<quint64>(value, b + 1);
        out_.append(b, 9);
    }
}

void RowWriter::real(double v)
{
    // Always the eight-byte form (0xfb), with the double's bits big-endian; no shorter float is
    // tried.
    char b[9] = {char(0xfb)};
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    qToBigEndian<quint64>(bits, b + 1);
    out_.append(b, 9);
}

void RowWriter::value(const QVariant &v)
{
    if (v.isNull())
        return null();
    switch (v.typeId()) {
    case QMetaType::Bool:
        return boolean(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        return integer(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return real(v.toDouble());
    // Any other type, dates included, is written as the UTF-8 text of its string form.
    default: {
        const QByteArray utf8 = v.toString().toUtf8();
        text(utf8.constData(), utf8.size());
    }
    }
}

// Text and bytes are copied out of the encoded buffer, so the QVariant outlives it.
QVariant RawValue::toVariant() const
{
    switch (type) {
    case Type::Null:
        return {};
    case Type::Integer:
        return integer;
    case Type::Real:
        return real;
    case Type::Boolean:
        return integer != 0;
    case Type::Text:
        return QString::fromUtf8(data, size);
    case Type::Bytes:
        return QByteArray(data, size);
    }
    return {};
}

// Reads an item's head; `indefinite` is set for 0x9f-style heads.
bool RowReader::head(int &major, quint64 &value, bool &indefinite)
{
    // Fails at the end of input, on an argument that is cut short, and on the reserved codes 28 to
    // 30; an indefinite head gives value 0.
    if (p_ >= end_)
        return false;
    const uchar b = *p_++;
    major = b >> 5;
    const uchar info = b & 0x1f;
    indefinite = false;
    if (info < 24) {
        value = info;
        return true;
    }
    const int sizes[] = {1, 2, 4, 8};
    if (info >= 24 && info <= 27) {
        const int n = sizes[info - 24];
        if (end_ - p_ < n)
            return false;
        value = 0;
        for (int i = 0; i < n; ++i)
            value = (value << 8) | p_[i];
        p_ += n;
        return true;
    }
    if (info == 31) {
        indefinite = true;
        value = 0;
        return true;
    }
    return false;
}

RowReader::Next RowReader::nextRow(quint64 &columns)
{
    int major;
    bool indefinite;
    // The outer array head is read once, on the first call. It may be definite, with the row count
    // kept in left_, or indefinite and ended by 0xff.
    if (!begun_) {
        begun_ = true;
        if (!head(major, left_, indefinite_) || major != 4)
            return Next::Damaged;
    }
    if (indefinite_ ? p_ < end_ && *p_ == 0xff : left_ == 0) {
        if (indefinite_)
            ++p_;
        // The end counts only where the input ends; trailing bytes after it make the rows damaged.
        return p_ == end_ ? Next::End : Next::Damaged;
    }
    // Counts this row off. The caller must read all of the row's values before calling again, as
    // nothing here skips them.
    if (!indefinite_)
        --left_;
    // Every value takes a byte at least: a row of more columns than bytes left is damaged, and is
    // known so before room is made for its values.
    if (!head(major, columns, indefinite) || major != 4 || indefinite || columns > 65536 ||
        columns > quint64(end_ - p_))
        return Next::Damaged;
    return Next::Row;
}

bool RowReader::value(RawValue &out)
{
    int major;
    quint64 v;
    bool indefinite;
    if (p_ >= end_)
        return false;
    // The initial byte is kept because head folds simple values together: 0xf4 to 0xf7 give
    // arguments 20 to 23 under major 7.
    const uchar initial = *p_;
    if (!head(major, v, indefinite) || indefinite)
        return false;
    switch (major) {
    case 0:
        out.type = RawValue::Type::Integer;
        out.integer = qint64(v);
        return true;
    case 1:
        out.type = RawValue::Type::Integer;
        // Example: 0x20 reads as -1 - 0 = -1.
        out.integer = -1 - qint64(v);
        return true;
    case 2:
    case 3:
        // The length is checked against the bytes left before data points into the input, which
        // must outlive out.
        if (quint64(end_ - p_) < v)
            return false;
        out.type = major == 3 ? RawValue::Type::Text : RawValue::Type::Bytes;
        out.data = reinterpret_cast<const char *>(p_);
        out.size = qsizetype(v);
        p_ += v;
        return true;
    case 7:
        if (initial == 0xf4 || initial == 0xf5) {
            out.type = RawValue::Type::Boolean;
            out.integer = initial == 0xf5;
            return true;
        }
        if (initial == 0xf6 || initial == 0xf7) {
            out.type = RawValue::Type::Null;
            return true;
        }
        if (initial == 0xfb) {
            out.type = RawValue::Type::Real;
            std::memcpy(&out.real, &v, 8);
            return true;
        }
        // A single-precision float is widened to double; half floats and other simple values fail.
        if (initial == 0xfa) {
            const quint32 bits = quint32(v);
            float f;
            std::memcpy(&f, &bits, 4);
            out.type = RawValue::Type::Real;
            out.real = f;
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Appends to rows without clearing it, so rows decoded before a failure stay appended when false
// is returned.
bool decodeRows(const QByteArray &cbor, std::vector<Row> &rows)
{
    RowReader reader(cbor);
    quint64 columns;
    for (;;) {
        switch (reader.nextRow(columns)) {
        case RowReader::Next::End:
            return true;
        case RowReader::Next::Damaged:
            return false;
        case RowReader::Next::Row:
            break;
        }
        Row row(static_cast<size_t>(columns));
        RawValue value;
        for (QVariant &cell : row) {
            if (!reader.value(value))
                return false;
            // A null stays as the row made it: most columns of a directory row are empty.
            if (value.type != RawValue::Type::Null)
                cell = value.toVariant();
        }
        rows.push_back(std::move(row));
    }
}

} // namespace wire
