#pragma once
// Timing and memory readings shared by the benchmarks.

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace bench {

// The wall time of one run of `work`, in milliseconds.
inline double elapsedMs(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e6;
}

inline double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The median wall time of `runs` runs of `work`, in milliseconds.
inline double medianMs(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(elapsedMs(work));
    return median(times);
}

// The median wall times of `runs` runs each of `first` and `second`, taken in turns so that a change in
// the load of a shared machine falls on both alike.
inline std::pair<double, double> medianMsInTurns(int runs, const std::function<void()> &first,
                                                 const std::function<void()> &second)
{
    std::vector<double> a, b;
    for (int i = 0; i < runs; ++i) {
        a.push_back(elapsedMs(first));
        b.push_back(elapsedMs(second));
    }
    return {median(a), median(b)};
}

// Resets this process's peak resident memory, so that the next reading covers one phase.
inline void resetPeakMemory()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// A field of /proc/self/status given in kB ("VmHWM", "VmRSS"), in MB.
inline double statusMb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// This process's peak resident memory in MB.
inline double peakMemoryMb() { return statusMb("VmHWM"); }

// This process's resident memory now, in MB.
inline double residentMb() { return statusMb("VmRSS"); }

// The machine's load averages over 1, 5 and 15 minutes, as the kernel gives them.
inline QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().split(' ').mid(0, 3).join(' ')) : QString();
}

struct Run {
    int status = -1;
    double seconds = 0;
    double peakMb = 0;
    double cpuSeconds = 0;
};

// A program run to its end, with its own peak resident memory and processor time; its output is
// dropped, so that it does not break the tables.
inline Run run(const char *program, const QStringList &arguments)
{
    QList<QByteArray> bytes{QByteArray(program)};
    for (const QString &a : arguments)
        bytes << a.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer timer;
    timer.start();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program, &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0)
        return {};
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double cpu =
        usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, timer.nsecsElapsed() / 1e9, usage.ru_maxrss / 1024.0, cpu};
}

} // namespace bench
