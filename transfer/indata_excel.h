#pragma once
// "导入Excel数据文件": imports a sheet of an Excel workbook into the current table.

#include "import_window.h"

namespace transfer {

class Tindata_excel : public ImportWindow {
    Q_OBJECT
public:
    Tindata_excel(data::TDataModule1 &dm, core::MainState &state, std::unique_ptr<SourceReader> reader,
                  const QString &table, QWidget *parent = nullptr);
};

} // namespace transfer
