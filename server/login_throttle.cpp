#include "login_throttle.h"

namespace server {

namespace {
// Addresses remembered at most; beyond it the oldest counts are forgotten together, so a sweep of
// spoofed or rotating addresses cannot grow the server without bound.
constexpr qsizetype maxAddresses = 100'000;
}

int LoginThrottle::waitBeforeLogin(const QString &address) const
{
    QMutexLocker lock(&mutex_);
    const int over = failures_.value(address) - settings_.freeFailures;
    if (over < 0)
        return 0;
    qint64 wait = settings_.firstWaitMs;
    for (int i = 0; i < over && wait < settings_.maxWaitMs; ++i)
        wait *= 2;
    return int(qMin<qint64>(wait, settings_.maxWaitMs));
}

void LoginThrottle::failed(const QString &address)
{
    QMutexLocker lock(&mutex_);
    if (failures_.size() >= maxAddresses && !failures_.contains(address))
        failures_.clear();
    ++failures_[address];
}

void LoginThrottle::succeeded(const QString &address)
{
    QMutexLocker lock(&mutex_);
    failures_.remove(address);
}

} // namespace server
