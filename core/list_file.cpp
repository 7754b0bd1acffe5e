#include "core/list_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace core {
namespace {

const char *const kCodePage = "GBK";

bool isAscii(const QByteArray &bytes)
{
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// The GBK reading, or nothing when the bytes are no GBK text: a broken sequence, or a code of
// the user-defined areas, which no file of ours holds.
std::optional<QString> asGbk(const QByteArray &bytes)
{
    QStringDecoder gbk(kCodePage, QStringDecoder::Flag::Stateless);
    QString text = gbk(bytes);
    if (gbk.hasError())
        return std::nullopt;
    for (QChar c : std::as_const(text)) {
        if (c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF)
            return std::nullopt;
    }
    return text;
}

// Valid UTF-8 whose every multi-byte sequence is 3 or 4 bytes long, as CJK text is. Two-byte
// sequences are left out: GBK pairs such as "校准" pass for them.
bool isCjkUtf8(const QByteArray &bytes)
{
    for (qsizetype i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        int length = 1;
        if (lead >= 0x80)
            length = (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
        if (length == 0 || i + length > bytes.size())
            return false;
        for (int k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    return !utf8.hasError();
}

// The program writes GBK, so GBK comes first; UTF-8 is taken for a file with a byte-order mark,
// or for CJK text in UTF-8 that cannot be read as GBK at all.
QString decode(const QByteArray &bytes)
{
    static const QByteArray bom("\xEF\xBB\xBF");
    if (bytes.startsWith(bom))
        return QString::fromUtf8(bytes.mid(bom.size()));
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    if (std::optional<QString> text = asGbk(bytes))
        return *text;
    if (isCjkUtf8(bytes))
        return QString::fromUtf8(bytes);
    QStringDecoder gbk(kCodePage);
    return gbk(bytes);
}

std::optional<QByteArray> readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

QStringList readListFile(const QString &path)
{
    const std::optional<QByteArray> bytes = readBytes(path);
    if (!bytes || bytes->isEmpty())
        return {};
    QStringList lines = decode(*bytes).split(QLatin1Char('\n'));
    // The final line break ends the last item; it does not start a new one.
    if (lines.last().isEmpty())
        lines.removeLast();
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}

bool writeListFile(const QString &path, const QStringList &lines)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QStringEncoder gbk(kCodePage);
    QByteArray bytes;
    for (const QString &line : lines) {
        bytes += gbk(line);
        bytes += "\r\n";
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

std::optional<QString> readFirstLine(const QString &path)
{
    const QStringList lines = readListFile(path);
    if (lines.isEmpty())
        return std::nullopt;
    return lines.first();
}

bool writeSingleValue(const QString &path, const QString &value)
{
    return writeListFile(path, {value});
}

} // namespace core
