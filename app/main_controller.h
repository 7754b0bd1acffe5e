#pragma once
// Connects the main window's frame to the directory subsystems: table list and paging, grid
// layout, working copy, single-field search, login and reconnect, and runs the activation sequence.

#include "app/login_controller.h"
#include "app/main_window.h"
#include "browse/grid_cursor.h"
#include "entry/entry_forms.h"
#include "print/envelope_presets.h"
#include "print/label_runner.h"
#include "search/combined_search.h"
#include "search/search_tree.h"
#include "search/single_field_search.h"
#include "waybill/layout_designer.h"
#include "waybill/waybill_layout.h"

#include <QObject>

namespace app {

class MainController : public QObject {
    Q_OBJECT
public:
    MainController(Tmain &window, data::TDataModule1 &dm, core::MainState &state, data::WorkingCopyLists &lists,
                   LoginController &login, core::ProgramFolder folder);
    ~MainController() override;

    // The first activation after a completed login.
    void activate();

    browse::TableBrowser browser;
    browse::WorkingCopy workingCopy;
    search::SingleFieldSearch search;
    search::TreeSearch treeSearch;
    search::CombinedSearch combinedSearch;
    waybill::WaybillLayout layout;
    waybill::LayoutDesigner designer;
    entry::EntryForms entryForms;

    // The grid layout files of the current table.
    QString gridLayoutFile() const;
    QString sharedGridLayoutFile() const;
    void Save_DBGrid();
    void Load_DBGrid();
    // Fills the loaded layout from the current records and shows it.
    void SetKhZl_To_TongXunDanJu();
    // "打印当前快递单".
    void N38Click();
    void txl_printClick();
    // "批量打印快递单".
    void N42Click();
    // Toolbar "预览": the preview of the layout selected, from the designer's offsets.
    void DinDan_windowsClick();
    // The envelope preview of the current record, the designer's offsets going in and out of it.
    void ylxf_prview(const print::Offsets &offsets);
    // "批量打印标签".
    void N48Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void connectTables();
    void connectPaging();
    void connectGrid();
    void connectSearch();
    void connectEditing();
    void connectWaybill();
    void connectEntry();
    void connectMaintenance();
    void showLayout();
    void fillLayoutTree();
    // A node chosen in the tree or found: asks about unsaved changes before another layout opens.
    void openLayoutNode(int node);
    QStringList searchFields() const;
    // The designer's "左边距" and "上边距"; nullopt, after "位置校正应该填写数字!", when either is no integer.
    std::optional<print::Offsets> designerOffsets();
    void SaveButtonClick();
    // The save command of the directory tab: the changes and the grid layout.
    void saveDirectory();
    void enable(const QString &caption, const std::function<void()> &handler);
    void showRememberedField(int tab);
    // The record ID of a row of the grid's page.
    qint64 rowId(int row) const;
    // Label runs over the table view shown, with the sender, the grid's current record and its
    // selected rows; afterwards the designer shows the current record again.
    void withLabelRunner(const std::function<void(print::LabelRunner &)> &body);
    // The label preview, Tylw, of the label choice.
    void YlBiaoQian(print::LabelRunner &runner);
    // The feed or label orientation the user chose: the designer takes it.
    void chooseFeed(waybill::Feed feed);
    // Shows a search tree in TreeView1, each node's index in the tree kept with it.
    void showSearchTree(const search::SearchTree &tree);
    // Runs a command, showing what the server refused instead of letting it escape.
    void guarded(const std::function<void()> &command);

    Tmain &w_;
    data::TDataModule1 &dm_;
    core::MainState &state_;
    data::WorkingCopyLists &lists_;
    LoginController &login_;
    core::ProgramFolder folder_;
    browse::GridCursor *gridCursor_ = nullptr;
    search::SearchTree searchTree_;
    QString printerName_; // the printer chosen in the batch dialog
    print::LabelChoice labelChoice_; // what label runs print, shared by the preview and the batch dialog
};

} // namespace app
