#include "listener.h"

#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace server {

namespace {

QByteArray errorFrame(const QString &message)
{
    return wire::encodeFrame(QCborMap{
        {wire::key::id, 0},
        {wire::key::error, QCborMap{{wire::key::code, wire::errc::protocol}, {wire::key::message, message}}}});
}

// The stream cannot be resynchronised after a refused frame or a timeout: answer, then hang up.
// The answer is followed by a half close and what the client still sends is read away, so that
// closing never resets the connection before the client has read the answer.
void hangUp(QTcpSocket &socket, const QString &message)
{
    socket.write(errorFrame(message));
    socket.waitForBytesWritten(5000);
    ::shutdown(int(socket.socketDescriptor()), SHUT_WR);
    QDeadlineTimer drain(2000);
    while (socket.waitForReadyRead(int(qMax<qint64>(drain.remainingTime(), 0))))
        socket.readAll();
    socket.abort();
}

// Serves one client: reads frames, answers each in order, ends when the client goes or stalls.
void serve(qintptr socketDescriptor, const AccountSets &accountSets, const Limits &limits, LoginThrottle &throttle)
{
    QTcpSocket socket;
    if (!socket.setSocketDescriptor(socketDescriptor)) {
        ::close(int(socketDescriptor));
        return;
    }
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    const int fd = int(socketDescriptor);
    Session session(accountSets, limits, [fd] {
        pollfd p{fd, POLLRDHUP, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
    }, throttle, socket.peerAddress().toString());
    wire::FrameReader reader;
    const QDeadlineTimer loginDeadline(limits.receiveTimeoutMs);
    QDeadlineTimer frameDeadline(QDeadlineTimer::Forever);
    while (socket.state() == QAbstractSocket::ConnectedState) {
        QDeadlineTimer deadline = reader.hasPartial() ? frameDeadline : session.idleDeadline();
        if (!session.loggedIn() && loginDeadline < deadline)
            deadline = loginDeadline;
        if (!socket.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), INT_MAX)))) {
            if (socket.error() == QAbstractSocket::SocketTimeoutError && session.loggedIn() && !reader.hasPartial()) {
                session.idle();
                continue;
            }
            if (socket.error() == QAbstractSocket::SocketTimeoutError)
                hangUp(socket, session.loggedIn() ? QStringLiteral("请求未在%1秒内传完，连接已关闭")
                                                        .arg(limits.receiveTimeoutMs / 1000.0)
                                                  : QStringLiteral("连接后%1秒内未登录，连接已关闭")
                                                        .arg(limits.receiveTimeoutMs / 1000.0));
            return;
        }
        const bool frameBegun = reader.hasPartial();
        reader.append(socket.readAll());
        if (!frameBegun)
            frameDeadline = QDeadlineTimer(limits.receiveTimeoutMs);
        QByteArray frame;
        for (;;) {
            const quint32 limit = session.loggedIn() ? limits.maxFrame : limits.maxFrameBeforeLogin;
            const auto status = reader.next(frame, limit);
            if (status == wire::FrameReader::Status::NeedMore)
                break;
            if (status == wire::FrameReader::Status::TooLarge) {
                hangUp(socket, QStringLiteral("请求帧过大 (上限 %1 字节)").arg(limit));
                return;
            }
            socket.write(wire::encodeFrame(session.handle(frame)));
            frameDeadline = QDeadlineTimer(limits.receiveTimeoutMs); // the next frame's time starts now
        }
        while (socket.bytesToWrite() > 0)
            if (!socket.waitForBytesWritten(-1))
                return;
        if (!reader.hasPartial() && socket.bytesAvailable() == 0)
            session.readAhead([fd] {
                pollfd p{fd, POLLIN, 0};
                return ::poll(&p, 1, 0) > 0;
            });
    }
}

} // namespace

// Answers a connection the server does not take, without a thread of its own: the answer goes to
// the client's first request (so the client is done writing it), then as hangUp().
void Listener::refuse(qintptr socketDescriptor, const QString &message)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        ::close(int(socketDescriptor));
        delete socket;
        return;
    }
    connect(socket, &QTcpSocket::readyRead, socket, [socket, frame = errorFrame(message)]() mutable {
        socket->readAll();
        if (!frame.isEmpty())
            socket->write(std::exchange(frame, QByteArray()));
    });
    connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
        if (socket->bytesToWrite() == 0)
            ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(5000, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
}

void Listener::incomingConnection(qintptr socketDescriptor)
{
    if (connections_->load() >= limits_.maxConnections) {
        refuse(socketDescriptor,
               QStringLiteral("服务器连接数已满 (上限 %1 个)，请稍后再试").arg(limits_.maxConnections));
        return;
    }
    ++*connections_;
    QThread *thread = QThread::create(
        [socketDescriptor, connections = connections_, &accountSets = accountSets_, &limits = limits_,
         &throttle = throttle_] {
            serve(socketDescriptor, accountSets, limits, throttle);
            --*connections;
        });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    if (!thread->isRunning() && !thread->isFinished()) {
        // No thread could be made: the client hears so instead of waiting on a connection nobody reads.
        --*connections_;
        delete thread;
        refuse(socketDescriptor, QStringLiteral("服务器资源不足，无法接受连接，请稍后再试"));
    }
}

} // namespace server
