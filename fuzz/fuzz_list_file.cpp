// A list file of any bytes (GBK, UTF-8 with or without a byte-order mark, any line ends) reads as
// items. The reader takes a path, so each input is written to a file of its own first. The file is
// removed once read: truncating it for the next input instead makes the file system write it out.

#include "core/list_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();
    core::readListFile(path);
    core::readFirstLine(path);
    file.remove();
    return 0;
}
