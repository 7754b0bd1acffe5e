/*
 * Sets up the shared import window for Access files: its caption, a field row height of 16 and its
 * own object name.
 */
#include "indata_access.h"

namespace transfer {

Tindata_access::Tindata_access(data::TDataModule1 &dm, core::MainState &state, std::unique_ptr<SourceReader> reader,
                               const QString &table, QWidget *parent)
    : ImportWindow(dm, state, std::move(reader), table, QStringLiteral("导入ACCESS数据文件"), 16, parent)
{
    setObjectName(QStringLiteral("indata_access"));
}

} // namespace transfer
