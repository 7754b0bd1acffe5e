#pragma once
// A blocking connection to velbor-server, as the client's calls are synchronous.

#include "protocol.h"
#include "row_codec.h"

#include <QCborArray>
#include <QMap>
#include <QTcpSocket>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace wire {

// A failed request: `code` is one of wire::errc or "network"; `message` is the server's text.
class ServerError : public std::runtime_error {
public:
    ServerError(QString code, QString message)
        : std::runtime_error(message.toStdString()), code_(std::move(code)), message_(std::move(message)) {}
    const QString &code() const { return code_; }
    const QString &message() const { return message_; }
    bool isNetwork() const { return code_ == QLatin1StringView("network"); }

private:
    QString code_;
    QString message_;
};

struct Packet {
    std::vector<Column> columns; // set by open only
    std::vector<Row> rows;
    qint64 cursor = 0;           // 0 when the result is complete
    bool eof = true;
};

// One row of a change set. `oldValues` locate the row (update, delete); `newValues` are the
// changed columns of an update or every set column of an insert.
struct Change {
    enum class Kind { Insert, Update, Delete };
    Kind kind = Kind::Update;
    QVariantMap oldValues;
    QVariantMap newValues;
};

struct ChangeResult {
    bool ok = false;
    QString error;
    QVariant newId; // the identity given to an inserted row
};

// The server's rows arrived damaged.
ServerError damagedPacket();

class QueryReader;

class ClientConnection {
public:
    explicit ClientConnection(int timeoutMs = 120000);
    ~ClientConnection();

    void open(const QString &host, quint16 port);
    void close();
    bool isOpen() const;

    QCborValue call(const QString &method, const QCborValue &argument = {});
    Packet openQuery(const QString &provider, const QString &sql, int packetSize);
    Packet fetch(qint64 cursor, int packetSize);
    // Every remaining packet of an open query, handed to `take` in order. Each packet is asked for
    // before the one before it is decoded, so that it travels meanwhile.
    void fetchRest(qint64 cursor, int packetSize, const std::function<void(Packet &&)> &take);
    void closeCursor(qint64 cursor);
    qint64 execute(const QString &provider, const QString &sql);
    std::vector<ChangeResult> apply(const QString &provider, const QString &commandText,
                                    const std::vector<Change> &changes);
    // Inserts rows written by a RowWriter, one value per column, into one of the connection's
    // temporary tables ("#…"), all or none; returns the count.
    qint64 insertRows(const QString &provider, const QString &table, const QStringList &columns, const QByteArray &rows);

    // Sends raw bytes and reads one reply; for tests of the server's handling of bad input.
    QCborMap exchangeRaw(const QByteArray &bytes);

private:
    friend class QueryReader;

    QCborMap request(QCborMap body);
    qint64 send(QCborMap body);
    QCborMap readReply();
    QCborMap checked(const QCborMap &reply, qint64 id);
    QCborMap openReply(const QString &provider, const QString &sql, int packetSize);
    // A fetch sent ahead and its reply taken later; other requests may go between the two.
    void askFetch(qint64 cursor, int packetSize);
    QCborMap takeFetch();
    // Takes the reply of a fetch sent ahead, if any, and closes the query it leaves open, so that
    // no later request meets it; never throws.
    void dropAskedFetch();
    [[noreturn]] void fail(const QString &message);

    std::unique_ptr<QTcpSocket> socket_;
    FrameReader reader_;
    qint64 nextId_ = 1;
    int timeoutMs_;
    qint64 askedId_ = 0;                 // a fetch sent ahead whose reply is not taken yet
    std::optional<QCborMap> askedReply_; // its reply, read early for a request sent after it
};

// The rows of one query packet by packet as the server encoded them (for RowReader), without
// building them. Each packet can be asked for before the one before it is used, so that the server
// reads it meanwhile; one reader at a time asks ahead on a connection.
class QueryReader {
public:
    QueryReader(ClientConnection &connection, const QString &provider, const QString &sql, int packetSize);
    ~QueryReader(); // closes the query when left unread
    QueryReader(const QueryReader &) = delete;
    QueryReader &operator=(const QueryReader &) = delete;

    const std::vector<Column> &columns() const { return columns_; }
    // The next packet's rows; false after the last.
    bool next(QByteArray &rows);
    // Asks for the packet after the one next() gave, for next() to take.
    void askAhead();
    // Leaves the rest unread and closes the query on the server; never throws.
    void close();

private:
    void take(const QCborMap &reply, QByteArray &rows);

    ClientConnection &connection_;
    int packetSize_;
    std::vector<Column> columns_;
    QByteArray first_;
    bool firstTaken_ = false;
    qint64 cursor_ = 0; // open on the server while not 0
    bool asked_ = false;
};

} // namespace wire
