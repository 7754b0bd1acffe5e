#include "value_lists.h"

#include "entry_statements.h"

namespace entry {

QStringList readColumn(data::ClientDataSet &dataSet, const data::SqlText &sql, const QString &field, bool skipEmpty)
{
    dataSet.close();
    dataSet.setCommandText(sql.text());
    dataSet.open();
    dataSet.fetchAll();
    QStringList values;
    const int column = dataSet.fieldIndex(field);
    if (column >= 0) {
        for (int i = 0; i < dataSet.recordCount(); ++i) {
            const QString value = dataSet.row(i)[size_t(column)].toString();
            if (!skipEmpty || !value.isEmpty())
                values << value;
        }
    }
    dataSet.close();
    return values;
}

QStringList dictionaryValues(data::TDataModule1 &dm, const QString &field)
{
    return readColumn(dm.zidian, dictionaryStatement(field), QStringLiteral("字典内容"));
}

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
    return readColumn(dm.zidian, industryLevelStatement(level, higher), QStringLiteral("行业名称%1").arg(level), true);
}

} // namespace entry
