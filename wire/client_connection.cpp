/*
 * Speaks the client side of the request/reply protocol over one blocking QTcpSocket. send stamps
 * each body with an id from nextId_ and frames it, readReply cuts replies out of reader_, and
 * checked matches a reply to its id and throws a server error as ServerError. Replies come back in
 * request order, so a fetch sent ahead by askFetch leaves askedId_ set, and any later send first
 * stores that fetch's reply in askedReply_ for takeFetch. Network failures go through fail, which
 * closes everything before throwing; fetchRest and QueryReader use the ask/take pair to keep one
 * packet in flight.
 */
#include "client_connection.h"

#include <utility>

namespace wire {

namespace {

// A reply without eof counts as complete, just like eof true: both give cursor 0, which means
// nothing stays open on the server.
qint64 cursorOf(const QCborMap &reply)
{
    return reply.value(key::eof).toBool(true) ? 0 : reply.value(key::cursor).toInteger();
}

QCborMap fetchRequest(qint64 cursor, int packetSize)
{
    QCborMap body;
    body.insert(key::op, op::fetch);
    body.insert(key::cursor, cursor);
    body.insert(key::packet, packetSize);
    return body;
}

// Damaged rows throw without closing the connection; columns stay empty, as only open replies
// carry them.
Packet packetFrom(const QCborMap &reply)
{
    Packet packet;
    if (!decodeRows(reply.value(key::rows).toByteArray(), packet.rows))
        throw damagedPacket();
    packet.cursor = cursorOf(reply);
    packet.eof = packet.cursor == 0;
    return packet;
}

QCborMap valuesToCbor(const QVariantMap &values)
{
    QCborMap map;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        map.insert(it.key(), valueToCbor(it.value()));
    return map;
}

} // namespace

ServerError damagedPacket()
{
    return ServerError(QStringLiteral("network"), QStringLiteral("服务器发来的数据包已损坏"));
}

ClientConnection::ClientConnection(int timeoutMs) : timeoutMs_(timeoutMs) {}

ClientConnection::~ClientConnection() { close(); }

bool ClientConnection::isOpen() const
{
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

// Any earlier connection is closed first, and a failed connect drops the socket, so isOpen() stays
// false. An error reply to the hello throws with the socket still connected.
void ClientConnection::open(const QString &host, quint16 port)
{
    close();
    socket_ = std::make_unique<QTcpSocket>();
    socket_->connectToHost(host, port);
    if (!socket_->waitForConnected(timeoutMs_)) {
        const QString reason = socket_->errorString();
        socket_.reset();
        throw ServerError(QStringLiteral("network"),
                          QStringLiteral("无法连接服务器 %1:%2 (%3)").arg(host).arg(port).arg(reason));
    }
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QCborMap hello;
    hello.insert(key::op, op::hello);
    hello.insert(key::version, ProtocolVersion);
    request(hello);
}

// Resetting reader_ drops a half-read frame from the old socket; clearing askedId_ makes a later
// takeFetch fail instead of waiting for a reply that cannot come.
void ClientConnection::close()
{
    if (socket_) {
        socket_->abort();
        socket_.reset();
    }
    reader_ = FrameReader();
    askedId_ = 0;
    askedReply_.reset();
}

void ClientConnection::fail(const QString &message)
{
    close();
    throw ServerError(QStringLiteral("network"), message);
}

// A frame already buffered is returned before the socket is read, since one readAll can bring
// several replies. A frame that is not a CBOR map comes back as an empty map, which checked
// rejects for its missing id.
QCborMap ClientConnection::readReply()
{
    QByteArray frame;
    for (;;) {
        switch (reader_.next(frame)) {
        case FrameReader::Status::Frame:
            return QCborValue::fromCbor(frame).toMap();
        case FrameReader::Status::TooLarge:
            fail(QStringLiteral("服务器应答过大"));
        case FrameReader::Status::NeedMore:
            break;
        }
        if (!socket_->waitForReadyRead(timeoutMs_))
            fail(QStringLiteral("与服务器的连接已断开 (%1)").arg(socket_->errorString()));
        reader_.append(socket_->readAll());
    }
}

QCborMap ClientConnection::exchangeRaw(const QByteArray &bytes)
{
    if (!isOpen())
        fail(QStringLiteral("未连接服务器"));
    socket_->write(bytes);
    socket_->flush();
    return readReply();
}

QCborMap ClientConnection::request(QCborMap body)
{
    const qint64 id = send(std::move(body));
    return checked(readReply(), id);
}

qint64 ClientConnection::send(QCborMap body)
{
    if (!isOpen())
        fail(QStringLiteral("未连接服务器"));
    // The reply to a fetch sent ahead comes before this one's: it is kept until taken.
    if (askedId_ != 0 && !askedReply_)
        askedReply_ = readReply();
    // Ids start at 1, leaving 0 for the server's connection-level errors and for askedId_ meaning
    // no fetch pending.
    const qint64 id = nextId_++;
    body.insert(key::id, id);
    socket_->write(encodeFrame(body));
    while (socket_->bytesToWrite() > 0)
        if (!socket_->waitForBytesWritten(timeoutMs_))
            fail(QStringLiteral("与服务器的连接已断开 (%1)").arg(socket_->errorString()));
    return id;
}

QCborMap ClientConnection::checked(const QCborMap &reply, qint64 id)
{
    // Id 0 is the server's word on the connection itself (refused, timed out, request too large).
    const qint64 replyId = reply.value(key::id).toInteger();
    // Example: for sent id 7, a reply with id 7 passes, and so does one with id 0 and an error,
    // which is then thrown. Id 6, or 0 without an error, closes the connection, because the
    // replies are out of step.
    if (replyId != id && !(replyId == 0 && reply.contains(key::error)))
        fail(QStringLiteral("服务器应答不符"));
    // A server error leaves the connection open: its reply was read in turn, so the next one still
    // lines up.
    if (reply.contains(key::error)) {
        const QCborMap error = reply.value(key::error).toMap();
        throw ServerError(error.value(key::code).toString(), error.value(key::message).toString());
    }
    return reply;
}

QCborValue ClientConnection::call(const QString &method, const QCborValue &argument)
{
    QCborMap body;
    body.insert(key::op, op::call);
    body.insert(key::method, method);
    body.insert(key::arg, argument);
    return request(body).value(key::result);
}

QCborMap ClientConnection::openReply(const QString &provider, const QString &sql, int packetSize)
{
    QCborMap body;
    body.insert(key::op, op::open);
    body.insert(key::provider, provider);
    body.insert(key::sql, sql);
    body.insert(key::packet, packetSize);
    return request(body);
}

Packet ClientConnection::openQuery(const QString &provider, const QString &sql, int packetSize)
{
    const QCborMap reply = openReply(provider, sql, packetSize);
    Packet packet = packetFrom(reply);
    packet.columns = columnsFromCbor(reply.value(key::columns).toArray());
    return packet;
}

Packet ClientConnection::fetch(qint64 cursor, int packetSize)
{
    return packetFrom(request(fetchRequest(cursor, packetSize)));
}

void ClientConnection::fetchRest(qint64 cursor, int packetSize, const std::function<void(Packet &&)> &take)
{
    if (cursor == 0)
        return;
    askFetch(cursor, packetSize);
    try {
        for (;;) {
            const QCborMap reply = takeFetch();
            const qint64 next = cursorOf(reply);
            // The next fetch goes out before this reply is decoded and given to take. Example with
            // three packets left: the first two replies carry a nonzero cursor and each asks for
            // the next; the third carries 0, so the loop returns after handing it over.
            if (next != 0)
                askFetch(next, packetSize);
            take(packetFrom(reply));
            if (next == 0)
                return;
        }
    } catch (...) {
        // Whatever threw, a fetch may still be pending; taking it keeps later replies in line and
        // closes the cursor it leaves open.
        dropAskedFetch();
        throw;
    }
}

void ClientConnection::dropAskedFetch()
{
    if (askedId_ == 0)
        return;
    try {
        if (const qint64 open = cursorOf(takeFetch()))
            closeCursor(open);
    } catch (const ServerError &) {
    }
}

// Overwrites askedId_, so callers take any pending fetch before asking for another.
void ClientConnection::askFetch(qint64 cursor, int packetSize)
{
    askedId_ = send(fetchRequest(cursor, packetSize));
}

QCborMap ClientConnection::takeFetch()
{
    // The connection was closed since the fetch was sent.
    if (askedId_ == 0)
        fail(QStringLiteral("未连接服务器"));
    // Cleared before reading, so if reading or checking throws, nothing stays pending for send or
    // dropAskedFetch.
    const qint64 id = std::exchange(askedId_, 0);
    // If a request was sent after the fetch, send has already read this reply.
    QCborMap reply = askedReply_ ? *std::exchange(askedReply_, std::nullopt) : readReply();
    return checked(reply, id);
}

void ClientConnection::closeCursor(qint64 cursor)
{
    QCborMap body;
    body.insert(key::op, op::close);
    body.insert(key::cursor, cursor);
    request(body);
}

qint64 ClientConnection::execute(const QString &provider, const QString &sql)
{
    QCborMap body;
    body.insert(key::op, op::exec);
    body.insert(key::provider, provider);
    body.insert(key::sql, sql);
    return request(body).value(key::affected).toInteger();
}

std::vector<ChangeResult> ClientConnection::apply(const QString &provider, const QString &commandText,
                                                  const std::vector<Change> &changes)
{
    static const QLatin1StringView kinds[] = {QLatin1StringView("insert"), QLatin1StringView("update"),
                                              QLatin1StringView("delete")};
    QCborArray list;
    for (const Change &change : changes) {
        QCborMap c;
        c.insert(key::kind, kinds[int(change.kind)]);
        if (!change.oldValues.isEmpty())
            c.insert(key::oldValues, valuesToCbor(change.oldValues));
        if (!change.newValues.isEmpty())
            c.insert(key::newValues, valuesToCbor(change.newValues));
        list.append(c);
    }
    QCborMap body;
    body.insert(key::op, op::apply);
    body.insert(key::provider, provider);
    body.insert(key::sql, commandText);
    body.insert(key::changes, list);
    const QCborArray replies = request(body).value(key::results).toArray();
    std::vector<ChangeResult> results;
    results.reserve(replies.size());
    // A missing ok reads as false and a missing newid as an invalid QVariant.
    for (const QCborValue &v : replies) {
        const QCborMap r = v.toMap();
        results.push_back({r.value(key::ok).toBool(), r.value(key::error).toString(),
                           valueFromCbor(r.value(key::newId))});
    }
    return results;
}

qint64 ClientConnection::insertRows(const QString &provider, const QString &table, const QStringList &columns,
                                   const QByteArray &rows)
{
    QCborMap body;
    body.insert(key::op, op::insert);
    body.insert(key::provider, provider);
    body.insert(key::table, table);
    body.insert(key::columns, QCborArray::fromStringList(columns));
    body.insert(key::rows, rows);
    return request(body).value(key::affected).toInteger();
}

QueryReader::QueryReader(ClientConnection &connection, const QString &provider, const QString &sql, int packetSize)
    : connection_(connection), packetSize_(packetSize)
{
    const QCborMap reply = connection_.openReply(provider, sql, packetSize);
    columns_ = columnsFromCbor(reply.value(key::columns).toArray());
    take(reply, first_);
}

QueryReader::~QueryReader() { close(); }

void QueryReader::take(const QCborMap &reply, QByteArray &rows)
{
    rows = reply.value(key::rows).toByteArray();
    cursor_ = cursorOf(reply);
}

// The first call gives the open reply's rows, even if they are empty. Later calls take a fetch
// asked ahead, or ask now and recurse into that path, so each packet is fetched once. False comes
// only when nothing is pending and cursor_ is 0.
bool QueryReader::next(QByteArray &rows)
{
    if (!firstTaken_) {
        firstTaken_ = true;
        rows = std::move(first_);
        return true;
    }
    if (asked_) {
        asked_ = false;
        // A failed fetch leaves nothing to close.
        cursor_ = 0;
        take(connection_.takeFetch(), rows);
        return true;
    }
    if (cursor_ == 0)
        return false;
    askAhead();
    return next(rows);
}

void QueryReader::askAhead()
{
    // Nothing is asked before first_ is taken, and nothing is asked twice, so at most one fetch of
    // this reader is pending.
    if (asked_ || cursor_ == 0 || !firstTaken_)
        return;
    connection_.askFetch(cursor_, packetSize_);
    asked_ = true;
}

// cursor_ is cleared before a pending fetch is dropped. dropAskedFetch closes whatever cursor that
// fetch's reply leaves open, so the cursor the fetch was asked with is not closed a second time.
void QueryReader::close()
{
    if (asked_) {
        asked_ = false;
        cursor_ = 0;
        connection_.dropAskedFetch();
    }
    try {
        if (cursor_ != 0)
            connection_.closeCursor(cursor_);
    } catch (const ServerError &) {
    }
    cursor_ = 0;
}

} // namespace wire
