/*
 * Builds the entry forms' statements as data::SqlText pieces, one clause per piece, with each
 * value in single quotes after sqlValue.
 */
#include "entry_statements.h"

namespace entry {

using data::sqlValue;

data::SqlText provinceStatement() { return {QStringLiteral("Select distinct 省市 from 邮政编码")}; }

data::SqlText countyStatement(const QString &province)
{
    return {QStringLiteral("Select distinct 县市 from 邮政编码"), QStringLiteral("where 省市='") + sqlValue(province) + u'\''};
}

// Level 3 with higher {A, B} gives: Select distinct 行业名称3 from 行业代码, where 行业名称1 = 'A', and 行业名称2
// = 'B', order by 行业名称3. Level 1 has no where clause.
data::SqlText industryLevelStatement(int level, const QStringList &higher)
{
    data::SqlText sql{QStringLiteral("Select distinct 行业名称%1 from 行业代码").arg(level)};
    for (int i = 1; i < level; ++i)
        sql.add(QStringLiteral("%1 行业名称%2 = '").arg(i == 1 ? QStringLiteral("where") : QStringLiteral("and")).arg(i) +
                sqlValue(higher.value(i - 1)) + u'\'');
    sql.add(QStringLiteral("order by   行业名称%1").arg(level));
    return sql;
}

// Box 1 or less falls back to data::classificationStatement. Box 3 selects 数据分类1, 数据分类2 and 数据分类3
// where the first two equal the higher values. Unlike the industry lists, this statement has no
// distinct and no order.
data::SqlText classificationEditorStatement(int box, const QStringList &higher)
{
    if (box <= 1)
        return data::classificationStatement();
    QStringList columns;
    for (int i = 1; i <= box; ++i)
        columns << QStringLiteral("数据分类%1").arg(i);
    data::SqlText sql{QStringLiteral("Select ") + columns.join(u',') + QStringLiteral(" from 数据分类")};
    for (int i = 1; i < box; ++i)
        sql.add(QStringLiteral("%1 数据分类%2='").arg(i == 1 ? QStringLiteral("where") : QStringLiteral("and")).arg(i) +
                sqlValue(higher.value(i - 1)) + u'\'');
    return sql;
}

// At most 100 rows whose field contains the text anywhere, with % on both sides.
data::SqlText duplicateLookupStatement(const QString &table, const QString &field, const QString &text)
{
    return {QStringLiteral("select top 100 * from ") + table,
            QStringLiteral("where ") + field + QStringLiteral(" like '%") + sqlValue(text) + QStringLiteral("%'")};
}

// Sets 省市 and 县市 on every row whose 公司地址 starts with the province and contains the county
// anywhere.
data::SqlText provinceFillStatement(const QString &table, const QString &province, const QString &county)
{
    return {QStringLiteral("update ") + table + QStringLiteral(" set 省市=") + u'\'' + sqlValue(province) + u'\'' +
                QStringLiteral(",") + QStringLiteral("县市=") + u'\'' + sqlValue(county) + u'\'',
            QStringLiteral("where 公司地址  like '") + sqlValue(province) + QStringLiteral("%") + u'\'',
            QStringLiteral("and 公司地址  like '%") + sqlValue(county) + QStringLiteral("%") + u'\''};
}

// A prefix match: rows whose 邮政编码 starts with the code.
data::SqlText postalLookupStatement(const QString &code)
{
    return {QStringLiteral("Select * from 邮政编码"),
            QStringLiteral("where 邮政编码 like '") + sqlValue(code) + QStringLiteral("%") + u'\''};
}

} // namespace entry
