/*
 * Formats dates as short or long text, and reads the server's date text after trimming it, trying
 * the zero-padded form first.
 */
#include "core/date_formats.h"

namespace core {

QString shortDate(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString longDate(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy年MM月dd日"));
}

QDate parseServerDate(const QString &text)
{
    const QString trimmed = text.trimmed();
    const QDate date = QDate::fromString(trimmed, QStringLiteral("yyyy-MM-dd"));
    if (date.isValid())
        return date;
    // A text that matches neither pattern yields an invalid QDate here.
    return QDate::fromString(trimmed, QStringLiteral("yyyy-M-d"));
}

} // namespace core
