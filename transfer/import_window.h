#pragma once
// What the two import windows share: the numbered fields of the current table, the number boxes of
// the source's columns, the preview of the chosen table or sheet, and the run with its progress.

#include "core/main_state.h"
#include "data/data_module.h"
#include "import_job.h"

#include <QDialog>
#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QStandardItemModel;
class QStatusBar;
class QTableView;

namespace transfer {

class ImportWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int PreviewRows = 100;

    // The window owns the reader; `table` is the directory table the rows go to.
    ImportWindow(data::TDataModule1 &dm, core::MainState &state, std::unique_ptr<SourceReader> reader,
                 const QString &table, const QString &caption, int fieldRowHeight, QWidget *parent = nullptr);
    ~ImportWindow() override;

    ImportMapping mapping;
    // Rows imported by the last successful run, -1 before one.
    qint64 imported() const { return imported_; }

    // "选择数据表": opens a table or sheet, fills the preview, "记录数" and the number boxes.
    void chooseTable(const QString &table);
    // "导入数据".
    void importData();

    QListWidget *tableList;       // "选择数据表"
    QLineEdit *recordCount;       // "记录数"
    QTableView *preview;          // "即将导入的数据文件"
    QPushButton *importButton;    // "导入数据"
    QPushButton *returnButton;    // "返回"
    QList<QLineEdit *> numberBoxes; // "对应号"
    QLabel *message;              // the status bar's message panel

private:
    void fillStandardFields(int rowHeight);
    void fillMappingRows();

    data::TDataModule1 &dm_;
    core::MainState &state_;
    std::unique_ptr<SourceReader> reader_;
    QString table_;
    qint64 imported_ = -1;
    QWidget *standardPanel_;
    QWidget *mappingPanel_;
    QStandardItemModel *previewModel_;
};

} // namespace transfer
