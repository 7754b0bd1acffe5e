/*
 * Entry point of the server process. It tunes the allocator and parses the command line, then
 * takes one of two paths. With --copy-account-set it copies one set from SQLite into PostgreSQL
 * and exits with copyAccountSet's status. Otherwise it checks every option into a Limits, lowers
 * the connection cap to what the open-files limit covers, builds the chosen Store, the
 * AccountSets, the LoginThrottle and the Listener, and runs the event loop. Usage errors exit with
 * 2; failing to reach the database, create the data folder or listen exits with 1.
 */
#include "account_set.h"
#include "account_set_copy.h"
#include "listener.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>
#include <csignal>
#include <malloc.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    // Every packet of rows allocates and frees a few megabytes on its connection's thread; a thread's
    // heap handing them back to the kernel at once would fault them in anew for the next packet.
    // Each heap keeps up to 8 MB it no longer uses.
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
    // Blocks smaller than 4 MB come from the heap rather than from a mapping of their own, so they
    // stay under the trim threshold set above; setting the value also stops glibc from raising it
    // on its own.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velbor-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Velbor application server"));
    parser.addHelpOption();
    // The default port 211 is below 1024, so it needs the privileges that the listen error message
    // names.
    parser.addOption({QStringLiteral("listen"), QStringLiteral("Address and port to listen on."),
                      QStringLiteral("HOST:PORT"), QStringLiteral("0.0.0.0:211")});
    // The default data folder is under the platform's generic data location, ~/.local/share on
    // Linux.
    parser.addOption({QStringLiteral("data"), QStringLiteral("Folder of the account sets."), QStringLiteral("DIR"),
                      QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                          .filePath(QStringLiteral("velbor/server"))});
    parser.addOption({QStringLiteral("backend"),
                      QStringLiteral("Where the account sets live: sqlite (one file each in --data) or postgres (one "
                                     "schema each in the database --pg names)."),
                      QStringLiteral("sqlite|postgres"), QStringLiteral("sqlite")});
    parser.addOption({QStringLiteral("pg"),
                      QStringLiteral("The PostgreSQL database, as a libpq connection string or URI (PGHOST, PGUSER "
                                     "… fill in what it leaves out)."),
                      QStringLiteral("CONNINFO")});
    parser.addOption({QStringLiteral("copy-account-set"),
                      QStringLiteral("Copy the account set NAME from the SQLite folder --from-sqlite into the "
                                     "PostgreSQL database --pg (a new schema; an existing one is refused), print the "
                                     "row count of each table on both sides, and exit."),
                      QStringLiteral("NAME")});
    parser.addOption({QStringLiteral("from-sqlite"), QStringLiteral("The data folder --copy-account-set reads."),
                      QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("no-create"), QStringLiteral("Refuse logins to account sets that do not exist.")});
    parser.addOption({QStringLiteral("max-connections"),
                      QStringLiteral("Connections served at once; one more is refused (default 500, lowered to "
                                     "what the open-files limit allows)."),
                      QStringLiteral("N"), QStringLiteral("500")});
    // The default shown is whatever server::Limits starts with, so the help text and the behaviour
    // agree.
    parser.addOption({QStringLiteral("max-frame"),
                      QStringLiteral("Largest request in bytes after login (default 64 MiB; 64 KiB before login)."),
                      QStringLiteral("BYTES"), QString::number(server::Limits().maxFrame)});
    parser.addOption({QStringLiteral("receive-timeout"),
                      QStringLiteral("Seconds a connection may take to log in, and a request to arrive once begun "
                                     "(default 30)."),
                      QStringLiteral("SECONDS"), QStringLiteral("30")});
    parser.addOption({QStringLiteral("statement-timeout"),
                      QStringLiteral("Seconds a request may run before it is stopped and rolled back (default: no "
                                     "limit)."),
                      QStringLiteral("SECONDS"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("cursor-idle"),
                      QStringLiteral("Seconds after which a query the client left half read is read out, or closed "
                                     "when its rest exceeds --max-frame (default 60)."),
                      QStringLiteral("SECONDS"), QStringLiteral("60")});
    parser.addOption({QStringLiteral("max-cursors"), QStringLiteral("Open queries per connection (default 100)."),
                      QStringLiteral("N"), QStringLiteral("100")});
    parser.addOption({QStringLiteral("login-delay"),
                      QStringLiteral("Seconds a login waits after 5 failed ones from the same address, doubling with "
                                     "each further failure (default 1)."),
                      QStringLiteral("SECONDS"), QStringLiteral("1")});
    parser.addOption({QStringLiteral("login-delay-max"),
                      QStringLiteral("Longest wait of a login after failed ones (default 30)."), QStringLiteral("SECONDS"),
                      QStringLiteral("30")});
    parser.addOption({QStringLiteral("exit-with-parent"),
                      QStringLiteral("End when the program that started this server ends, even when it is killed.")});
    parser.process(app);

    if (parser.isSet(QStringLiteral("exit-with-parent"))) {
        const pid_t parent = getppid();
        // The death signal is requested first and the parent checked afterwards, so a parent that
        // ends in between is still caught by the getppid comparison.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) // the parent was gone before the request took hold
            return 0;
    }

    if (parser.isSet(QStringLiteral("copy-account-set"))) {
        // Copy mode needs both the source folder and the database; without either it stops with
        // usage status 2 and never listens.
        if (!parser.isSet(QStringLiteral("from-sqlite")) || !parser.isSet(QStringLiteral("pg"))) {
            std::fprintf(stderr, "velbor-server: --copy-account-set NAME needs --from-sqlite DIR and --pg CONNINFO\n");
            return 2;
        }
        return server::copyAccountSet(parser.value(QStringLiteral("copy-account-set")),
                                      parser.value(QStringLiteral("from-sqlite")), parser.value(QStringLiteral("pg")),
                                      stdout, stderr);
    }

    const QString listen = parser.value(QStringLiteral("listen"));
    // The last colon splits host from port, so a bracketed IPv6 address such as [::1]:211 keeps
    // its inner colons, and the brackets are removed afterwards. No colon leaves portOk false, and
    // a leading colon (":211") gives an empty host that QHostAddress reads as null; both are
    // refused.
    const qsizetype colon = listen.lastIndexOf(u':');
    bool portOk = false;
    // Port 0 is accepted and lets the system choose a free port, which the startup line then
    // reports.
    const uint port = colon < 0 ? 0 : listen.mid(colon + 1).toUInt(&portOk);
    QHostAddress address(colon <= 0 ? QString() : listen.left(colon).remove(u'[').remove(u']'));
    if (!portOk || port > 65535 || address.isNull()) {
        std::fprintf(stderr, "velbor-server: --listen expects HOST:PORT, e.g. 0.0.0.0:211 or 127.0.0.1:0 (got '%s')\n",
                     qPrintable(listen));
        return 2;
    }

    // One flag per numeric option; each conversion sets its own flag, and all eight must be true.
    bool ok[8] = {};
    server::Limits limits;
    limits.maxConnections = parser.value(QStringLiteral("max-connections")).toInt(&ok[0]);
    limits.maxFrame = parser.value(QStringLiteral("max-frame")).toUInt(&ok[1]);
    const double receiveTimeout = parser.value(QStringLiteral("receive-timeout")).toDouble(&ok[2]);
    const double statementTimeout = parser.value(QStringLiteral("statement-timeout")).toDouble(&ok[3]);
    const double loginDelay = parser.value(QStringLiteral("login-delay")).toDouble(&ok[4]);
    const double loginDelayMax = parser.value(QStringLiteral("login-delay-max")).toDouble(&ok[5]);
    const double cursorIdle = parser.value(QStringLiteral("cursor-idle")).toDouble(&ok[6]);
    limits.maxCursors = parser.value(QStringLiteral("max-cursors")).toInt(&ok[7]);
    // The run ends on any of these: a value of zero or less where a positive one is needed, a
    // frame limit outside 1024 to wire::MaxFrameSize, or a maximum login delay below the first
    // delay or above an hour.
    if (!std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) || limits.maxConnections < 1
        || limits.maxFrame < 1024 || limits.maxFrame > wire::MaxFrameSize || receiveTimeout <= 0
        || statementTimeout < 0 || loginDelay < 0 || loginDelayMax < loginDelay || loginDelayMax > 3600
        || cursorIdle <= 0 || limits.maxCursors < 1) {
        std::fprintf(stderr, "velbor-server: --max-connections, --max-frame (1024 to %u), --receive-timeout, "
                             "--statement-timeout, --cursor-idle, --max-cursors and --login-delay(-max) (up to "
                             "3600) expect positive numbers\n",
                     wire::MaxFrameSize);
        return 2;
    }
    // The before-login cap never exceeds the after-login one: with --max-frame 2048 both become
    // 2048.
    limits.maxFrameBeforeLogin = qMin(limits.maxFrameBeforeLogin, limits.maxFrame);
    // Seconds become milliseconds and are truncated, so 1.5 gives 1500.
    limits.receiveTimeoutMs = int(receiveTimeout * 1000);
    // The default of 0 stays 0, which the option's help describes as no limit.
    limits.statementTimeoutMs = int(statementTimeout * 1000);
    // The idle time is capped at one day, 86 400 000 ms, which still fits in an int.
    limits.cursorIdleMs = int(qMin(cursorIdle, 86400.0) * 1000);

    // Every connection holds descriptors (its socket, its thread's wake-up descriptor, its account
    // set's database and journal files, temporary files): take all the descriptors the system allows,
    // and serve no more connections than they cover, so running out never aborts the server.
    rlimit files{};
    // The soft limit is raised to the hard one and then read back, because setrlimit may fail and
    // leave the old value in place.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
        getrlimit(RLIMIT_NOFILE, &files);
        constexpr rlim_t reserved = 64, perConnection = 6;
        // 64 descriptors are kept for the process itself and 6 are counted per connection: a soft
        // limit of 1024 gives (1024 − 64) / 6 = 160 connections instead of the default 500, and 64
        // or fewer still leaves one.
        const rlim_t covered = files.rlim_cur > reserved ? (files.rlim_cur - reserved) / perConnection : 1;
        if (covered < rlim_t(limits.maxConnections)) {
            limits.maxConnections = int(qMax<rlim_t>(covered, 1));
            std::fprintf(stderr, "velbor-server: %llu open files allowed; serving at most %d connections\n",
                         static_cast<unsigned long long>(files.rlim_cur), limits.maxConnections);
        }
    }

    const QString backend = parser.value(QStringLiteral("backend"));
    // With --no-create, AccountSets::open refuses logins to sets that do not exist instead of
    // creating them.
    const bool mayCreate = !parser.isSet(QStringLiteral("no-create"));
    std::unique_ptr<server::Store> store;
    QString where;
    if (backend == QLatin1StringView("postgres")) {
        try {
            // pgStore throws when the database cannot be reached, which ends the run with status 1
            // before any listening.
            store = server::pgStore(parser.value(QStringLiteral("pg")));
        } catch (const sql::SqlError &e) {
            std::fprintf(stderr, "velbor-server: %s\n", qPrintable(e.message()));
            return 1;
        }
        where = QStringLiteral("PostgreSQL");
    } else if (backend == QLatin1StringView("sqlite")) {
        // Made absolute before the folder is created, so the store receives a full path and the
        // startup line shows one.
        const QString dataDir = QDir(parser.value(QStringLiteral("data"))).absolutePath();
        if (!QDir().mkpath(dataDir)) {
            std::fprintf(stderr, "velbor-server: cannot create the data folder %s\n", qPrintable(dataDir));
            return 1;
        }
        store = server::sqliteStore(dataDir);
        where = dataDir;
    } else {
        std::fprintf(stderr, "velbor-server: --backend expects sqlite or postgres (got '%s')\n", qPrintable(backend));
        return 2;
    }
    server::AccountSets accountSets(std::move(store), mayCreate);
    // freeFailures keeps its default of 5, which the --login-delay help refers to; both delays are
    // converted from seconds to milliseconds.
    server::LoginThrottle throttle({.firstWaitMs = int(loginDelay * 1000), .maxWaitMs = int(loginDelayMax * 1000)});
    // accountSets, limits and throttle live in main until exec returns, and the listener keeps
    // references to them.
    server::Listener listener(accountSets, limits, throttle);
    // A burst of connections (an office starting up) waits in the kernel's queue instead of
    // having its handshakes dropped and retried seconds later.
    listener.setListenBacklogSize(1024);
    // Listening starts only after every check above has passed; a failure here exits with status
    // 1.
    if (!listener.listen(address, quint16(port))) {
        std::fprintf(stderr,
                     "velbor-server: cannot listen on %s: %s\n"
                     "Ports below 1024 need root or CAP_NET_BIND_SERVICE; choose another with --listen HOST:PORT.\n",
                     qPrintable(listen), qPrintable(listener.errorString()));
        return 1;
    }
    // serverAddress and serverPort report what was actually bound, so with port 0 the line shows
    // the port the system picked.
    std::printf("velbor-server listening on %s:%u, data in %s\n", qPrintable(listener.serverAddress().toString()),
                listener.serverPort(), qPrintable(where));
    // stdout is buffered when it is a pipe; flushing lets a program that started the server read
    // this line at once.
    std::fflush(stdout);
    // From here on, connections arrive through Listener::incomingConnection on the event loop;
    // exec returns only when the loop is quit.
    return app.exec();
}
