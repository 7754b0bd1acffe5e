/*
 * Reads and writes two print counters as list files named from a folder, an optional prefix and
 * either the day or a fixed total name.
 */
#include "print/print_counters.h"

#include "core/date_formats.h"
#include "core/list_file.h"

namespace print {

namespace {

int countIn(const QString &path)
{
    bool ok = false;
    // A missing file yields an empty string, which fails `toInt`, so it counts as 0 like a
    // non-numeric first line.
    const int count = core::readFirstLine(path).value_or(QString()).toInt(&ok);
    return ok ? count : 0;
}

} // namespace

PrintCounters::PrintCounters(QString folder, QString prefix) : folder_(std::move(folder)), prefix_(std::move(prefix)) {}

QString PrintCounters::todayFile(const QDate &day) const
{
    return folder_ + prefix_ + core::shortDate(day) + QStringLiteral(".txt");
}

QString PrintCounters::totalFile() const { return folder_ + prefix_ + QStringLiteral("heji.txt"); }

int PrintCounters::today(const QDate &day) const { return countIn(todayFile(day)); }

int PrintCounters::total() const { return countIn(totalFile()); }

bool PrintCounters::add(int count, const QDate &day) const
{
    // Both files are read as they are now and each is written with its new count; the total is
    // written even when today's file fails, and the result is false if either failed.
    const bool todayWritten = core::writeListFile(todayFile(day), {QString::number(today(day) + count)});
    return core::writeListFile(totalFile(), {QString::number(total() + count)}) && todayWritten;
}

} // namespace print
