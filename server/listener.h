#pragma once
// Accepts client connections; each gets a thread of its own with its own Session, up to a cap.

#include "account_set.h"
#include "session.h"

#include <QTcpServer>
#include <atomic>
#include <memory>

namespace server {

class Listener : public QTcpServer {
    Q_OBJECT
public:
    Listener(const AccountSets &accountSets, const Limits &limits, LoginThrottle &throttle, QObject *parent = nullptr)
        : QTcpServer(parent), accountSets_(accountSets), limits_(limits), throttle_(throttle) {}

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    void refuse(qintptr socketDescriptor, const QString &message);

    const AccountSets &accountSets_;
    const Limits &limits_;
    LoginThrottle &throttle_;
    // Shared with the connection threads, which may end after the listener.
    std::shared_ptr<std::atomic<int>> connections_ = std::make_shared<std::atomic<int>>(0);
};

} // namespace server
