/*
 * Turns SQL text into tokens one call at a time: next() skips blanks and both comment forms,
 * adding each newline to line_, then picks a reader by the first character. Quoted strings and
 * names keep their doubled quotes in the token's view, and Token::value() collapses them. A
 * leading digit goes to number(), which may hand the text over to word(). Errors throw SqlError
 * with the line reached.
 */
#include "server/sql/lexer.h"

#include "server/sql/sql_error.h"

namespace sql {

namespace {

bool isWordStart(QChar c)
{
    // '#' makes temporary table names such as "#wang" one word; surrogate halves count, so
    // characters beyond the basic plane stay inside a name.
    return c.isLetter() || c == u'_' || c == u'#' || c.isSurrogate();
}

bool isWordPart(QChar c)
{
    return isWordStart(c) || c.isDigit() || c == u'$' || c == u'@';
}

} // namespace

QString Token::value() const
{
    if (quote == 0)
        return text.toString();
    // E.g. 'it''s' has text it''s and value it's.
    return text.toString().replace(QString(2, QChar(quote)), QString(QChar(quote)));
}

void Lexer::fail(const QString &what) const
{
    throw SqlError(QStringLiteral("SQL语法错误: %1 (第%2行)").arg(what).arg(line_));
}

void Lexer::skipBlanksAndComments()
{
    while (pos_ < text_.size()) {
        const QChar c = text_[pos_];
        if (c == u'\n') {
            ++line_;
            ++pos_;
        } else if (c.isSpace()) {
            ++pos_;
        } else if (c == u'-' && at(pos_ + 1) == u'-') {
            while (pos_ < text_.size() && text_[pos_] != u'\n')
                ++pos_;
        } else if (c == u'/' && at(pos_ + 1) == u'*') {
            const qsizetype end = text_.indexOf(QLatin1StringView("*/"), pos_ + 2);
            if (end < 0)
                fail(QStringLiteral("注释缺少结束的 */"));
            // Newlines inside the comment still count, so later tokens report the right line.
            line_ += int(text_.mid(pos_, end - pos_).count(u'\n'));
            pos_ = end + 2;
        } else {
            return;
        }
    }
}

// Text up to the closing quote; a doubled closing quote stands for itself.
Token Lexer::quoted(Token::Kind kind, char16_t close, const QString &missing)
{
    const int startLine = line_;
    const qsizetype start = ++pos_;
    for (;;) {
        const qsizetype end = text_.indexOf(QChar(close), pos_);
        if (end < 0) {
            // The error names the line where the unterminated token began.
            line_ = startLine;
            fail(missing);
        }
        line_ += int(text_.mid(pos_, end - pos_).count(u'\n'));
        pos_ = end + 1;
        // A closing quote followed by another is a doubled quote, so the scan resumes past both.
        // E.g. 'a''b' ends at its fourth quote, with text a''b.
        if (at(pos_) != close)
            return {kind, text_.mid(start, end - start), startLine, close};
        ++pos_;
    }
}

Token Lexer::next()
{
    skipBlanksAndComments();
    if (pos_ >= text_.size())
        return {Token::Kind::End, {}, line_};
    const QChar c = text_[pos_];
    if (c == u'\'')
        return quoted(Token::Kind::String, u'\'', QStringLiteral("字符串缺少结束的单引号"));
    // N is a prefix only right before a quote; otherwise it starts a word.
    if ((c == u'N' || c == u'n') && at(pos_ + 1) == u'\'') {
        ++pos_;
        return quoted(Token::Kind::String, u'\'', QStringLiteral("字符串缺少结束的单引号"));
    }
    if (c == u'[')
        return quoted(Token::Kind::QuotedIdentifier, u']', QStringLiteral("名称缺少结束的 ]"));
    if (c == u'"')
        return quoted(Token::Kind::QuotedIdentifier, u'"', QStringLiteral("名称缺少结束的双引号"));
    if (c.isDigit())
        return number();
    if (isWordStart(c))
        return word();
    return symbol();
}

Token Lexer::number()
{
    const qsizetype start = pos_;
    while (at(pos_).isDigit())
        ++pos_;
    // A point counts only with a digit after it: "1." gives Number 1, then the symbol ".".
    if (at(pos_) == u'.' && at(pos_ + 1).isDigit()) {
        ++pos_;
        while (at(pos_).isDigit())
            ++pos_;
    }
    // An exponent: 1e-7, 2.5E3.
    if (at(pos_) == u'e' || at(pos_) == u'E') {
        const qsizetype digits = pos_ + ((at(pos_ + 1) == u'+' || at(pos_ + 1) == u'-') ? 2 : 1);
        if (at(digits).isDigit()) {
            pos_ = digits;
            while (at(pos_).isDigit())
                ++pos_;
        }
    }
    // A name may begin with digits ("2号表"); letters right after the digits make it one.
    if (isWordStart(at(pos_)) && !text_.mid(start, pos_ - start).contains(u'.')) {
        pos_ = start;
        return word();
    }
    return {Token::Kind::Number, text_.mid(start, pos_ - start), line_};
}

Token Lexer::word()
{
    const qsizetype start = pos_;
    while (pos_ < text_.size() && isWordPart(text_[pos_]))
        ++pos_;
    return {Token::Kind::Word, text_.mid(start, pos_ - start), line_};
}

Token Lexer::symbol()
{
    static const QLatin1StringView pairs[] = {QLatin1StringView("<>"), QLatin1StringView("!="),
                                              QLatin1StringView("<="), QLatin1StringView(">=")};
    // Two-character operators are tried first, so "<=" is one symbol rather than "<" then "=".
    const QStringView two = text_.mid(pos_, 2);
    for (const auto &pair : pairs) {
        if (two == pair) {
            pos_ += 2;
            return {Token::Kind::Symbol, two, line_};
        }
    }
    const QChar c = text_[pos_];
    if (QStringView(u"(),.;*+-/%=<>").contains(c))
        return {Token::Kind::Symbol, text_.mid(pos_++, 1), line_};
    fail(QStringLiteral("无法识别的字符 '%1'").arg(c));
}

} // namespace sql
