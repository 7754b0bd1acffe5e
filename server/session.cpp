/*
 * Session serves one client's CBOR request frames: handle decodes a frame and stamps per-request
 * state, dispatch routes it by op, and the reply carries the request id plus either the op's keys
 * or an error map. A hello with the matching version must come first, and login must open an
 * account set before queries, statements and change sets. When a login opens the database, it
 * makes the engine poll shouldStop and settle open cursors before writes. Queries become Cursors
 * that give rows packet by packet. Between requests, readAhead fills the next packet within a
 * short budget, and idle drains cursors into memory or expires those whose unread rows grow too
 * large.
 */
#include "session.h"

#include "wire/row_codec.h"
#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>
#include <limits>

namespace server {

namespace {

// Milliseconds a login was held back after failed ones, beside the reply's other keys.
constexpr QLatin1StringView loginWaitKey{"loginwait"};

// Carries a wire error code with its message; handle puts that code in the reply, whereas a
// SqlError always gets the sql code.
class RequestError : public std::runtime_error {
public:
    RequestError(QLatin1StringView code, const QString &message)
        : std::runtime_error(message.toStdString()), code(code), message(message) {}
    QLatin1StringView code;
    QString message;
};

} // namespace

// An open query whose rows the client fetches packet by packet.
class Cursor {
public:
    // The first row is read at once, so hasRow_ says whether a row is waiting; a query with no
    // rows is already at its end before any packet.
    explicit Cursor(std::unique_ptr<sql::ResultSet> rows) : rows_(std::move(rows)) { hasRow_ = rows_->next(); }

    const std::vector<wire::Column> &columns() const { return rows_->columns(); }

    // Appends up to `count` rows (all when negative) to `out` as one CBOR array, ending early once
    // `maxBytes` are passed; true at the end. Throws what reading ahead met once its rows are given.
    bool readPacket(int count, QByteArray &out, qsizetype maxBytes)
    {
        // A failure met while reading ahead is raised only once every row read before it has been
        // handed out, so the client still gets those rows.
        if (settledNext_ == settledEnds_.size() && !failure_.isEmpty())
            throw sql::SqlError(failure_);
        QElapsedTimer timer;
        timer.start();
        wire::RowWriter writer(out);
        writer.beginRows();
        qsizetype n = 0;
        // The size is checked before each row, so a packet can pass maxBytes by one row: with
        // maxBytes 100 and 40-byte rows, the third row starts at 80, below 100, and 120 bytes of
        // rows go out.
        auto more = [&] { return (count < 0 || n < count) && out.size() < maxBytes; };
        // Read-ahead rows go out first, copied as already encoded bytes; settledEnds_ holds each
        // row's end offset in settled_, so row i spans from the previous end, or 0, to its own.
        for (; more() && settledNext_ < settledEnds_.size(); ++n, ++settledNext_) {
            const qsizetype begin = settledNext_ == 0 ? 0 : settledEnds_[settledNext_ - 1];
            out.append(settled_.constData() + begin, settledEnds_[settledNext_] - begin);
        }
        // The result set is read directly only once the read-ahead rows are used up, which keeps
        // the rows in order.
        for (; more() && hasRow_; ++n) {
            rows_->writeRow(writer);
            hasRow_ = rows_->next();
        }
        writer.endRows();
        // Only a packet that took at most ReadAheadMs lets readAhead run after it.
        lastPacketMs_ = timer.elapsed();
        return atEnd();
    }

    // A pending failure keeps the cursor from counting as ended, so the client fetches again and
    // readPacket throws it.
    bool atEnd() const { return !hasRow_ && settledNext_ == settledEnds_.size() && failure_.isEmpty(); }

    // Reads the remaining rows ahead, releasing the statement. Up to `maxBytes` of them: false when
    // there are more, and what was read is not to be used.
    bool settle(qsizetype maxBytes = std::numeric_limits<qsizetype>::max())
    {
        // Rows are appended after any read-ahead rows not yet given; settled_ is not cleared here,
        // so the offsets in settledEnds_ stay valid.
        wire::RowWriter writer(settled_);
        while (hasRow_) {
            // Measures only the bytes not yet handed out, settled_ minus what precedes
            // settledNext_; once that passes maxBytes while rows remain, settle gives up and idle
            // expires the cursor.
            if (settled_.size() - (settledNext_ == 0 ? 0 : settledEnds_[settledNext_ - 1]) > maxBytes)
                return false;
            keepRow(writer);
        }
        return true;
    }

    // Reads the next packet of `count` rows (up to `maxBytes`) while the client is still taking in
    // the last one, so that its fetch is answered at once. Only after a packet that came quickly: a
    // slow query would keep the client's next request waiting. Stops early when `stop` says so.
    void readAhead(int count, qsizetype maxBytes, const std::function<bool()> &stop)
    {
        // Skipped when the query has no more rows, when read-ahead rows are still unsent (clearing
        // would lose them), or when the last packet took longer than ReadAheadMs.
        if (!hasRow_ || settledNext_ < settledEnds_.size() || lastPacketMs_ > ReadAheadMs)
            return;
        settled_.clear();
        settledEnds_.clear();
        settledNext_ = 0;
        wire::RowWriter writer(settled_);
        try {
            // n starts at 1, so at most count rows are read; every 64 rows stop is asked, and a
            // waiting request or a spent budget ends reading with the rows so far kept for the
            // next packet.
            for (int n = 1; hasRow_ && (count < 0 || n <= count) && settled_.size() < maxBytes; ++n) {
                keepRow(writer);
                if (n % 64 == 0 && stop())
                    break;
            }
        } catch (const sql::SqlError &e) {
            // A read error ends reading; the rows before it stay in settled_, are handed out
            // first, and then readPacket throws failure_.
            hasRow_ = false;
            failure_ = e.message();
        }
    }

    // Still reading from the backend, which keeps a read open there.
    bool reading() const { return hasRow_; }

    // Serves both as the limit for a packet to count as quick and as Session::readAhead's time
    // budget.
    static constexpr qint64 ReadAheadMs = 20;

private:
    // Appends the current row to the rows read ahead and moves on.
    void keepRow(wire::RowWriter &writer)
    {
        rows_->writeRow(writer);
        // The buffer's size after the row is written is that row's end offset.
        settledEnds_.push_back(settled_.size());
        hasRow_ = rows_->next();
    }

    std::unique_ptr<sql::ResultSet> rows_;
    bool hasRow_ = false;
    QByteArray settled_;               // rows read ahead, CBOR-encoded back to back
    std::vector<qsizetype> settledEnds_;
    size_t settledNext_ = 0;
    QString failure_;                  // what reading ahead met, told the client after the rows before it
    qint64 lastPacketMs_ = 0;
};

Session::Session(const AccountSets &accountSets, const Limits &limits, std::function<bool()> clientGone,
                 LoginThrottle &throttle, QString address)
    : accountSets_(accountSets), limits_(limits), clientGone_(std::move(clientGone)), throttle_(throttle),
      address_(std::move(address))
{
}

bool Session::shouldStop()
{
    // A disconnect is checked before the deadline, so when both hold the disconnect is the reason;
    // handle reports stopReason_ in place of the engine's message.
    if (clientGone_ && clientGone_())
        stopReason_ = QStringLiteral("客户端已断开");
    else if (statementDeadline_.hasExpired())
        stopReason_ = QStringLiteral("语句执行超过%1秒，已中止").arg(limits_.statementTimeoutMs / 1000.0);
    return !stopReason_.isEmpty();
}

Session::~Session() { closeDatabase(); }

void Session::closeDatabase()
{
    // Cursors are cleared before db_ is reset, so no result set outlives the database it was read
    // from.
    cursors_.clear();
    expiredCursors_.clear();
    db_.reset();
    user_.clear();
    accountSet_.clear();
}

QCborMap Session::handle(const QByteArray &frame)
{
    QCborParserError parseError;
    const QCborValue body = QCborValue::fromCbor(frame, &parseError);
    QCborMap reply;
    QCborMap request;
    // The frame must decode wholly to one map; an offset short of the frame's size means trailing
    // bytes and is refused too. The id cannot be read, so 0 is replied.
    if (parseError.error != QCborError::NoError || !body.isMap() || parseError.offset != frame.size()) {
        reply.insert(wire::key::id, 0);
        reply.insert(wire::key::error, QCborMap{{wire::key::code, wire::errc::protocol},
                                                {wire::key::message, QStringLiteral("请求格式错误: 不是有效的CBOR映射")}});
        return reply;
    }
    request = body.toMap();
    reply.insert(wire::key::id, request.value(wire::key::id));
    // Each request gets a fresh statement deadline and stop reason, clears the login wait,
    // restarts the cursor idle deadline and forgets the last read, so readAhead acts only on a
    // cursor this request read.
    startStatementClock();
    loginWaitMs_ = 0;
    idleDeadline_ = QDeadlineTimer(limits_.cursorIdleMs);
    lastRead_ = {};
    try {
        const QCborMap result = dispatch(request);
        for (auto it = result.cbegin(); it != result.cend(); ++it)
            reply.insert(it.key(), it.value());
    } catch (const RequestError &e) {
        reply.insert(wire::key::error, QCborMap{{wire::key::code, e.code}, {wire::key::message, e.message}});
    } catch (const sql::SqlError &e) {
        reply.insert(wire::key::error, QCborMap{{wire::key::code, wire::errc::sql},
                                                {wire::key::message, stopReason_.isEmpty() ? e.message() : stopReason_}});
    } catch (const std::exception &e) {
        reply.insert(wire::key::error,
                     QCborMap{{wire::key::code, wire::errc::server}, {wire::key::message, QString::fromUtf8(e.what())}});
    }
    // Also added to a failed login's error reply, since waitBeforeLogin sets it before the
    // credentials are checked.
    if (loginWaitMs_ > 0)
        reply.insert(loginWaitKey, loginWaitMs_);
    return reply;
}

QCborMap Session::dispatch(const QCborMap &request)
{
    const QString op = request.value(wire::key::op).toString();
    if (op == wire::op::hello) {
        const QCborValue version = request.value(wire::key::version);
        if (!version.isInteger() || version.toInteger() != wire::ProtocolVersion)
            throw RequestError(wire::errc::protocol,
                               QStringLiteral("协议版本不符: 客户端 %1, 服务器 %2")
                                   .arg(version.isInteger() ? QString::number(version.toInteger())
                                                            : QStringLiteral("无效"))
                                   .arg(wire::ProtocolVersion));
        greeted_ = true;
        return {{wire::key::version, wire::ProtocolVersion}};
    }
    // Every op other than hello is refused until a hello with the matching version.
    if (!greeted_)
        throw RequestError(wire::errc::protocol, QStringLiteral("连接后须先协商协议版本"));
    if (op == wire::op::call)
        return {{wire::key::result,
                 call(request.value(wire::key::method).toString(), request.value(wire::key::arg))}};
    if (op == wire::op::open)
        return openQuery(request);
    if (op == wire::op::fetch)
        return fetch(request);
    if (op == wire::op::close) {
        requireLogin();
        // Erased from both maps, so closing an expired cursor or an unknown id is not an error.
        cursors_.erase(request.value(wire::key::cursor).toInteger());
        expiredCursors_.erase(request.value(wire::key::cursor).toInteger());
        return {};
    }
    if (op == wire::op::exec) {
        requireLogin();
        requireProvider(request);
        return {{wire::key::affected, db_->engine().execute(request.value(wire::key::sql).toString())}};
    }
    if (op == wire::op::apply)
        return apply(request);
    if (op == wire::op::insert)
        return insertRows(request);
    throw RequestError(wire::errc::unknown, QStringLiteral("未知的请求: %1").arg(op));
}

void Session::requireLogin() const
{
    if (!db_)
        throw RequestError(wire::errc::notLoggedIn, QStringLiteral("尚未登录账套"));
}

void Session::requireProvider(const QCborMap &request) const
{
    const QString provider = request.value(wire::key::provider).toString();
    if (!wire::isKnownProvider(provider))
        throw RequestError(wire::errc::unknown, QStringLiteral("未知的数据提供者: %1").arg(provider));
}

void Session::settleCursors()
{
    for (auto &[id, cursor] : cursors_)
        cursor->settle();
}

qsizetype Session::packetBytes() const
{
    // Half the largest frame, capped at 16 MiB: a 64 MiB maxFrame gives 16 MiB, an 8 MiB one gives
    // 4 MiB.
    return qMin<qsizetype>(limits_.maxFrame / 2, 16 * 1024 * 1024);
}

void Session::startStatementClock()
{
    // A timeout of zero or less means statements have no deadline.
    statementDeadline_ = limits_.statementTimeoutMs > 0 ? QDeadlineTimer(limits_.statementTimeoutMs)
                                                        : QDeadlineTimer(QDeadlineTimer::Forever);
    stopReason_.clear();
}

QDeadlineTimer Session::idleDeadline() const
{
    // Only a cursor still reading from the backend needs the idle deadline; with none, idle need
    // never be called.
    for (const auto &[id, cursor] : cursors_)
        if (cursor->reading())
            return idleDeadline_;
    return QDeadlineTimer(QDeadlineTimer::Forever);
}

void Session::idle()
{
    startStatementClock();
    for (auto it = cursors_.begin(); it != cursors_.end();) {
        bool kept = false;
        try {
            // A cursor whose unsent rows pass maxFrame, or whose read throws, leaves cursors_ and
            // goes into expiredCursors_, so a later fetch gets the idle message instead of an
            // unknown-cursor one.
            kept = it->second->settle(limits_.maxFrame);
        } catch (const std::exception &) {
        }
        if (kept) {
            ++it;
        } else {
            expiredCursors_.insert(it->first);
            it = cursors_.erase(it);
        }
    }
    if (db_)
        db_->engine().idle();
}

void Session::readAhead(const std::function<bool()> &requestWaiting)
{
    // lastRead_ is set only by an openQuery or fetch that did not reach the end, and is reset
    // below, so each such request allows one read-ahead.
    const auto it = cursors_.find(lastRead_.cursor);
    if (it == cursors_.end())
        return;
    startStatementClock();
    const QDeadlineTimer budget(Cursor::ReadAheadMs);
    it->second->readAhead(lastRead_.packet, packetBytes(),
                          [&] { return budget.hasExpired() || requestWaiting(); });
    lastRead_ = {};
}

QCborValue Session::call(const QString &method, const QCborValue &argument)
{
    if (method == QLatin1StringView("getDateTime")) {
        const QDateTime now = QDateTime::currentDateTime();
        // Local date and time, as two strings.
        return QCborArray{now.toString(QStringLiteral("yyyy-MM-dd")), now.toString(QStringLiteral("HH:mm:ss"))};
    }
    if (method == QLatin1StringView("testmima")) {
        login(argument);
        return {};
    }
    if (method == QLatin1StringView("GetAllTables") || method == QLatin1StringView("GetAllTables1")) {
        requireLogin();
        // The trailing 1 selects the directory's tables; without it, the tables of the logged-in
        // user.
        const QStringList tables = method.endsWith(u'1') ? db_->directoryTables() : db_->tablesOfUser(user_);
        QCborArray result;
        for (const QString &t : tables)
            result.append(t);
        return result;
    }
    throw RequestError(wire::errc::unknown, QStringLiteral("未知的服务器方法: %1").arg(method));
}

void Session::login(const QCborValue &argument)
{
    const QCborArray args = argument.toArray();
    // Missing arguments read as undefined values and so become empty strings.
    const QString accountSet = args.at(0).toString();
    const QString user = args.at(1).toString();
    const QString password = args.at(2).toString();
    if (!isValidAccountSetName(accountSet))
        throw RequestError(wire::errc::login, QStringLiteral("账套名称无效: %1").arg(accountSet));

    // The throttle's wait comes before any database work, even for a repeated login to the same
    // account set.
    waitBeforeLogin();
    // A repeated login to the same account set keeps the connection and its working copies.
    if (db_ && accountSet != accountSet_)
        closeDatabase();
    if (!db_) {
        db_ = accountSets_.open(accountSet, user, password);
        if (db_) {
            db_->engine().setInterruption([this] { return shouldStop(); });
            // Cursors are drained into memory before the engine writes, so their open reads are
            // finished by then.
            db_->engine().setBeforeWrite([this] { settleCursors(); });
        }
    } else {
        // The rights of the earlier login go: the checks below read every account as it is.
        settleCursors();
        db_->engine().setRights({});
    }
    // A failure closes the database entirely, even one kept from an earlier login, and counts
    // against the address.
    if (!db_ || !db_->admits(user, password)) {
        closeDatabase();
        throttle_.failed(address_);
        throw RequestError(wire::errc::login, QStringLiteral("用户登录失败！请重新输入用户名和密码！"));
    }
    throttle_.succeeded(address_);
    // Rights are set only after admits succeeds; until then the engine has the empty rights set
    // above or none.
    db_->engine().setRights(db_->rightsOf(user, password));
    accountSet_ = accountSet;
    user_ = user;
}

void Session::waitBeforeLogin()
{
    loginWaitMs_ = throttle_.waitBeforeLogin(address_);
    if (loginWaitMs_ == 0)
        return;
    std::fprintf(stderr, "velbor-server: %s 多次登录失败，本次登录等待 %g 秒\n", qPrintable(address_),
                 loginWaitMs_ / 1000.0);
    std::fflush(stderr);
    const QDeadlineTimer wait(loginWaitMs_);
    // Sleeps in steps of at most 100 ms, so a client that leaves ends the wait early.
    while (!wait.hasExpired() && !(clientGone_ && clientGone_()))
        QThread::msleep(qMin<qint64>(wait.remainingTime(), 100));
}

QCborMap Session::openQuery(const QCborMap &request)
{
    requireLogin();
    requireProvider(request);
    if (int(cursors_.size()) >= limits_.maxCursors)
        throw RequestError(wire::errc::server,
                           QStringLiteral("打开的查询过多 (上限 %1 个)，请先关闭不用的查询").arg(limits_.maxCursors));
    auto cursor = std::make_unique<Cursor>(db_->engine().open(request.value(wire::key::sql).toString()));
    QCborMap reply;
    reply.insert(wire::key::columns, wire::columnsToCbor(cursor->columns()));
    // Without a packet size every row is asked for, limited only by packetBytes.
    const int packet = int(request.value(wire::key::packet).toInteger(wire::AllRows));
    QByteArray rows;
    const bool eof = cursor->readPacket(packet, rows, packetBytes());
    reply.insert(wire::key::rows, rows);
    reply.insert(wire::key::eof, eof);
    // A query answered whole in the first packet gets no cursor id and keeps no state.
    if (!eof) {
        const qint64 id = nextCursor_++;
        cursors_[id] = std::move(cursor);
        reply.insert(wire::key::cursor, id);
        lastRead_ = {id, packet};
    }
    return reply;
}

QCborMap Session::fetch(const QCborMap &request)
{
    requireLogin();
    const qint64 id = request.value(wire::key::cursor).toInteger();
    const auto it = cursors_.find(id);
    // erase makes the idle message a one-time answer: a second fetch of the same id gets the
    // unknown-cursor error.
    if (it == cursors_.end() && expiredCursors_.erase(id))
        throw RequestError(wire::errc::unknown,
                           QStringLiteral("查询闲置超过%1秒且未读的结果过大，已关闭，请重新查询")
                               .arg(limits_.cursorIdleMs / 1000.0));
    if (it == cursors_.end())
        throw RequestError(wire::errc::unknown, QStringLiteral("游标不存在: %1").arg(id));
    const int packet = int(request.value(wire::key::packet).toInteger(wire::AllRows));
    QByteArray rows;
    const bool eof = it->second->readPacket(packet, rows, packetBytes());
    // A cursor is dropped as soon as its last rows go out, so a later close of its id is a no-op.
    if (eof)
        cursors_.erase(it);
    else
        lastRead_ = {id, packet};
    QCborMap reply;
    reply.insert(wire::key::rows, rows);
    reply.insert(wire::key::eof, eof);
    if (!eof)
        reply.insert(wire::key::cursor, id);
    return reply;
}

QCborMap Session::apply(const QCborMap &request)
{
    requireLogin();
    requireProvider(request);
    // Changes apply to the first table in the command's FROM; text with no such table is refused
    // before any change.
    const QString table = sql::firstFromTable(request.value(wire::key::sql).toString());
    if (table.isEmpty())
        throw sql::SqlError(QStringLiteral("无法从命令文本确定要更新的表"));
    QCborArray results;
    for (const sql::ChangeResult &r : db_->engine().applyChanges(table, request.value(wire::key::changes).toArray())) {
        QCborMap result{{wire::key::ok, r.ok}};
        if (!r.ok)
            result.insert(wire::key::error, r.error);
        else if (!r.newId.isUndefined() && !r.newId.isNull())
            result.insert(wire::key::newId, r.newId);
        results.append(result);
    }
    return {{wire::key::results, results}};
}

// Rows in bulk go only into the connection's own temporary tables, which need no rights; other
// tables are written by statements and change sets.
QCborMap Session::insertRows(const QCborMap &request)
{
    requireLogin();
    requireProvider(request);
    const QString table = request.value(wire::key::table).toString();
    // Only names starting with '#' are taken, and rows come in one already encoded byte array.
    if (!table.startsWith(u'#'))
        throw sql::SqlError(QStringLiteral("成批插入只用于临时表: %1").arg(table));
    QStringList columns;
    for (const QCborValue &column : request.value(wire::key::columns).toArray())
        columns << column.toString();
    return {{wire::key::affected,
             db_->engine().insertRows(table, columns, request.value(wire::key::rows).toByteArray())}};
}

} // namespace server
