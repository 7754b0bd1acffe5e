/*
 * Wires the main window Tmain to the browsing, working-copy, search, layout, designer and entry
 * helpers and to the data module; the window holds the widgets and this controller holds the
 * reactions. The constructor builds the helpers and calls one connect function per area.
 * activate() runs after a completed login and opens the lookup, sender and layout data that the
 * wired handlers expect. Most handlers run through guarded(), so a failing command ends with a
 * message and the program keeps going. Many paths end in SetKhZl_To_TongXunDanJu, which refills
 * the waybill canvas from the current customer and sender rows.
 */
#include "app/main_controller.h"

#include "core/list_file.h"
#include "core/prompt_service.h"

#include "admin/qxglw.h"
#include "admin/searchfwjlw.h"
#include "admin/setdataqxw.h"
#include "browse/grid_header_menu.h"
#include "browse/grid_layout.h"
#include "data/dataset_model.h"
#include "data/db_controls.h"
#include "entry/fxrinputw.h"
#include "maintenance/maintenance_commands.h"
#include "print/layout_canvas.h"
#include "print/print_job.h"
#include "print/table_view_rows.h"
#include "print/tylbgw.h"
#include "print/tylxfw.h"
#include "print/tpf.h"
#include "print/tpfbq.h"
#include "print/tylw.h"
#include "print/printer_box.h"
#include "search/khlbw.h"
#include "search/search_all_window.h"
#include "search/search_one_field_dialog.h"
#include "search/search_tree_view.h"
#include "transfer/transfer_commands.h"
#include "waybill/designer_page.h"
#include "waybill/waybill_fill.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace app {

// With the window as QObject parent, the controller is destroyed together with the window. The
// entry forms get saveDirectory as their way of saving the directory view.
MainController::MainController(Tmain &window, data::TDataModule1 &dm, core::MainState &state, data::WorkingCopyLists &lists,
                               LoginController &login, core::ProgramFolder folder)
    : QObject(&window), browser(dm, state, lists), workingCopy(dm, state, lists, browser),
      search(dm, state, browser, workingCopy, folder), treeSearch(dm, state, browser, workingCopy, folder),
      combinedSearch(dm, state, browser, workingCopy, folder), layout(folder), designer(layout),
      entryForms({dm, state, folder, browser, search, [this] { saveDirectory(); }}, &window), w_(window), dm_(dm), state_(state), lists_(lists),
      login_(login), folder_(std::move(folder))
{
    w_.installDesignerPage(new waybill::DesignerPage(designer));
    connectTables();
    connectPaging();
    connectGrid();
    connectSearch();
    connectEditing();
    connectWaybill();
    connectEntry();
    connectMaintenance();
    // The controller watches the window's own events so that it can veto a close.
    w_.installEventFilter(this);

    // reconnect() shows its own notice on failure, so its result is not needed here.
    connect(w_.khgl, &QAction::triggered, this, [this] { login_.reconnect(); });
    connect(&browser, &browse::TableBrowser::statusText, &w_, &Tmain::showStatus);
    connect(&search, &search::SingleFieldSearch::statusText, &w_, &Tmain::showStatus);
    connect(&browser, &browse::TableBrowser::positionText, this,
            [this](const QString &text) { w_.StatusBar1->setText(3, text); });
    connect(&search, &search::SingleFieldSearch::captionChanged, &w_, &QWidget::setWindowTitle);
    // The saved layout is applied once at once. When the directory dataset was not yet open, it is
    // opened and the layout is applied again, because the columns exist only after opening.
    connect(&w_, &Tmain::directoryViewShown, this, [this] {
        Load_DBGrid();
        if (!dm_.khzl.isActive()) {
            browser.Open_Khzl_Data();
            Load_DBGrid();
        }
    });
    // A tab switch updates the search's notion of the current tab, shows that tab's remembered
    // search field, and refills the waybill.
    connect(&w_, &Tmain::tabSwitched, this, [this](int tab) {
        search.activeTab = tab;
        showRememberedField(tab);
        SetKhZl_To_TongXunDanJu();
    });
}

bool MainController::eventFilter(QObject *watched, QEvent *event)
{
    // Closing first offers to save the edits shown; a saving that failed keeps the window open.
    if (watched == &w_ && event->type() == QEvent::Close && state_.loginCompleted) {
        // If mayLeave() throws, guarded() absorbs the exception and mayClose keeps its true, so
        // the close goes ahead.
        bool mayClose = true;
        guarded([&] { mayClose = workingCopy.mayLeave(); });
        if (!mayClose) {
            // Ignoring the close event and returning true keeps the window open, and the event
            // goes no further.
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// data::Abort ends the command silently and wire::ServerError is shown as a message. Any other
// exception passes to the caller.
void MainController::guarded(const std::function<void()> &command)
{
    try {
        command();
    } catch (const data::Abort &) {
    } catch (const wire::ServerError &e) {
        dm_.ShowMessage_jd(e.message());
    }
}

void MainController::enable(const QString &caption, const std::function<void()> &handler)
{
    // The action is looked up by its caption, so the caption must match one the window created.
    QAction *action = w_.action(caption);
    action->setEnabled(true);
    connect(action, &QAction::triggered, this, [this, handler] { guarded(handler); });
}

// The file is per table: for the current table "客户" it is the settings folder plus
// "客户DBGrid1.dat". sharedGridLayoutFile uses the name without a table.
QString MainController::gridLayoutFile() const { return folder_.settings() + dm_.currentTable + "DBGrid1.dat"; }

QString MainController::sharedGridLayoutFile() const { return folder_.settings() + "DBGrid1.dat"; }

void MainController::Save_DBGrid()
{
    // Only an open directory dataset has columns worth saving.
    if (dm_.khzl.isActive())
        browse::writeGridLayout(gridLayoutFile(), browse::captureLayout(*w_.DBGrid1, *w_.khzlModel));
}

void MainController::Load_DBGrid()
{
    const auto layout = browse::readGridLayout(gridLayoutFile());
    // Without a readable file for this table, the grid falls back to the default layout.
    if (layout)
        browse::applyLayout(*w_.DBGrid1, *w_.khzlModel, *layout);
    else
        browse::resetLayout(*w_.DBGrid1, *w_.khzlModel);
}

void MainController::connectTables()
{
    connect(&browser, &browse::TableBrowser::tablesChanged, this,
            [this](const QStringList &tables, const QString &current) {
                // indexOf gives -1 when the current table is not listed, which leaves no row
                // selected.
                w_.lbTables->clear();
                w_.lbTables->addItems(tables);
                w_.lbTables->setCurrentRow(tables.indexOf(current));
            });
    connect(w_.lbTables, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        guarded([&] { workingCopy.chooseTable(item->text()); });
        // A saving that failed keeps the table shown, and the list says so.
        w_.lbTables->setCurrentRow(browser.tables().indexOf(dm_.currentTable));
    });
    connect(&browser, &browse::TableBrowser::tableShown, &w_, &Tmain::setLoggedInCaption);
    connect(&browser, &browse::TableBrowser::tableOpened, this, [this](const QString &, const QStringList &fields) {
        // The search field box is refilled with the new table's fields before its remembered field
        // is chosen, because only listed fields can be selected.
        w_.SearchField->clear();
        w_.SearchField->addItems(fields);
        const QString remembered = search.rememberedField(search.directoryDefaultFieldFile(), fields);
        if (!remembered.isEmpty())
            w_.SearchField->setCurrentText(remembered);
        showSearchTree(search::readTree(treeSearch.treeFile()));
        Load_DBGrid();
    });
}

void MainController::connectPaging()
{
    connect(&browser, &browse::TableBrowser::pagesChanged, this, [this](int page, int pages) {
        // The blocker keeps setMaximum and setValue from emitting valueChanged, which would call
        // setPage back.
        const QSignalBlocker blocker(w_.CurrentPage);
        // A maximum of at least 1 keeps the spin box usable; for example, 0 pages gives a range of
        // 1 to 1.
        w_.CurrentPage->setMaximum(std::max(1, pages));
        w_.CurrentPage->setValue(page);
        w_.Edit6->setText(QString::number(pages));
    });
    // A page typed or stepped in the spin box is loaded through the browser.
    connect(w_.CurrentPage, &QSpinBox::valueChanged, this, [this](int page) { browser.setPage(page); });
    // On the sender tab the page buttons move through the senders instead.
    auto pageButton = [this](QToolButton *button, void (browse::TableBrowser::*pageMove)(),
                             void (data::ClientDataSet::*rowMove)()) {
        button->setEnabled(true);
        connect(button, &QToolButton::clicked, this, [this, pageMove, rowMove] {
            guarded([&] {
                const int tab = w_.PageControl1->currentIndex();
                // The customer tab and the waybill tab page the directory; the sender tab steps
                // through the sender rows only while that dataset is open.
                if (tab <= Tmain::WaybillTab)
                    (browser.*pageMove)();
                else if (tab == Tmain::SenderTab && dm_.me.isActive())
                    (dm_.me.*rowMove)();
            });
            // The refill runs outside guarded(), so it happens even when the move failed.
            SetKhZl_To_TongXunDanJu();
        });
    };
    pageButton(w_.BitBtn32, &browse::TableBrowser::firstPage, &data::ClientDataSet::first);
    pageButton(w_.BitBtn33, &browse::TableBrowser::priorPage, &data::ClientDataSet::prior);
    pageButton(w_.BitBtn34, &browse::TableBrowser::nextPage, &data::ClientDataSet::next);
    pageButton(w_.BitBtn35, &browse::TableBrowser::lastPage, &data::ClientDataSet::last);

    w_.refreshdata->setEnabled(true);
    connect(w_.refreshdata, &QAction::triggered, this, [this] {
        // Refreshing acts only in view 1; in other views the action does nothing.
        if (dm_.viewNumber == 1)
            browser.refreshData();
    });
}

void MainController::connectGrid()
{
    gridCursor_ = new browse::GridCursor(w_.DBGrid1, w_.khzlModel);
    new browse::GridHeaderMenu(w_.DBGrid1, w_.khzlModel);
    enable(QStringLiteral("调整表格列宽"), [this] { browse::capColumnWidths(*w_.DBGrid1); });
    enable(QStringLiteral("初始化显示栏"), [this] {
        // The table-independent layout file is removed and the grid returns to its default
        // columns.
        QFile::remove(sharedGridLayoutFile());
        browse::resetLayout(*w_.DBGrid1, *w_.khzlModel);
    });
    const std::pair<QAction *, Qt::Alignment> alignments[] = {
        {w_.left_qi, Qt::AlignLeft}, {w_.center_qi, Qt::AlignHCenter}, {w_.right_qi, Qt::AlignRight}};
    // Each alignment action aligns the grid's current column, and only in view 1.
    for (const auto &[button, alignment] : alignments) {
        button->setEnabled(true);
        connect(button, &QAction::triggered, this, [this, alignment] {
            if (dm_.viewNumber == 1)
                browse::alignCurrentColumn(*w_.DBGrid1, *w_.khzlModel, alignment);
        });
    }
}

void MainController::showRememberedField(int tab)
{
    QString file;
    // Tabs other than the directory, waybill and sender tabs have no remembered field, and the
    // function returns below.
    if (tab <= Tmain::WaybillTab)
        file = search.directoryDefaultFieldFile();
    else if (tab == Tmain::SenderTab)
        file = search.senderDefaultFieldFile();
    if (file.isEmpty())
        return;
    const data::ClientDataSet *dataSet = w_.tabDataSet(tab);
    // An inactive or missing dataset passes an empty field list.
    const QStringList fields = dataSet && dataSet->isActive() ? dataSet->fieldNames() : QStringList();
    const QString remembered = search.rememberedField(file, fields);
    if (!remembered.isEmpty())
        w_.SearchField->setCurrentText(remembered);
}

void MainController::showSearchTree(const search::SearchTree &tree)
{
    // The copy is kept because clicks on the tree are resolved against it by the node index stored
    // in each item.
    searchTree_ = tree;
    search::showTree(w_.TreeView1, tree);
}

void MainController::connectSearch()
{
    connect(&treeSearch, &search::TreeSearch::statusText, &w_, &Tmain::showStatus);
    connect(&treeSearch, &search::TreeSearch::captionChanged, &w_, &QWidget::setWindowTitle);
    connect(&treeSearch, &search::TreeSearch::workingCopyShown, this, &MainController::Load_DBGrid);
    connect(w_.TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        // Qt::UserRole of column 0 holds the node's index into searchTree_.
        guarded([&] { treeSearch.nodeClicked(search::nodePath(searchTree_, item->data(0, Qt::UserRole).toInt()), searchFields()); });
    });
    connect(&combinedSearch, &search::CombinedSearch::statusText, &w_, &Tmain::showStatus);
    connect(&workingCopy, &browse::WorkingCopy::savingBackEnabled, this,
            [this](bool enabled) { w_.BitBtn2->setEnabled(enabled && !state_.multiTableResult); });
    connect(w_.BitBtn2, &QAction::triggered, this, [this] { guarded([this] { workingCopy.BitBtn2Click(); }); });
    auto searchAll = [this] {
        // Nothing opens when the user will not give up unsaved edits.
        if (!search.giveUpUnsavedChanges())
            return;
        search::TsearchAll window(combinedSearch, searchFields(), browser.tables(), dm_.currentTable, folder_, &w_);
        window.exec();
        // The dialog may have changed the working-copy mode, so the button is re-evaluated from
        // the state.
        w_.BitBtn2->setEnabled(state_.workingCopyMode && !state_.multiTableResult);
        // The first table searched is the current one now.
        w_.lbTables->setCurrentRow(browser.tables().indexOf(dm_.currentTable));
    };
    // The same lambda serves the menu action and the button; both run it through guarded().
    enable(QStringLiteral("综合查询"), searchAll);
    w_.SearchAllButton->setEnabled(true);
    connect(w_.SearchAllButton, &QPushButton::clicked, this, [this, searchAll] { guarded(searchAll); });
    enable(QStringLiteral("生成字段数据查询列表"), [this] {
        search::Tkhlbw dialog(treeSearch, searchFields(), dm_.viewNumber == 1, &w_);
        connect(&dialog, &search::Tkhlbw::treeBuilt, this, &MainController::showSearchTree);
        dialog.exec();
    });
    auto *rebuildTree = new QAction(QStringLiteral("刷新查询列表"), w_.TreeView1);
    w_.TreeView1->setContextMenuPolicy(Qt::ActionsContextMenu);
    w_.TreeView1->addAction(rebuildTree);
    connect(rebuildTree, &QAction::triggered, this, [this] {
        guarded([this] {
            // rebuild() may give no tree, and then the old one stays shown.
            if (const auto tree = treeSearch.rebuild(core::readListFile(treeSearch.listFile()), searchFields()))
                showSearchTree(*tree);
        });
    });

    // The operator is stored as its index in the combo box and is read when a search runs.
    connect(w_.SearchOperator, &QComboBox::currentIndexChanged, this, [this](int op) { search.operatorIndex = op; });
    connect(w_.SearchValue, &QLineEdit::returnPressed, this, [this] {
        // Return in the value box searches the chosen field with the stored operator.
        guarded([&] { search.mainRowEnter(w_.SearchField->currentText(), searchFields(), w_.SearchValue->text()); });
    });
    enable(QStringLiteral("单个字段查询"), [this] {
        if (!search.mayOpenDialog())
            return;
        search::Tsearch_one_Fieldw dialog(search, searchFields(), &w_);
        connect(&dialog, &search::Tsearch_one_Fieldw::searched, this, &MainController::Load_DBGrid);
        dialog.exec();
    });

    // Each row pairs a lookup search row of the window with its search function, its save function
    // and the dataset it searches.
    const std::tuple<Tmain::LookupSearchRow *, void (search::SingleFieldSearch::*)(const QString &, int, const QString &),
                     void (search::SingleFieldSearch::*)(), data::ClientDataSet *>
        lookups[] = {{&w_.industrySearch, &search::SingleFieldSearch::search_hydm_Data,
                      &search::SingleFieldSearch::saveHydm, &dm_.hydm},
                     {&w_.postalSearch, &search::SingleFieldSearch::search_post_Data,
                      &search::SingleFieldSearch::savePost, &dm_.post}};
    for (const auto &[row, find, save, dataSet] : lookups) {
        // Structured bindings are copied into named captures. The field box is filled the first
        // time its dataset is open and the box is still empty.
        connect(dataSet, &data::ClientDataSet::reset, this, [row = row, dataSet = dataSet] {
            if (dataSet->isActive() && row->field->count() == 0)
                row->field->addItems(dataSet->fieldNames());
        });
        connect(row->value, &QLineEdit::returnPressed, this, [this, row = row, find = find] {
            guarded([&] { (search.*find)(row->field->currentText(), row->op->currentIndex(), row->value->text()); });
        });
        connect(row->save, &QPushButton::clicked, this, [this, save = save] { guarded([&] { (search.*save)(); }); });
    }
}

void MainController::saveDirectory()
{
    // gridLayoutFile follows dm_.currentTable and Save_DBGrid checks that khzl is open, so the
    // second call records the layout under the state left after saving.
    Save_DBGrid();
    workingCopy.Save_Data_Windows_1();
    Save_DBGrid();
    // The shared layout is written only when the grid has columns.
    if (w_.khzlModel->columnCount() > 0)
        browse::writeGridLayout(sharedGridLayoutFile(), browse::captureLayout(*w_.DBGrid1, *w_.khzlModel));
}

void MainController::SaveButtonClick()
{
    // Each tab saves its own data: the directory, the layout in the designer, or the senders.
    // Other tabs do nothing.
    switch (w_.PageControl1->currentIndex()) {
    case Tmain::CustomerTab:
        saveDirectory();
        break;
    case Tmain::WaybillTab:
        w_.designerPage->save();
        break;
    case Tmain::SenderTab:
        entry::saveSenders(dm_);
        break;
    default:
        break;
    }
}

void MainController::connectEditing()
{
    w_.SaveButton->setEnabled(true);
    connect(w_.SaveButton, &QAction::triggered, this, [this] { guarded([this] { SaveButtonClick(); }); });
    w_.SaveRowButton->setEnabled(true);
    connect(w_.SaveRowButton, &QPushButton::clicked, this, [this] { guarded([this] { SaveButtonClick(); }); });
    enable(QStringLiteral("保存所有数据"), [this] {
        workingCopy.Save_Data_Windows_1();
        Save_DBGrid();
    });
    enable(QStringLiteral("权限管理"), [this] { admin::runGroupRights(dm_, &w_); });
    enable(QStringLiteral("设置数据查看权限"), [this] { admin::runDataViewRights(dm_, browser, &w_); });
    enable(QStringLiteral("查询访问记录"), [this] { admin::runAccessRecordViewer(dm_, &w_); });
    for (const auto &[caption, kind] : {std::pair{QStringLiteral("导入ACCESS数据"), transfer::ImportKind::Access},
                                        std::pair{QStringLiteral("导入EXCEL数据"), transfer::ImportKind::Excel}})
        enable(caption, [this, kind] {
            // Imported rows land in the table, so a table shown pages anew; a working copy stays.
            if (transfer::runImport(kind, dm_, state_, &w_) && !state_.workingCopyMode) {
                browser.count_Khzl1_Data();
                browser.ShoWTableData();
            }
        });
    enable(QStringLiteral("导出数据到Excel文件(*.xls)"), [this] {
        transfer::runExport(dm_, browser, searchFields(), [this](const QString &text) { w_.showStatus(text); }, &w_);
    });
    enable(QStringLiteral("删除当前记录数据"), [this] { workingCopy.del_Current_RecordClick(); });
    enable(QStringLiteral("删除选中的多条记录"), [this] {
        QList<data::ClientDataSet::Bookmark> marks;
        // Rows at or past recordCount have no record behind them and get no bookmark.
        for (const QModelIndex &index : w_.DBGrid1->selectionModel()->selectedRows())
            if (index.row() < dm_.khzl.recordCount())
                marks << dm_.khzl.bookmarkAt(index.row());
        // With no usable selection nothing is deleted.
        if (marks.isEmpty())
            return;
        workingCopy.deleteRows(marks);
        w_.DBGrid1->clearSelection();
    });

    auto tabDataSet = [this]() -> data::ClientDataSet * {
        // Only the customer and sender tabs have a dataset for adding and deleting; other tabs
        // give null and the buttons do nothing.
        const int tab = w_.PageControl1->currentIndex();
        if (tab == Tmain::CustomerTab)
            return &dm_.khzl;
        if (tab == Tmain::SenderTab)
            return &dm_.me;
        return nullptr;
    };
    w_.AddButton->setEnabled(true);
    connect(w_.AddButton, &QPushButton::clicked, this, [this, tabDataSet] {
        if (data::ClientDataSet *d = tabDataSet(); d && d->isActive())
            guarded([d] { d->append(); });
    });
    w_.DeleteButton->setEnabled(true);
    connect(w_.DeleteButton, &QPushButton::clicked, this, [this, tabDataSet] {
        if (data::ClientDataSet *d = tabDataSet(); d && d->isActive())
            guarded([d] { d->remove(); });
    });
}

MainController::~MainController()
{
    // The data module outlives the window and its controller.
    dm_.openCustomerEntryForm = nullptr;
    // Both callbacks capture this, so they are cleared before the controller goes away.
    dm_.openSenderEntryForm = nullptr;
}

void MainController::connectEntry()
{
    enable(QStringLiteral("输入客户数据"), [this] {
        // The customer view is shown first, so the input form opens over the directory.
        w_.kh_windowsClick();
        entryForms.inputCustomer();
    });
    enable(QStringLiteral("自动生成省市县市内容"), [this] { entryForms.fillProvinces(); });
    connect(w_.DBGrid1, &QTableView::doubleClicked, this, [this] { guarded([this] { entryForms.editCustomer(); }); });
    connect(w_.meGrid, &QTableView::doubleClicked, this, [this] { guarded([this] { entryForms.showSenderForm(); }); });
    w_.EditButton->setEnabled(true);
    connect(w_.EditButton, &QPushButton::clicked, this, [this] {
        // The tab is read before guarded() runs, so a failing form does not change which tab was
        // meant.
        const int tab = w_.PageControl1->currentIndex();
        guarded([&] {
            if (tab == Tmain::CustomerTab)
                entryForms.editCustomer();
            else if (tab == Tmain::SenderTab)
                entryForms.showSenderForm();
        });
    });
    w_.Email_kh->setEnabled(true);
    connect(w_.Email_kh, &QAction::triggered, this, [this] { guarded([this] { entryForms.Email_khClick(); }); });
    w_.web_kh->setEnabled(true);
    connect(w_.web_kh, &QAction::triggered, this, [this] { guarded([this] { entryForms.web_khClick(); }); });
    // The data module opens the entry forms through these callbacks, and the destructor clears
    // them.
    dm_.openCustomerEntryForm = [this] { entryForms.showCustomerForm(); };
    dm_.openSenderEntryForm = [this] { entryForms.showSenderForm(); };
}

void MainController::activate()
{
    // Each opening runs in its own guarded() call, so one failure does not stop the rest of
    // activation.
    guarded([this] { dm_.Get_Date_Time(); });
    // The flag is set here as well as by the dialog, so the close check applies from now on.
    state_.loginCompleted = true;
    dm_.suppressEntryForms = false;
    guarded([this] { search.Open_hydm_Data(); });
    // This call is not guarded; its failure reaches the caller.
    browser.get_Data_Tables();
    guarded([this] {
        dm_.me.close();
        dm_.me.setCommandText(QStringLiteral("Select * from 用户基本资料"));
        dm_.me.open();
    });
    guarded([this] { search.Open_post_Data(); });
    w_.LeftPanel->hide();
    // The layout list is loaded and the tree filled before the default layout is opened and handed
    // to the designer.
    layout.Load_TreeView_List();
    fillLayoutTree();
    layout.Open_MoRen_Xinfeng_Name();
    designer.layoutOpened();
    showLayout();
    guarded([this] { dm_.openAccessRecord(); });
    w_.setLoggedInCaption();
    w_.setRightsVisibility();
    w_.kh_windowsClick();
    w_.showInformationPage();
}

QStringList MainController::searchFields() const
{
    // The box holds the fields of the table last opened, so this returns them in the box's order.
    QStringList fields;
    for (int i = 0; i < w_.SearchField->count(); ++i)
        fields << w_.SearchField->itemText(i);
    return fields;
}

void MainController::fillLayoutTree()
{
    w_.designerPage->fillTree();
}

void MainController::showLayout()
{
    w_.designerPage->showLayout();
    // The two check marks follow the layout now open.
    w_.action(QStringLiteral("自动设置打印机"))->setChecked(layout.record().autoPrinterSetup());
    w_.action(QStringLiteral("邮编自动补0"))->setChecked(layout.postalAutoPad());
}

void MainController::openLayoutNode(int node)
{
    // Leaving a top-level node needs the designer's consent; on refusal the tree is refilled to
    // show the old selection.
    if (layout.tree().isTopLevel(node) && !w_.designerPage->confirmLeave()) {
        fillLayoutTree();
        return;
    }
    const int before = layout.tree().selected();
    layout.TreeView3Click(node);
    // A child node, or a selection left unchanged after clicking a different node, only redraws
    // the tree. For example, with before=2 and node=5, a selection still at 2 means the layout did
    // not open.
    if (!layout.tree().isTopLevel(node) || (layout.tree().selected() == before && node != before)) {
        fillLayoutTree();
        return;
    }
    designer.layoutOpened();
    showLayout();
    SetKhZl_To_TongXunDanJu();
}

void MainController::SetKhZl_To_TongXunDanJu()
{
    // Filling needs both customer and sender data and a layout; otherwise nothing happens.
    if (!dm_.khzl.isActive() || !dm_.me.isActive() || layout.name().isEmpty())
        return;
    // The canvas is repainted even when filling reports a failure, and the failure follows as a
    // message.
    const std::optional<QString> failure = waybill::SetKhZl_To_TongXunDanJu(layout, dm_.khzl, dm_.me, searchFields());
    w_.Panel_xf->layoutChanged();
    if (failure)
        dm_.ShowMessage_jd(*failure);
}

void MainController::N38Click()
{
    // Printing needs the 打印信封 right of the logged-in account.
    if (!dm_.right(QStringLiteral("打印信封"))) {
        dm_.ShowMessage_jd(QStringLiteral("无权打印信封！"));
        return;
    }
    // Offsets that do not parse stop the print; designerOffsets has already shown why.
    const std::optional<print::Offsets> offsets = designerOffsets();
    if (!offsets)
        return;
    if (const std::optional<QString> failure =
            waybill::SetKhZl_To_TongXunDanJu(layout, dm_.khzl, dm_.me, searchFields())) {
        dm_.ShowMessage_jd(*failure);
        return;
    }
    w_.Panel_xf->layoutChanged();
    QPrinter printer(QPrinter::HighResolution);
    // With automatic setup the printer is set to the layout's paper; otherwise the user picks it,
    // and cancelling ends the print.
    if (w_.action(QStringLiteral("自动设置打印机"))->isChecked()) {
        if (!print::setPrinter1(printer, print::paperFor(layout))) {
            dm_.ShowMessage_jd(QStringLiteral("不能正确设置打印机！"));
            return;
        }
    } else {
        QPrintDialog dialog(&printer, &w_);
        if (dialog.exec() != QDialog::Accepted)
            return;
    }
    // The corrections are passed as Tenths into the device geometry.
    const print::DeviceGeometry geometry =
        print::printfblvp(printer, waybill::Tenths(offsets->h), waybill::Tenths(offsets->v));
    const print::JobResult result =
        print::printWaybills(printer, layout, searchFields(), geometry, 1, [](int) { return std::nullopt; });
    if (!result.error.isEmpty())
        dm_.ShowMessage_jd(result.error);
}

// The customer list as a table report of the design 客户资料报表: the selected rows when more than
// one is selected, else every row of the table or working copy shown.
void MainController::txl_printClick()
{
    // The report design is set before the preview opens, so the preview starts with it.
    print::ReportFiles(folder_).setCurrentDesign(QStringLiteral("客户资料报表"));
    std::optional<QList<qint64>> selection;
    const QModelIndexList selected = w_.DBGrid1->selectionModel()->selectedRows();
    if (selected.size() > 1) {
        selection.emplace();
        // Grid rows count within the current page. For page 3 and a page size of 1000, grid row 5
        // is row 2005 of the whole result.
        const qint64 pageStart = qint64(browser.currentPage() - 1) * dm_.pageSize;
        for (const QModelIndex &index : selected)
            *selection << pageStart + index.row();
        // The rows are sorted, so the report follows their order in the data rather than the order
        // of selection.
        std::sort(selection->begin(), selection->end());
    }
    print::TableViewRows view(dm_, browser.source(), dm_.khzl.isActive() ? dm_.khzl.fieldNames() : QStringList(),
                              dm_.totalRows);
    print::Tylbgw preview(folder_, view, selection, &w_);
    preview.exec();
}

void MainController::N42Click()
{
    // The same 打印信封 right also guards batch printing of waybills.
    if (!dm_.right(QStringLiteral("打印信封"))) {
        dm_.ShowMessage_jd(QStringLiteral("无权打印单据！"));
        return;
    }
    // Unsaved working-copy edits must be saved first, and a failed save stops the print.
    if (!workingCopy.Save_Data_Windows_1())
        return;
    // Only the check matters here: the dialog reads the offset boxes itself through the context.
    if (!designerOffsets())
        return;
    print::BatchRunner runner(layout, dm_.sk, browser.source(), folder_.counters());
    const waybill::DataSetRecord sender(dm_.me);
    // The sender record lives on this stack frame, so the runner may use it only while the dialog
    // runs below.
    runner.sender = dm_.me.isActive() ? &sender : nullptr;
    runner.searchFields = searchFields();
    runner.printerDialog = [this](QPrinter &printer) { return print::askPrinter(printer, &w_); };
    print::TpfContext context{folder_, w_.Edit1->text(), w_.Edit2->text()};
    if (dm_.khzl.isActive() && !dm_.khzl.isEmpty() && dm_.khzl.hasField(QStringLiteral("ID")))
        context.currentId = rowId(dm_.khzl.recNo() - 1);
    // The ids are read when the dialog asks, so they follow the selection at that moment.
    context.selectedIds = [this] {
        QList<qint64> ids;
        for (const QModelIndex &index : w_.DBGrid1->selectionModel()->selectedRows())
            ids << rowId(index.row());
        return ids;
    };
    // Rows whose ID was printed are deselected, and the rest stay selected for the next run.
    context.deselect = [this](const QList<qint64> &printed) {
        QItemSelectionModel *selection = w_.DBGrid1->selectionModel();
        for (const QModelIndex &index : selection->selectedRows())
            if (printed.contains(rowId(index.row())))
                selection->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    };
    context.autoSetupChanged = [this](bool on) { w_.action(QStringLiteral("自动设置打印机"))->setChecked(on); };
    context.chooseFeed = [this](waybill::Feed feed) { chooseFeed(feed); };
    context.layoutChanged = [this] { w_.Panel_xf->layoutChanged(); };
    // The printer name is shared through printerName_ with the label dialogs, so a choice made in
    // one is seen by the others.
    context.programPrinter = &printerName_;
    print::Tpf dialog(layout, runner, std::move(context), &w_);
    dialog.setWindowTitle(QStringLiteral("批量打印:  ") + layout.name());
    dialog.adjustSize();
    core::centreOnScreen(&dialog);
    dialog.exec();
}

std::optional<print::Offsets> MainController::designerOffsets()
{
    bool xOk = false, yOk = false;
    // Both boxes must hold whole numbers: "12" and "-3" pass, while an empty box or "1.5" fails.
    const print::Offsets offsets{w_.Edit1->text().toInt(&xOk), w_.Edit2->text().toInt(&yOk)};
    if (xOk && yOk)
        return offsets;
    dm_.ShowMessage_jd(QStringLiteral("位置校正应该填写数字!"));
    return std::nullopt;
}

qint64 MainController::rowId(int row) const
{
    // The row is looked up in the rows khzl holds, and the ID column's value is read as a 64-bit
    // number.
    return dm_.khzl.row(row)[size_t(dm_.khzl.fieldIndex(QStringLiteral("ID")))].toLongLong();
}

void MainController::chooseFeed(waybill::Feed feed)
{
    designer.chooseFeed(feed);
    (feed == waybill::Feed::Vertical ? w_.designerPage->RadioButton4 : w_.designerPage->RadioButton3)->setChecked(true);
    // The check mark is synced because the layout's record may carry a different automatic-printer
    // setting.
    w_.action(QStringLiteral("自动设置打印机"))->setChecked(layout.record().autoPrinterSetup());
}

void MainController::withLabelRunner(const std::function<void(print::LabelRunner &)> &body)
{
    print::LabelRunner runner(layout, dm_.sk, browser.source(), folder_);
    // The sender lives only during body(), and runner.sender points to it.
    const waybill::DataSetRecord sender(dm_.me);
    runner.sender = dm_.me.isActive() ? &sender : nullptr;
    runner.searchFields = searchFields();
    // Current and selected ids are given only when the directory has rows and an ID column.
    if (dm_.khzl.isActive() && !dm_.khzl.isEmpty() && dm_.khzl.hasField(QStringLiteral("ID"))) {
        runner.currentId = rowId(dm_.khzl.recNo() - 1);
        for (const QModelIndex &index : w_.DBGrid1->selectionModel()->selectedRows())
            runner.selectedIds << rowId(index.row());
    }
    body(runner);
    // The canvas is refilled afterwards, since the label run may have moved the current record.
    SetKhZl_To_TongXunDanJu();
}

void MainController::DinDan_windowsClick()
{
    const std::optional<print::Offsets> offsets = designerOffsets();
    if (!offsets)
        return;
    // A layout whose name contains 标签 is printed as labels; other layouts go to the waybill
    // preview.
    if (!layout.name().contains(QStringLiteral("标签"))) {
        ylxf_prview(*offsets);
        return;
    }
    if (!workingCopy.Save_Data_Windows_1())
        return;
    labelChoice_.offsetX = waybill::Tenths(offsets->h);
    labelChoice_.offsetY = waybill::Tenths(offsets->v);
    // A preview always starts with all rows and one copy, unlike the batch label dialog, which
    // keeps the earlier choice.
    labelChoice_.mode = print::PrintMode::All;
    labelChoice_.copies = 1;
    withLabelRunner([this](print::LabelRunner &runner) { YlBiaoQian(runner); });
}

void MainController::ylxf_prview(const print::Offsets &offsets)
{
    print::TylxfwContext context;
    context.searchFields = searchFields();
    context.offsets = offsets;
    context.offsetsChanged = [this](const print::Offsets &changed) {
        w_.Edit1->setText(QString::number(changed.h));
        w_.Edit2->setText(QString::number(changed.v));
    };
    // The preview refills the canvas through this callback and shows any failure it returns.
    context.fill = [this] {
        const std::optional<QString> failure =
            waybill::SetKhZl_To_TongXunDanJu(layout, dm_.khzl, dm_.me, searchFields());
        w_.Panel_xf->layoutChanged();
        return failure;
    };
    context.move = [this](int delta) {
        // A negative delta steps back one record, and zero or more steps forward.
        if (dm_.khzl.isActive())
            delta < 0 ? dm_.khzl.prior() : dm_.khzl.next();
    };
    // recNo counts from 1, so this pair reads like "3 of 120".
    context.position = [this] { return std::pair(dm_.khzl.recNo(), dm_.khzl.recordCount()); };
    context.mayPrint = [this] { return dm_.right(QStringLiteral("打印信封")); };
    // The full download moves the current record: the preview and its print keep the one shown.
    w_.Timer1->stop();
    print::Tylxfw preview(layout, std::move(context), &w_);
    preview.exec();
}

void MainController::YlBiaoQian(print::LabelRunner &runner)
{
    // The preview shares labelChoice_ and printerName_, so its changes last into the next run.
    print::Tylw preview(runner, labelChoice_, folder_, &printerName_, &w_);
    preview.chooseOrientation = [this](waybill::Feed feed) { chooseFeed(feed); };
    preview.exec();
}

void MainController::N48Click()
{
    if (!dm_.right(QStringLiteral("打印信封"))) {
        dm_.ShowMessage_jd(QStringLiteral("无权打印信封！"));
        return;
    }
    const std::optional<print::Offsets> offsets = designerOffsets();
    if (!offsets)
        return;
    // Batch label printing needs a label layout; any other layout ends here with a message.
    if (!layout.name().contains(QStringLiteral("标签"))) {
        dm_.ShowMessage_jd(QStringLiteral("请选择标签再打印！"));
        return;
    }
    if (!workingCopy.Save_Data_Windows_1())
        return;
    // Only the offsets are renewed; the mode and copies keep the values from the last run.
    labelChoice_.offsetX = waybill::Tenths(offsets->h);
    labelChoice_.offsetY = waybill::Tenths(offsets->v);
    withLabelRunner([this](print::LabelRunner &runner) {
        print::Tpfbq dialog(runner, labelChoice_, folder_, &printerName_, &w_);
        dialog.chooseOrientation = [this](waybill::Feed feed) { chooseFeed(feed); };
        // The preview uses the same runner, which exists only while this dialog runs.
        dialog.preview = [this, &runner] { YlBiaoQian(runner); };
        dialog.exec();
    });
}

void MainController::connectWaybill()
{
    connect(w_.designerPage, &waybill::DesignerPage::nodeChosen, this, &MainController::openLayoutNode);
    w_.designerPage->columns = [this](waybill::Side side) {
        // Recipient fields come from the customer dataset and every other side from the sender
        // dataset.
        return side == waybill::Side::Recipient ? dm_.khzl.fieldNames() : dm_.me.fieldNames();
    };
    w_.designerPage->refill = [this] { SetKhZl_To_TongXunDanJu(); };
    enable(QStringLiteral("设置打印自动折行"), [this] { w_.designerPage->N20Click(); });
    connect(w_.Panel_xf, &print::LayoutCanvas::readout, &w_, &Tmain::showStatus);
    // The window asks the designer before closing, so unsaved layout edits can stop the close.
    w_.closeCheck = [this] { return w_.designerPage->confirmLeave(); };
    // Ctrl+Y is the designer's redo while its page is shown, else it deletes the current record.
    connect(w_.PageControl1, &QTabWidget::currentChanged, this, [this](int tab) {
        // While the waybill tab is shown the shortcut is removed from the delete action; on every
        // other tab it is Ctrl+Y.
        w_.action(QStringLiteral("删除当前记录数据"))
            ->setShortcut(tab == Tmain::WaybillTab ? QKeySequence() : QKeySequence(Qt::CTRL | Qt::Key_Y));
    });
    connect(w_.layoutTreeAction(QStringLiteral("增加单据")), &QAction::triggered, this, [this] {
        layout.addLayout();
        fillLayoutTree();
    });
    connect(w_.layoutTreeAction(QStringLiteral("删除当前单据")), &QAction::triggered, this, [this] {
        layout.deleteSelectedLayout();
        fillLayoutTree();
    });
    connect(w_.layoutTreeAction(QStringLiteral("选择背景图片")), &QAction::triggered, this, [this] {
        const QString picture = QFileDialog::getOpenFileName(&w_, QStringLiteral("选择背景图片"), folder_.layouts(),
                                                             QStringLiteral("JPEG 图片 (*.jpg *.jpeg)"));
        // Cancelling, a refused leave, or a background that cannot be set leaves the current
        // layout as it is.
        if (picture.isEmpty() || !w_.designerPage->confirmLeave() || !layout.chooseBackground(picture))
            return;
        designer.layoutOpened();
        showLayout();
    });
    connect(w_.DBNavigator1, &data::DBNavigator::clicked, this, [this] { SetKhZl_To_TongXunDanJu(); });
    // First and last of the directory dataset reach past its page to the first or last record shown.
    w_.DBNavigator1->moveHandler = [this](data::ClientDataSet &d, data::DBNavigator::Button button) {
        // Returning false lets the navigator do its own move for other datasets and buttons.
        if (&d != &dm_.khzl || (button != data::DBNavigator::First && button != data::DBNavigator::Last))
            return false;
        button == data::DBNavigator::First ? browser.firstPage() : browser.lastPage();
        return true;
    };
    // Each change of the current grid row refills the waybill for that row.
    connect(w_.DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { SetKhZl_To_TongXunDanJu(); });
    enable(QStringLiteral("打印当前快递单"), [this] { N38Click(); });
    enable(QStringLiteral("打印客户通讯录"), [this] { txl_printClick(); });
    enable(QStringLiteral("批量打印快递单"), [this] { N42Click(); });
    enable(QStringLiteral("批量打印标签"), [this] { N48Click(); });
    w_.DinDan_windows->setEnabled(true);
    // The menu action and the print button use guarded() directly because they are not found by
    // caption.
    connect(w_.DinDan_windows, &QAction::triggered, this, [this] { guarded([this] { DinDan_windowsClick(); }); });
    w_.PrintButton->setEnabled(true);
    connect(w_.PrintButton, &QPushButton::clicked, this, [this] { guarded([this] { N38Click(); }); });
    enable(QStringLiteral("自动设置打印机"),
           [this] { layout.record().setAutoPrinterSetup(w_.action(QStringLiteral("自动设置打印机"))->isChecked()); });
    enable(QStringLiteral("邮编自动补0"), [this] {
        layout.setPostalAutoPad(w_.action(QStringLiteral("邮编自动补0"))->isChecked());
        // Padding changes the printed postal code, so the canvas is refilled.
        SetKhZl_To_TongXunDanJu();
    });
}

void MainController::connectMaintenance()
{
    auto bulk = [this] {
        // Each command builds fresh bulk commands, and they save the working copy through this
        // callback before changing data.
        return maintenance::BulkCommands(dm_, browser, [this] { return workingCopy.Save_Data_Windows_1(); });
    };
    auto tableFiles = [this] { maintenance::runTableFiles(dm_, browser, &w_); };
    enable(QStringLiteral("表文件管理"), tableFiles);
    // Both buttons are enabled and connected through guarded() like the menu actions.
    for (auto [button, handler] : {std::pair<QPushButton *, std::function<void()>>{w_.BitBtn8, tableFiles},
                                   {w_.BitBtn7, [this] { maintenance::runNewTable(dm_, browser, &w_); }}}) {
        button->setEnabled(true);
        connect(button, &QPushButton::clicked, this, [this, handler] { guarded(handler); });
    }
    enable(QStringLiteral("修改一列字段内容"), [this, bulk] {
        auto commands = bulk();
        maintenance::runChangeColumn(dm_, commands, searchFields(), &w_);
    });
    enable(QStringLiteral("重复记录删除"), [this, bulk] {
        auto commands = bulk();
        maintenance::runDeleteDuplicates(dm_, commands, &w_);
    });
    enable(QStringLiteral("表文件合并"), [this, bulk] {
        auto commands = bulk();
        maintenance::runAppendTables(dm_, commands, &w_);
    });
    enable(QStringLiteral("删除所有数据"), [this, bulk] {
        auto commands = bulk();
        // The last argument tells whether a table is selected in the table list.
        maintenance::runEmptyTable(dm_, commands, w_.lbTables->currentRow() >= 0);
    });
}

} // namespace app
