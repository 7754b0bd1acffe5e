#pragma once
// Slows password guessing: after a number of failed logins from one address, each further login
// from it waits, twice as long as the one before, up to a cap. A successful login clears the count.

#include <QHash>
#include <QMutex>
#include <QString>

namespace server {

class LoginThrottle {
public:
    struct Settings {
        int freeFailures = 5;   // failures answered at once
        int firstWaitMs = 1000; // the wait after them, doubling with each further failure
        int maxWaitMs = 30'000;
    };
    explicit LoginThrottle(Settings settings) : settings_(settings) {}

    // How long a login from `address` waits before it is checked, in milliseconds.
    int waitBeforeLogin(const QString &address) const;
    void failed(const QString &address);
    void succeeded(const QString &address);

private:
    Settings settings_;
    mutable QMutex mutex_;
    QHash<QString, int> failures_; // by address
};

} // namespace server
