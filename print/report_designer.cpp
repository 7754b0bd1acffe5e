/*
 * Holds the design window's state: one ReportFiles over the settings folder, the view's table
 * columns, the design list read at construction, and the design shown with its name. Column edits
 * change only the design in memory; choose is the one path that replaces it from a file and
 * records it as current. Refusals are shown through the prompt service.
 */
#include "report_designer.h"

#include "core/prompt_service.h"

namespace print {

ReportDesigner::ReportDesigner(const core::ProgramFolder &folder, QStringList tableColumns)
    : files_(folder), tableColumns_(std::move(tableColumns)), designs_(files_.designList()),
      design_(InitBiaoGe(tableColumns_))
{
    // If the current design cannot be read, the name stays empty and the new design over every
    // table column built above stays shown.
    if (const std::optional<QString> current = files_.currentDesign())
        choose(*current);
}

bool ReportDesigner::choose(const QString &name)
{
    QString error;
    std::optional<ReportDesign> design = files_.designFor(name, tableColumns_, &error);
    if (!design) {
        core::prompts().notice(error);
        return false;
    }
    design_ = std::move(*design);
    name_ = name;
    files_.setCurrentDesign(name);
    return true;
}

bool ReportDesigner::appendColumn(const QString &column)
{
    if (design_.appendColumn(InitBiaoGeLie(column)))
        return true;
    core::prompts().notice(QStringLiteral("每个表格最多打印%1个字段！").arg(ReportDesign::kMaxColumns));
    return false;
}

int ReportDesigner::moveUp(int index)
{
    if (index < 0) {
        core::prompts().notice(QStringLiteral("请先选择要移动的字段！"));
        return -1;
    }
    // Index 0 or past the last column moves nothing and shows no message; index 3 swaps with 2 and
    // returns 2.
    if (index == 0 || index >= design_.columnCount())
        return -1;
    design_.swapColumns(index, index - 1);
    return index - 1;
}

int ReportDesigner::moveDown(int index)
{
    if (index < 0) {
        core::prompts().notice(QStringLiteral("请先选择要移动的字段！"));
        return -1;
    }
    // The last column or beyond moves nothing: with 5 columns, index 4 gives -1.
    if (index + 1 >= design_.columnCount())
        return -1;
    design_.swapColumns(index, index + 1);
    return index + 1;
}

bool ReportDesigner::remove(int index)
{
    if (index < 0 || index >= design_.columnCount()) {
        core::prompts().notice(QStringLiteral("请选择要删除的打印字段！"));
        return false;
    }
    design_.removeColumn(index);
    return true;
}

bool ReportDesigner::addDesign(const QString &name)
{
    if (name.isEmpty())
        return false;
    if (designs_.contains(name)) {
        core::prompts().notice(QStringLiteral("新建表格文件已经存在！"));
        return false;
    }
    if (const std::optional<QString> bad = ReportFiles::badName(name)) {
        core::prompts().notice(*bad);
        return false;
    }
    QString error;
    if (!Writebg(files_.designPath(name), InitBiaoGe(tableColumns_), &error)) {
        core::prompts().notice(error);
        return false;
    }
    designs_ << name;
    files_.writeDesignList(designs_);
    // Re-reads the shown design from its file, so edits not yet saved are replaced; the new design
    // is not chosen.
    if (!name_.isEmpty())
        choose(name_);
    return true;
}

bool ReportDesigner::save()
{
    if (const std::optional<QString> bad = ReportFiles::badName(name_)) {
        core::prompts().notice(*bad);
        return false;
    }
    QString error;
    if (!Writebg(files_.designPath(name_), design_, &error)) {
        core::prompts().notice(error);
        return false;
    }
    return true;
}

bool ReportDesigner::deleteDesign()
{
    // The last design in the list cannot be removed.
    if (!designs_.contains(name_) || designs_.size() < 2)
        return false;
    designs_.removeAll(name_);
    files_.writeDesignList(designs_);
    // The design shown must be the one read, or "返  回" would write it under another name.
    if (!choose(designs_.first())) {
        name_.clear();
        design_ = InitBiaoGe(tableColumns_);
    }
    return true;
}

} // namespace print
