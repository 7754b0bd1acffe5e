#pragma once
// "导入ACCESS数据文件": imports a user table of an Access database into the current table.

#include "import_window.h"

namespace transfer {

class Tindata_access : public ImportWindow {
    Q_OBJECT
public:
    Tindata_access(data::TDataModule1 &dm, core::MainState &state, std::unique_ptr<SourceReader> reader,
                   const QString &table, QWidget *parent = nullptr);
};

} // namespace transfer
