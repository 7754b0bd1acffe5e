#pragma once
// Tokens of client SQL text (SQL Server dialect).

#include <QString>
#include <QStringView>

namespace sql {

// A token's text is a view into the batch: tokens live no longer than the batch's text.
struct Token {
    enum class Kind {
        Word,             // bare name or keyword: select, 客户, #wang, #2wang
        QuotedIdentifier, // [name] or "name", text without the quotes
        String,           // 'text' or N'text', text without the quotes
        Number,           // 12, 3.5, 1e-7
        Symbol,           // ( ) , . ; * + - / % = <> != < > <= >=
        End,
    };
    Kind kind = Kind::End;
    QStringView text; // as written; a doubled closing quote inside String and QuotedIdentifier stays doubled
    int line = 1;
    char16_t quote = 0; // the closing quote of String and QuotedIdentifier

    bool isWord(QLatin1StringView keyword) const
    {
        return kind == Kind::Word && text.compare(keyword, Qt::CaseInsensitive) == 0;
    }
    bool isSymbol(QLatin1StringView symbol) const { return kind == Kind::Symbol && text == symbol; }
    bool isName() const { return kind == Kind::Word || kind == Kind::QuotedIdentifier; }
    // The text with doubled closing quotes made single: a string's value, a quoted name.
    QString value() const;
};

// Reads a batch's tokens one at a time, so that a long batch is never held as a list of tokens.
class Lexer {
public:
    explicit Lexer(QStringView text) : text_(text) {}
    // The next token; End at the end, and again after it. Throws SqlError on an unterminated string or
    // bracket, or a character that belongs to no token.
    Token next();

private:
    QChar at(qsizetype i) const { return i < text_.size() ? text_[i] : QChar(); }
    [[noreturn]] void fail(const QString &what) const;
    void skipBlanksAndComments();
    Token quoted(Token::Kind kind, char16_t close, const QString &missing);
    Token number();
    Token word();
    Token symbol();

    QStringView text_;
    qsizetype pos_ = 0;
    int line_ = 1;
};

} // namespace sql
