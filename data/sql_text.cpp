/*
 * Quotes values and names for SQL text, checks names that may stand bare, and joins a SqlText into
 * one string.
 */
#include "sql_text.h"

#include "wire/sql_names.h"

namespace data {

QString sqlValue(const QString &value)
{
    QString doubled = value;
    // For example, O'Neil becomes O''Neil.
    return doubled.replace(u'\'', QStringLiteral("''"));
}

QString sqlName(const QString &name)
{
    QString doubled = name;
    // For example, a]b becomes [a]]b].
    return u'[' + doubled.replace(u']', QStringLiteral("]]")) + u']';
}

QString workingCopyName(const QString &user, const QString &prefix) { return sqlName(prefix + user); }

bool isPlainName(const QString &name)
{
    // The name is counted in code points, so a character outside the BMP counts once. The
    // reserved-word check ignores case.
    const QList<uint> characters = name.toUcs4();
    if (characters.isEmpty() || characters.size() > 100 || wire::reservedWords().contains(name.toLower()))
        return false;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const uint c = characters[i];
        // A digit is rejected only as the first character.
        if (!QChar::isLetter(c) && c != u'_' && (i == 0 || !QChar::isDigit(c)))
            return false;
    }
    return true;
}

QString SqlText::text() const
{
    QString text;
    for (const QString &line : lines_)
        text += line + QStringLiteral("\r\n");
    return text;
}

} // namespace data
