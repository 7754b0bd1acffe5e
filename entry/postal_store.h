#pragma once
// The local postal store data/bd.db (SQLite) that the sender form looks postal codes up in; made
// from the starter postal rows when missing.

#include <QString>
#include <optional>
#include <stdexcept>

namespace entry {

class PostalStoreError : public std::runtime_error {
public:
    explicit PostalStoreError(const QString &message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

struct PostalPlace {
    QString province; // 省市
    QString county;   // 县市
};

class PostalStore {
public:
    explicit PostalStore(QString path) : path_(std::move(path)) {}
    const QString &path() const { return path_; }

    // Writes the store with the starter rows when the file is missing. Throws PostalStoreError.
    void ensure() const;
    // The first row whose 邮政编码 begins with `code`; nullopt when none matches or the code is
    // empty. Throws PostalStoreError with the database's text when the store cannot be read.
    std::optional<PostalPlace> lookup(const QString &code) const;

private:
    QString path_;
};

} // namespace entry
