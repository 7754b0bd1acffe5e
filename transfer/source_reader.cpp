#include "source_reader.h"

#include "mdb_reader.h"
#include "xls_reader.h"
#include "xlsx_reader.h"

#include <QFileInfo>
#include <QLocale>
#include <cmath>

namespace transfer {

std::unique_ptr<SourceReader> openSource(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("mdb") || suffix == QLatin1String("accdb"))
        return openMdb(path);
    if (suffix == QLatin1String("xls"))
        return openXls(path);
    if (suffix == QLatin1String("xlsx"))
        return openXlsx(path);
    throw ReadError(QStringLiteral("不能识别文件%1的格式：只能导入.mdb、.accdb、.xls和.xlsx文件。").arg(path));
}

QString valueText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return QString::number(d);
        if (d == std::trunc(d) && std::fabs(d) < 1e18)
            return QString::number(qint64(d));
        return QString::number(d, 'f', QLocale::FloatingPointShortest);
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

QString unnamedColumn(int number) { return QStringLiteral("F") + QString::number(number); }

} // namespace transfer
