#pragma once
// Rows are the bulk of the traffic, so they are written and read with a small CBOR codec of their
// own rather than through QCborStreamWriter/Reader, which go through a QIODevice per value.

#include <QByteArray>
#include <QVariant>
#include <vector>

namespace wire {

using Row = std::vector<QVariant>;

// Appends CBOR items to a byte array.
class RowWriter {
public:
    explicit RowWriter(QByteArray &out) : out_(out) {}
    void beginRows() { out_.append(char(0x9f)); } // indefinite-length array of rows
    void endRows() { out_.append(char(0xff)); }
    void beginRow(quint64 columns) { head(4, columns); }
    void integer(qint64 v) { v >= 0 ? head(0, quint64(v)) : head(1, quint64(-1 - v)); }
    void real(double v);
    void text(const char *utf8, qsizetype size)
    {
        head(3, quint64(size));
        out_.append(utf8, size);
    }
    void bytes(const char *data, qsizetype size)
    {
        head(2, quint64(size));
        out_.append(data, size);
    }
    void boolean(bool v) { out_.append(char(v ? 0xf5 : 0xf4)); }
    void null() { out_.append(char(0xf6)); }
    // A value as the client keeps it: null, a whole number, a double, a bool or text.
    void value(const QVariant &v);

private:
    void head(int major, quint64 value);
    QByteArray &out_;
};

// One value as it lies in encoded rows: text and bytes point into them.
struct RawValue {
    enum class Type { Null, Integer, Real, Boolean, Text, Bytes };
    Type type = Type::Null;
    qint64 integer = 0; // also a boolean's 0 or 1
    double real = 0;
    const char *data = nullptr; // text (UTF-8) or bytes
    qsizetype size = 0;
    QVariant toVariant() const;
};

// Reads rows written by RowWriter one value at a time, without building them.
class RowReader {
public:
    explicit RowReader(const QByteArray &cbor)
        : p_(reinterpret_cast<const uchar *>(cbor.constData())), end_(p_ + cbor.size()) {}
    enum class Next { Row, End, Damaged };
    // The next row and its column count, whose values value() then reads; End once the array of
    // rows has ended where the input ends.
    Next nextRow(quint64 &columns);
    // The next value of the row; false on malformed input.
    bool value(RawValue &out);

private:
    bool head(int &major, quint64 &value, bool &indefinite);

    const uchar *p_;
    const uchar *end_;
    bool begun_ = false;
    bool indefinite_ = false;
    quint64 left_ = 0; // rows still to come in a definite-length array
};

// Reads rows written by RowWriter (an array of arrays of plain values); returns false on malformed input.
bool decodeRows(const QByteArray &cbor, std::vector<Row> &rows);

} // namespace wire
