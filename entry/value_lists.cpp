/*
 * Fills the entry boxes' drop-down lists. Each function builds a statement from entry_statements
 * and has readColumn run it on one data set, keeping a single named column: provinces and counties
 * come from s1, and the industry levels come from zidian.
 */
#include "value_lists.h"

#include "entry_statements.h"

namespace entry {

QStringList provinces(data::TDataModule1 &dm)
{
    return readColumn(dm.s1, provinceStatement(), QStringLiteral("省市"));
}

QStringList counties(data::TDataModule1 &dm, const QString &province)
{
    return readColumn(dm.s1, countyStatement(province), QStringLiteral("县市"));
}

QStringList industryLevel(data::TDataModule1 &dm, int level, const QStringList &higher)
{
    // The column name follows the level, so level 2 reads 行业名称2.
    return readColumn(dm.zidian, industryLevelStatement(level, higher), QStringLiteral("行业名称%1").arg(level), true);
}

} // namespace entry
