#include "core/stock_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace core {

namespace {

// Layouts embedded by the program under :/stock/danju; a file the user already has stays his.
void installStarterLayouts(const ProgramFolder &folder)
{
    const QDir stock(QStringLiteral(":/stock/danju"));
    for (const QString &name : stock.entryList(QDir::Files)) {
        const QString target = folder.layouts() + name;
        if (QFileInfo::exists(target) || !QFile::copy(stock.filePath(name), target))
            continue;
        // Copies out of the resources are read-only; the designer saves over them.
        QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner | QFile::WriteUser);
    }
}

} // namespace

void installStockFiles(const ProgramFolder &folder)
{
    const QString blank = folder.path(QStringLiteral("tbkong.jpg"));
    if (!QFileInfo::exists(blank)) {
        QImage picture(64, 64, QImage::Format_RGB32);
        picture.fill(Qt::white);
        picture.save(blank, "JPG");
    }
    installStarterLayouts(folder);
}

} // namespace core
