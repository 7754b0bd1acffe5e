#include "core/stock_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace core {

namespace {

// Files embedded by the program under a resource folder; a file the user already has stays his.
void installEmbedded(const QString &resources, const QString &folder)
{
    const QDir stock(resources);
    for (const QString &name : stock.entryList(QDir::Files)) {
        const QString target = folder + name;
        if (QFileInfo::exists(target) || !QFile::copy(stock.filePath(name), target))
            continue;
        // Copies out of the resources are read-only; the user may change them.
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
    installEmbedded(QStringLiteral(":/stock/danju"), folder.layouts());
    installEmbedded(QStringLiteral(":/stock/set"), folder.settings());
}

} // namespace core
