#pragma once
// One client connection's state on the server: its login, its account-set connection (and with it
// its temporary tables) and its open cursors.

#include "account_set.h"
#include "server/sql/engine.h"

#include <QCborMap>
#include <QCborArray>
#include <QDeadlineTimer>
#include <functional>
#include <map>
#include <memory>

namespace server {

class Cursor;

// Bounds every connection lives within; the server's options set them.
struct Limits {
    int maxConnections = 500;
    quint32 maxFrameBeforeLogin = 64 * 1024;
    quint32 maxFrame = 64u * 1024 * 1024;
    int receiveTimeoutMs = 30'000; // for a connection to log in, and for a frame once begun
    int statementTimeoutMs = 0;    // none
};

class Session {
public:
    // `clientGone` tells whether the client has hung up; a statement running then is stopped.
    Session(const AccountSets &accountSets, const Limits &limits, std::function<bool()> clientGone);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Answers one request frame. Never throws.
    QCborMap handle(const QByteArray &frame);
    bool loggedIn() const { return db_ != nullptr; }

private:
    QCborMap dispatch(const QCborMap &request);
    QCborValue call(const QString &method, const QCborValue &argument);
    QCborMap openQuery(const QCborMap &request);
    QCborMap fetch(const QCborMap &request);
    QCborMap apply(const QCborMap &request);

    void login(const QCborValue &argument);
    void requireLogin() const;
    void requireProvider(const QCborMap &request) const;
    // Reads every cursor to its end and releases its statement, so that a write on this connection
    // never meets a statement still reading (a table in use cannot be dropped).
    void settleCursors();
    void closeDatabase();
    // Asked while a statement runs: the client has gone or the statement has run out of time.
    bool shouldStop();

    const AccountSets &accountSets_;
    const Limits &limits_;
    std::function<bool()> clientGone_;
    QDeadlineTimer statementDeadline_;
    QString stopReason_; // why the running statement was stopped
    bool greeted_ = false;
    std::unique_ptr<AccountSet> db_;
    QString accountSet_;
    QString user_;
    std::map<qint64, std::unique_ptr<Cursor>> cursors_;
    qint64 nextCursor_ = 1;
};

} // namespace server
