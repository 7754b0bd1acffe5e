// velbor-server under an office's load on loopback: client threads each logging in, searching into
// a working copy, counting and paging it, and saving 10 changed rows back to the table, while other
// connections sit logged in and idle. Prints requests per second, latency percentiles, errors and
// the server's resident memory over the run.
//
// bench_load [CLIENTS [SECONDS [IDLE [sqlite|postgres]]]]
// (default 50 clients, 60 s, 200 idle connections, SQLite; postgres runs on the tests' throwaway cluster)

#include "browse/page_statement.h"
#include "directory_table.h"
#include "pg_rows.h"
#include "support/server_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int TableRows = 100'000;
constexpr int PageSize = 50;
constexpr int SavedRows = 10;

// The velbor-server this process started.
qint64 serverPid()
{
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...
        const QByteArray line = stat.readAll();
        // The last ')' ends the command name, so the text after it is the state, then the ppid.
        // For "1234 (velbor-server) S 999 ...", field 1 after it is 999.
        const qsizetype close = line.lastIndexOf(')');
        if (line.contains("(velbor-server)") && line.mid(close + 2).split(' ').value(1).toLongLong() == getpid())
            return entry.toLongLong();
    }
    // With a pid of 0, the /proc/0/status reads below fail and report 0 MB.
    return 0;
}

// A field of the server's /proc status in MB ("VmRSS", "VmHWM").
double serverMemoryMb(qint64 pid, const char *field)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field)) + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Shared by every client thread; each thread adds its own results once, under the mutex, when it
// stops.
struct Tally {
    std::mutex mutex;
    std::vector<double> latenciesMs;
    qint64 errors = 0;
    qint64 sessions = 0;
    QString firstError;
};

// One client's work until `stop`: whole sessions of login, search, count, two pages and a save.
// Client k works on the 100 rows whose company number is k00 to k99, so clients never overwrite
// one another's rows and every failed row is an error.
void client(const testing::ServerFixture &server, int k, const std::atomic<bool> &stop, Tally &tally)
{
    std::vector<double> latencies;
    qint64 errors = 0, sessions = 0;
    QString firstError;
    // A working copy per client, named by k, so the clients' select into statements never share a
    // table.
    const QString copy = QStringLiteral("#load%1").arg(k);
    int edit = 0;
    // stop is checked only between sessions, so a session under way runs to its end.
    while (!stop) {
        try {
            QElapsedTimer t;
            // Each request's latency goes into this thread's own list and is merged into the tally
            // only at the end, so the timed path takes no lock.
            auto timed = [&](auto &&request) {
                t.start();
                request();
                latencies.push_back(t.nsecsElapsed() / 1e6);
            };
            // A new connection each session, so every session also times its connect and its
            // login.
            wire::ClientConnection c(30000);
            timed([&] { c.open(server.host(), server.port()); });
            timed([&] { c.call(QStringLiteral("testmima"), testing::loginArgument("load", "admin", "1")); });
            // k = 3 gives '%第3__号%': 第, the digit 3, any two characters, then 号. That matches
            // 第300号 to 第399号.
            timed([&] {
                c.execute(QStringLiteral("runsql_dp"),
                          QStringLiteral("select  *  into %1 from\r\n (select * from  名录\r\nwhere 公司名称 like "
                                         "'%第%2__号%'\r\n) as t\r\ncreate index ID索引 on %1(ID)")
                              .arg(copy)
                              .arg(k));
            });
            timed([&] { c.openQuery(QStringLiteral("s1_dp"), browse::countStatement(copy), wire::AllRows); });
            wire::Packet page;
            // Page 1 is kept, because its rows become the changes saved below.
            timed([&] { page = c.openQuery(QStringLiteral("khzl_dp"), browse::pageStatement(copy, 1, PageSize), wire::AllRows); });
            timed([&] { c.openQuery(QStringLiteral("khzl_dp"), browse::pageStatement(copy, 2, PageSize), wire::AllRows); });
            std::vector<wire::Change> changes;
            // Up to SavedRows rows from page 1, each with every column's old value and a new 联系人.
            // edit keeps growing across sessions, so each save writes a new value.
            for (size_t i = 0; i < page.rows.size() && changes.size() < SavedRows; ++i) {
                wire::Change change;
                for (size_t col = 0; col < page.columns.size(); ++col)
                    change.oldValues[page.columns[col].name] = page.rows[i][col];
                change.newValues[QStringLiteral("联系人")] = QStringLiteral("改%1").arg(++edit);
                changes.push_back(change);
            }
            std::vector<wire::ChangeResult> results;
            // The changes are saved to 名录 itself, not to the working copy.
            timed([&] { results = c.apply(QStringLiteral("khzl_dp"), QStringLiteral("select * from 名录"), changes); });
            for (const wire::ChangeResult &r : results)
                if (!r.ok) {
                    ++errors;
                    if (firstError.isEmpty())
                        firstError = r.error;
                }
            // A save that returns a count of results other than 10 adds one more error.
            if (results.size() != SavedRows) {
                ++errors;
                if (firstError.isEmpty())
                    firstError = QStringLiteral("%1 rows saved back").arg(results.size());
            }
            ++sessions;
        } catch (const std::exception &e) {
            ++errors;
            if (firstError.isEmpty())
                firstError = QString::fromUtf8(e.what());
        }
    }
    // Each thread merges once, and firstError keeps the error of the first thread that merges with
    // one.
    std::lock_guard lock(tally.mutex);
    tally.latenciesMs.insert(tally.latenciesMs.end(), latencies.begin(), latencies.end());
    tally.errors += errors;
    tally.sessions += sessions;
    if (tally.firstError.isEmpty())
        tally.firstError = firstError;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The arguments come in order: clients, seconds, idle; postgres is read only as the fourth.
    const int clients = argc > 1 ? std::atoi(argv[1]) : 50;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    const int idle = argc > 3 ? std::atoi(argv[3]) : 200;
    const bool onPostgres = argc > 4 && QByteArray(argv[4]) == "postgres";

    // Room for every client and idle connection plus 10 more, which is 260 with the defaults.
    QStringList arguments{"--max-connections", QString::number(clients + idle + 10)};
    const QString conninfo = onPostgres ? bench::newPgDatabase() : QString();
    if (onPostgres && conninfo.isEmpty())
        return 1;
    if (onPostgres)
        arguments << "--backend" << "postgres" << "--pg" << conninfo;
    testing::ServerFixture server(arguments);
    if (!server.isRunning()) {
        std::fputs("velbor-server did not start\n", stderr);
        return 1;
    }
    {
        // Creates 名录 empty, with its ID and 省市 indexes. The block closes this connection before
        // the fill starts.
        auto setup = server.connect(QStringLiteral("load"));
        setup->execute(QStringLiteral("runsql_dp"), QStringLiteral("select top 0 *  into 名录 from  默认表结构\r\n"
                                                                   "create index ID索引 on 名录(ID)\r\n"
                                                                   "create index 省市索引 on 名录(省市)"));
    }
    std::fprintf(stderr, "filling %d rows...\n", TableRows);
    if (onPostgres)
        bench::fillDirectoryTable(bench::PgDirect(conninfo, QStringLiteral("load")).connection(), TableRows);
    else
        bench::fillDirectoryTable(server.dataDir() + "/load.db", TableRows);

    const qint64 pid = serverPid();
    std::vector<std::unique_ptr<wire::ClientConnection>> idlers;
    // Logged-in connections that send no requests and are held until main returns.
    for (int i = 0; i < idle; ++i)
        idlers.push_back(server.connect(QStringLiteral("load")));
    // Resident memory after the fill and the idle logins, before any client starts.
    const double rssBefore = serverMemoryMb(pid, "VmRSS:");

    std::fprintf(stderr, "%d clients for %d s, %d idle connections...\n", clients, seconds, idle);
    Tally tally;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    QElapsedTimer elapsed;
    elapsed.start();
    for (int k = 1; k <= clients; ++k)
        threads.emplace_back(client, std::cref(server), k, std::cref(stop), std::ref(tally));
    std::vector<double> rss; // the server's resident memory, every 5 s
    // Samples memory every 5 s, but each sleep is min(5, seconds − elapsed + 1). So with 12 s, the
    // samples fall near 5, 10 and 13 s.
    while (elapsed.elapsed() < seconds * 1000LL) {
        std::this_thread::sleep_for(std::chrono::seconds(std::min<qint64>(5, seconds - elapsed.elapsed() / 1000 + 1)));
        rss.push_back(serverMemoryMb(pid, "VmRSS:"));
    }
    // After stop, the threads finish their current session, so runSeconds includes that tail.
    stop = true;
    for (std::thread &t : threads)
        t.join();
    const double runSeconds = elapsed.elapsed() / 1000.0;

    std::sort(tally.latenciesMs.begin(), tally.latenciesMs.end());
    // The nearest rank below, at index floor(p × (n − 1)). With 1,001 latencies, p99 is element
    // 990 and p50 is element 500.
    auto percentile = [&](double p) {
        return tally.latenciesMs.empty() ? 0.0 : tally.latenciesMs[size_t(p * double(tally.latenciesMs.size() - 1))];
    };
    QStringList samples;
    for (double r : rss)
        samples << QString::number(r, 'f', 0);
    std::printf("| clients | idle connections | seconds | sessions | requests/s | p50 (ms) | p99 (ms) | errors | "
                "server RSS before (MB) | server RSS every 5 s (MB) | server peak (MB) |\n"
                "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|---:|\n");
    // Requests per second counts every timed request, connects and logins included, over the whole
    // run.
    std::printf("| %d | %d | %.0f | %lld | %.0f | %.1f | %.1f | %lld | %.0f | %s | %.0f |\n", clients, idle, runSeconds,
                static_cast<long long>(tally.sessions), tally.latenciesMs.size() / runSeconds, percentile(0.5),
                percentile(0.99), static_cast<long long>(tally.errors), rssBefore, qPrintable(samples.join(u' ')),
                serverMemoryMb(pid, "VmHWM:"));
    if (!tally.firstError.isEmpty())
        std::printf("first error: %s\n", qPrintable(tally.firstError));
    // Any error makes the exit status 1.
    return tally.errors == 0 ? 0 : 1;
}
