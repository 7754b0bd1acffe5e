#pragma once
// Counters of printed pieces, each a list file whose first line is the count: today's in
// <prefix><yyyy-mm-dd>.txt, the cumulative one in <prefix>heji.txt. A missing file, or one whose
// first line is not a number, counts as 0.

#include <QDate>
#include <QString>

namespace print {

class PrintCounters {
public:
    // `folder` ends with '/' and is created when a count is first written.
    explicit PrintCounters(QString folder, QString prefix = {});

    QString todayFile(const QDate &day) const;
    QString totalFile() const;
    int today(const QDate &day) const;
    int total() const;
    // Adds `count` to both files as they are on disk now, each written whole. False when a file
    // cannot be written.
    bool add(int count, const QDate &day) const;

private:
    QString folder_;
    QString prefix_;
};

} // namespace print
