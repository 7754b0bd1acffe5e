/*
 * Implements the protocol's helpers: names for field types, column lists to and from CBOR, the
 * check of provider names, framing of a CBOR body behind a four-byte big-endian length, and
 * conversion of client values to and from CBOR. FrameReader keeps a buffer and an offset into it
 * and cuts complete frames off the front as next() finds them.
 */
#include "protocol.h"

#include <QCborArray>
#include <QtEndian>

namespace wire {

namespace {
// Listed in the order of FieldType, whose value indexes this table.
const char *const typeNames[] = {"string", "memo", "integer", "float", "boolean", "datetime"};
}

QString fieldTypeName(FieldType type) { return QString::fromLatin1(typeNames[int(type)]); }

std::optional<FieldType> fieldTypeFromName(const QString &name)
{
    for (int i = 0; i < int(std::size(typeNames)); ++i)
        if (name == QLatin1StringView(typeNames[i]))
            return FieldType(i);
    return std::nullopt;
}

QCborArray columnsToCbor(const std::vector<Column> &columns)
{
    QCborArray array;
    for (const Column &c : columns)
        array.append(QCborArray{c.name, fieldTypeName(c.type), c.size});
    return array;
}

std::vector<Column> columnsFromCbor(const QCborArray &array)
{
    std::vector<Column> columns;
    columns.reserve(array.size());
    for (const QCborValue &v : array) {
        const QCborArray a = v.toArray();
        // An unknown type name falls back to String, and a missing item reads as empty text or 0.
        columns.push_back({a.at(0).toString(), fieldTypeFromName(a.at(1).toString()).value_or(FieldType::String),
                           int(a.at(2).toInteger())});
    }
    return columns;
}

bool isKnownProvider(const QString &name)
{
    static const QStringList providers{"khzl_dp",   "me_dp",      "s1_dp",   "s2_dp",   "s3_dp",
                                       "s4_dp",     "zh_dp",      "zidian_dp", "ygqx_dp", "zqx_dp",
                                       "runsql_dp", "fwjl_dp",    "hydm_dp", "Table_set_dp", "post_dp"};
    // An exact, case-sensitive comparison against the fixed list.
    return providers.contains(name);
}

QByteArray encodeFrame(const QCborMap &body)
{
    const QByteArray payload = body.toCborValue().toCbor();
    QByteArray frame(4, Qt::Uninitialized);
    // Example: a 10-byte payload is preceded by 00 00 00 0A.
    qToBigEndian<quint32>(quint32(payload.size()), frame.data());
    frame.append(payload);
    return frame;
}

FrameReader::Status FrameReader::next(QByteArray &frame, quint32 limit)
{
    const qsizetype available = buffer_.size() - offset_;
    if (available < 4)
        return Status::NeedMore;
    const quint32 length = qFromBigEndian<quint32>(buffer_.constData() + offset_);
    // Checked before the body is awaited, so an oversized announcement is refused without
    // buffering it. Its bytes stay unconsumed, and the next call returns TooLarge again.
    if (length > limit)
        return Status::TooLarge;
    if (available < qsizetype(4 + length))
        return Status::NeedMore;
    frame = buffer_.mid(offset_ + 4, length);
    offset_ += 4 + length;
    // Consumed bytes are dropped at once when no unread data remains. Otherwise they are dropped
    // only after more than 1 MiB has been read past, so the remaining bytes are not shifted down
    // after every frame.
    if (offset_ == buffer_.size()) {
        buffer_.clear();
        offset_ = 0;
    } else if (offset_ > (1 << 20)) {
        buffer_.remove(0, offset_);
        offset_ = 0;
    }
    return Status::Frame;
}

QCborValue valueToCbor(const QVariant &value)
{
    // Invalid and null values both become CBOR null.
    if (value.isNull() || !value.isValid())
        return QCborValue(QCborValue::Null);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QCborValue(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        // Every integer type is widened to 64 bits.
        return QCborValue(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return QCborValue(value.toDouble());
    // Anything else, dates included, travels as its string form.
    default:
        return QCborValue(value.toString());
    }
}

QVariant valueFromCbor(const QCborValue &value)
{
    switch (value.type()) {
    case QCborValue::Integer:
        return value.toInteger();
    case QCborValue::Double:
        return value.toDouble();
    case QCborValue::True:
    case QCborValue::False:
        return value.toBool();
    case QCborValue::String:
        return value.toString();
    case QCborValue::ByteArray:
        return value.toByteArray();
    // Null, undefined, arrays, maps, tags and other simple values all become an invalid QVariant.
    default:
        return QVariant();
    }
}

} // namespace wire
