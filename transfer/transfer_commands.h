#pragma once
// The menu commands of import and export: rights, file choice, the windows and the access record.

#include "browse/table_browser.h"
#include "core/main_state.h"
#include "data/data_module.h"

#include <functional>

class QWidget;

namespace transfer {

enum class ImportKind { Access, Excel };

// "导入ACCESS数据" / "导入EXCEL数据"; true when rows were imported, so the grid should reload.
bool runImport(ImportKind kind, data::TDataModule1 &dm, core::MainState &state, QWidget *parent);

// "导出数据到Excel文件(*.xls)": fields from the main search row; status texts go to `status`.
void runExport(data::TDataModule1 &dm, const browse::TableBrowser &browser, const QStringList &fields,
               const std::function<void(const QString &)> &status, QWidget *parent);

} // namespace transfer
