#pragma once
// A throwaway PostgreSQL cluster for tests: initdb and pg_ctl into a temporary folder, on a free loopback
// port, run as the unprivileged user "nobody" when the tests run as root; stopped at the end, even
// when the test program dies.

#include <QProcess>
#include <QTemporaryDir>

namespace testing {

class PgCluster {
public:
    PgCluster();
    ~PgCluster();
    PgCluster(const PgCluster &) = delete;
    PgCluster &operator=(const PgCluster &) = delete;

    bool isRunning() const { return port_ != 0; }
    // Why the cluster did not start.
    QString error() const { return error_; }
    // A libpq connection string for the cluster's database "velbor".
    QString conninfo() const;
    // A connection string for a new, empty database of its own; empty when it cannot be made.
    QString newDatabase();
    quint16 port() const { return port_; }
    // Ends the cluster at once, as a crash or a cut network would; start() brings it back on its port.
    void kill();
    bool start();

    // One cluster for the whole test program, started on first use.
    static PgCluster &shared();

private:
    QStringList asOwner(const QString &program, const QStringList &arguments) const;
    bool pgCtl(const QStringList &arguments);

    QTemporaryDir dir_;
    QString binDir_;
    QProcess watcher_;
    quint16 port_ = 0;
    quint16 chosenPort_ = 0;
    int databases_ = 0;
    QString error_;
};

} // namespace testing
