#pragma once
// One client connection's state on the server: its login, its account-set connection (and with it
// its temporary tables) and its open cursors.

#include "account_set.h"
#include "login_throttle.h"
#include "server/sql/engine.h"

#include <QCborMap>
#include <QCborArray>
#include <QDeadlineTimer>
#include <functional>
#include <map>
#include <set>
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
    int cursorIdleMs = 60'000;     // after which an open query is read out (or closed) and the backend tidied
    int maxCursors = 100;          // open queries per connection
};

class Session {
public:
    // `clientGone` tells whether the client has hung up; a statement running then is stopped.
    // Logins are slowed through `throttle` by the client's `address`.
    Session(const AccountSets &accountSets, const Limits &limits, std::function<bool()> clientGone,
            LoginThrottle &throttle, QString address);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Answers one request frame. Never throws.
    QCborMap handle(const QByteArray &frame);
    bool loggedIn() const { return db_ != nullptr; }
    // When the connection's open queries, left unread, should be seen to (see idle()); never
    // while none is reading.
    QDeadlineTimer idleDeadline() const;
    // No request came by idleDeadline(): every query still reading is read out, or closed when its
    // remaining rows would exceed a frame, so that no read stays open on the backend; then the
    // backend tidies up.
    void idle();
    // Between requests, with the reply sent: reads ahead the next packet of the query the client
    // just read from, stopping early when `requestWaiting` says the client has asked for something.
    void readAhead(const std::function<bool()> &requestWaiting);

private:
    QCborMap dispatch(const QCborMap &request);
    // A statement may run from now for the configured time.
    void startStatementClock();
    QCborValue call(const QString &method, const QCborValue &argument);
    QCborMap openQuery(const QCborMap &request);
    QCborMap fetch(const QCborMap &request);
    QCborMap apply(const QCborMap &request);
    QCborMap insertRows(const QCborMap &request);

    void login(const QCborValue &argument);
    // Waits out the throttle's delay for this address, ending early when the client hangs up.
    void waitBeforeLogin();
    void requireLogin() const;
    void requireProvider(const QCborMap &request) const;
    // Reads every cursor to its end and releases its statement, so that a write on this connection
    // never meets a statement still reading (a table in use cannot be dropped). The engine calls it
    // before a write; reads leave the other cursors as they are.
    void settleCursors();
    void closeDatabase();
    // The size after which a packet of rows ends, whatever the rows asked for: a reply holds no
    // more than half a request frame (16 MiB at most), and the client fetches the rest.
    qsizetype packetBytes() const;
    // Asked while a statement runs: the client has gone or the statement has run out of time.
    bool shouldStop();

    const AccountSets &accountSets_;
    const Limits &limits_;
    std::function<bool()> clientGone_;
    LoginThrottle &throttle_;
    QString address_;
    int loginWaitMs_ = 0; // the wait before the login just answered
    QDeadlineTimer statementDeadline_;
    QString stopReason_; // why the running statement was stopped
    bool greeted_ = false;
    std::unique_ptr<AccountSet> db_;
    QString accountSet_;
    QString user_;
    std::map<qint64, std::unique_ptr<Cursor>> cursors_;
    std::set<qint64> expiredCursors_; // closed by idle(), until the client asks for them
    QDeadlineTimer idleDeadline_;
    qint64 nextCursor_ = 1;
    struct {
        qint64 cursor = 0;
        int packet = 0;
    } lastRead_; // the query the last reply read from, with the rows it asked for, while rows remain
};

} // namespace server
