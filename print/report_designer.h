#pragma once
// What the design window edits, without widgets: the design list, the design shown and its
// columns. Every edit changes the design in memory at once; files change only by the commands
// that write them. Messages go through the prompt service.

#include "print/report_design.h"

namespace print {

class ReportDesigner {
public:
    // Reads biaogeList and, when morenbiaoge names a design, that design.
    ReportDesigner(const core::ProgramFolder &folder, QStringList tableColumns);

    const QStringList &designs() const { return designs_; }
    const QString &name() const { return name_; }
    const QStringList &tableColumns() const { return tableColumns_; }
    ReportDesign &design() { return design_; }
    const ReportDesign &design() const { return design_; }

    // Reads the design, shows it and makes it current; on failure the message names the file and
    // the design shown before stays.
    bool choose(const QString &name);

    // A column of the table appended with width "20", values "左齐"; a 101st is refused.
    bool appendColumn(const QString &column);
    // The new index of the column moved, or -1 when nothing moved.
    int moveUp(int index);
    int moveDown(int index);
    bool remove(int index);

    // "新增表格": a new design over every column of the table, added to the list and written.
    bool addDesign(const QString &name);
    // "保存表格".
    bool save();
    // "删除表格": out of the list (its file stays); the first design of the list is read at once.
    bool deleteDesign();

private:
    ReportFiles files_;
    QStringList tableColumns_;
    QStringList designs_;
    QString name_;
    ReportDesign design_;
};

} // namespace print
