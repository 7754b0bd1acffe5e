/*
 * Builds a disposable PostgreSQL cluster in a temporary folder. The constructor finds the newest
 * server programs, runs initdb, picks a free loopback port and starts the server through pg_ctl.
 * It then launches a watcher shell that stops the cluster if this process dies, and creates the
 * tests' working database over TCP. Every server program goes through asOwner, which wraps it in
 * setpriv as nobody when running as root. port_ is set only by a successful start and cleared by
 * kill, and each failure leaves its reason in error_.
 */
#include "pg_cluster.h"

#include <QDir>
#include <QStandardPaths>
#include <QTcpServer>
#include <QVersionNumber>

#include <pwd.h>
#include <unistd.h>

namespace testing {

namespace {

// The newest installed server's programs (Debian keeps them out of PATH).
QString serverBinDir()
{
    // Keeps the folder with the highest version that contains initdb. QVersionNumber compares
    // numerically, so "16" beats "9.6" where a string comparison would not. A folder name that
    // does not parse gives a null version, which is never greater, so it is skipped.
    QString best;
    QVersionNumber bestVersion;
    for (const QString &version : QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString dir = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(version);
        if (QFile::exists(dir + "/initdb") && QVersionNumber::fromString(version) > bestVersion) {
            best = dir;
            bestVersion = QVersionNumber::fromString(version);
        }
    }
    // Falls back to the folder of the initdb found on PATH. An empty result means no server is
    // available, and the constructor stops at once.
    if (best.isEmpty()) {
        const QString initdb = QStandardPaths::findExecutable(QStringLiteral("initdb"));
        if (!initdb.isEmpty())
            best = QFileInfo(initdb).absolutePath();
    }
    return best;
}

quint16 freePort()
{
    // Listening on port 0 lets the system choose a free port. The probe closes when this function
    // returns, which releases the port for the server to bind.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

PgCluster::PgCluster() : binDir_(serverBinDir())
{
    if (binDir_.isEmpty()) {
        error_ = QStringLiteral("PostgreSQL server programs (initdb, postgres) not found; run scripts/setup");
        return;
    }
    // PostgreSQL refuses to run as root: the folder goes to nobody, who runs the cluster.
    if (geteuid() == 0) {
        const passwd *nobody = getpwnam("nobody");
        // Only the top folder is handed over. initdb, run as nobody, then creates the data and log
        // paths inside it with the right owner.
        if (!nobody || chown(QFile::encodeName(dir_.path()).constData(), nobody->pw_uid, nobody->pw_gid) != 0) {
            error_ = QStringLiteral("cannot hand the cluster folder to the user nobody");
            return;
        }
    }
    QProcess initdb;
    initdb.setProcessChannelMode(QProcess::MergedChannels);
    // Trust authentication lets psql connect without a password. --no-sync skips flushing the new
    // files to disk, which is enough for a throwaway cluster.
    const QStringList command =
        asOwner(binDir_ + "/initdb", {"-D", dir_.filePath("data"), "-U", "velbor", "--auth=trust", "-E", "UTF8",
                                      "--locale=C", "--no-sync", "--no-instructions"});
    initdb.start(command.first(), command.mid(1));
    // Merged channels make the error text include both stdout and stderr. port_ stays 0 here, so
    // isRunning() reports false.
    if (!initdb.waitForFinished(180000) || initdb.exitCode() != 0) {
        error_ = "initdb failed: " + QString::fromLocal8Bit(initdb.readAll());
        return;
    }
    // The port is kept in chosenPort_, separate from port_. This way start() after kill() comes
    // back on the same port while port_ still tells whether the server runs.
    chosenPort_ = freePort();
    if (!start())
        return;
    // Should this program die without its destructors, the watcher's input closes and it stops the
    // cluster, so no server is left behind.
    const QStringList watch = asOwner(QStringLiteral("sh"),
                                      {"-c", "cat >/dev/null; exec \"$0\" -D \"$1\" stop -m immediate >/dev/null 2>&1",
                                       binDir_ + "/pg_ctl", dir_.filePath("data")});
    // The shell's stdin is this process's write channel. cat blocks until that channel closes,
    // then pg_ctl ($0) stops the data folder ($1) in immediate mode. The channel closes either in
    // the destructor or when the process exits in any way.
    watcher_.start(watch.first(), watch.mid(1));
    // Reached by TCP as a server would be; the one database holds every account set.
    QProcess createdb;
    createdb.setProcessChannelMode(QProcess::MergedChannels);
    // Connects to the maintenance database postgres on the port start() just set, because the
    // working database does not exist yet.
    createdb.start(binDir_ + "/psql", {"-X", "-q", "-h", "127.0.0.1", "-p", QString::number(port_), "-U", "velbor",
                                       "-d", "postgres", "-c", "CREATE DATABASE velbor"});
    if (!createdb.waitForFinished(60000) || createdb.exitCode() != 0) {
        error_ = "CREATE DATABASE failed: " + QString::fromLocal8Bit(createdb.readAll());
        // Stops the server so isRunning() turns false, while error_ keeps the psql output.
        kill();
    }
}

PgCluster::~PgCluster()
{
    // A fast stop is tried only while the cluster is believed running. Closing the watcher's input
    // afterwards makes it run its own immediate stop; on an already stopped cluster that fails
    // quietly because its output is discarded.
    if (port_ != 0)
        pgCtl({"stop", "-m", "fast"});
    watcher_.closeWriteChannel();
    watcher_.waitForFinished(20000);
}

QStringList PgCluster::asOwner(const QString &program, const QStringList &arguments) const
{
    // Without root the command is returned unchanged.
    if (geteuid() != 0)
        return QStringList{program} + arguments;
    // Switches both user and group to nobody/nogroup and drops supplementary groups, so the server
    // runs with none of root's rights.
    return QStringList{"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", program} + arguments;
}

bool PgCluster::pgCtl(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // -w makes pg_ctl wait until the start or stop completes, and -t 120 bounds that wait. The
    // outer 180-second wait leaves room beyond it.
    const QStringList command =
        asOwner(binDir_ + "/pg_ctl", QStringList{"-D", dir_.filePath("data"), "-w", "-t", "120"} + arguments);
    process.start(command.first(), command.mid(1));
    // Success needs a normal exit with code 0. Otherwise error_ names the first argument (the log
    // option for start, "stop" for stops) and holds the output.
    if (process.waitForFinished(180000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    error_ = "pg_ctl " + arguments.first() + " failed: " + QString::fromLocal8Bit(process.readAll());
    return false;
}

bool PgCluster::start()
{
    // -k puts the Unix socket in the temporary folder rather than the system socket folder.
    // Turning off fsync and full-page writes trades crash safety for speed, and 300 connections
    // leave room for many fixtures at once.
    const QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off "
                                           "-c full_page_writes=off -c max_connections=300")
                                .arg(chosenPort_)
                                .arg(dir_.path());
    if (!pgCtl({"-l", dir_.filePath("log"), "-o", options, "start"}))
        return false;
    // port_ is set only after pg_ctl confirms the start.
    port_ = chosenPort_;
    return true;
}

void PgCluster::kill()
{
    // port_ is cleared even if the stop fails, so a later start() is always attempted.
    pgCtl({"stop", "-m", "immediate"});
    port_ = 0;
}

QString PgCluster::conninfo() const
{
    return QStringLiteral("host=127.0.0.1 port=%1 user=velbor dbname=velbor").arg(port_);
}

QString PgCluster::newDatabase()
{
    // Databases are named d1, d2, and so on. The counter advances even when creation fails, so a
    // name is never reused.
    const QString name = QStringLiteral("d%1").arg(++databases_);
    QProcess psql;
    psql.setProcessChannelMode(QProcess::MergedChannels);
    psql.start(binDir_ + "/psql", {"-X", "-q", "-h", "127.0.0.1", "-p", QString::number(port_), "-U", "velbor", "-d",
                                   "postgres", "-c", "CREATE DATABASE " + name});
    if (!psql.waitForFinished(60000) || psql.exitCode() != 0) {
        error_ = "CREATE DATABASE failed: " + QString::fromLocal8Bit(psql.readAll());
        return {};
    }
    // Copies the connection string and swaps only the database name. With port 5433 and the first
    // database this gives "… port=5433 user=… dbname=d1".
    return QString(conninfo()).replace(QLatin1StringView("dbname=velbor"), "dbname=" + name);
}

PgCluster &PgCluster::shared()
{
    // A function-local static is built on the first call, with thread-safe initialization, and
    // destroyed at program exit, where its destructor stops the server.
    static PgCluster cluster;
    return cluster;
}

} // namespace testing
