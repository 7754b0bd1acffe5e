/*
 * Sets up the shared import window for Excel files: its caption, a field row height of 18 and its
 * own object name.
 */
#include "indata_excel.h"

namespace transfer {

Tindata_excel::Tindata_excel(data::TDataModule1 &dm, core::MainState &state, std::unique_ptr<SourceReader> reader,
                             const QString &table, QWidget *parent)
    : ImportWindow(dm, state, std::move(reader), table, QStringLiteral("导入Excel数据文件"), 18, parent)
{
    setObjectName(QStringLiteral("indata_excel"));
}

} // namespace transfer
