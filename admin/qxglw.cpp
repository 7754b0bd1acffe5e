/*
 * Tqxglw is the dialog for managing group rights. It shows trees of group and account names,
 * data-bound editors and navigators for dm.ygzm and dm.ygzh, a tab of right checkboxes with a
 * secrecy spin box, a tab for choosing accessible tables, and a grid of accounts. It does no data
 * work itself: every user action is forwarded to its GroupRights member, and the widgets are
 * redrawn from GroupRights signals and from the row signals of ygzm. Data is first loaded when the
 * dialog is shown, not when it is built, and both data sets are closed when it finishes.
 * runGroupRights opens it modally, and only for users holding AdministratorRight.
 */
#include "qxglw.h"

#include "account_rules.h"
#include "core/prompt_service.h"
#include "browse/grid_cursor.h"
#include "data/dataset_model.h"
#include "data/db_controls.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>

namespace admin {

using data::DBNavigator;

namespace {

// The only account columns left visible in the grid; the rest are hidden each time the model
// resets.
const QStringList accountGridColumns{"用户名称", "所属组名", "查询宽度"};

// Each tree carries exactly one context-menu action, named by command, and the constructor
// connects it through actions().first().
QTreeWidget *newTree(const QString &command, QWidget *parent)
{
    auto *tree = new QTreeWidget(parent);
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(false);
    tree->setContextMenuPolicy(Qt::ActionsContextMenu);
    tree->addAction(new QAction(command, tree));
    return tree;
}

// Rebuilds a flat tree; the node named `current` is selected, or the last one.
void fillTree(QTreeWidget *tree, const QStringList &names, const QString &current)
{
    tree->clear();
    QTreeWidgetItem *selected = nullptr;
    for (const QString &name : names) {
        auto *item = new QTreeWidgetItem(tree, {name});
        if (!selected || selected->text(0) != current) // stays on `current` once reached
            selected = item;
    }
    if (selected)
        tree->setCurrentItem(selected);
}

// Offers moving, insert, delete, post and cancel; inserts, posts and deletes then pass through the
// hooks that installAccountRules set on the data set.
DBNavigator *newNavigator(data::ClientDataSet *dataSet, QWidget *parent)
{
    auto *navigator = new DBNavigator(parent);
    navigator->setDataSet(dataSet);
    navigator->setVisibleButtons({DBNavigator::First, DBNavigator::Prior, DBNavigator::Next, DBNavigator::Last,
                                  DBNavigator::Insert, DBNavigator::Delete, DBNavigator::Post,
                                  DBNavigator::Cancel});
    return navigator;
}

} // namespace

// rights is built before the body runs, so the account hooks are already in place when the
// navigators and editors are bound to the data sets.
Tqxglw::Tqxglw(data::TDataModule1 &dm, QWidget *parent) : QDialog(parent), rights(dm), dm_(dm)
{
    setWindowTitle(QStringLiteral("组权限管理窗口"));

    auto *hint = new QLabel(
        QStringLiteral("提示：只能给相应的组名设置权限，然后用户属于相应的组就具有那个组的操作权限"), this);
    hint->setWordWrap(true);
    refreshButton = new QPushButton(QStringLiteral("刷新数据"), this);
    saveButton = new QPushButton(QStringLiteral("保存"), this);
    returnButton = new QPushButton(QStringLiteral("返回"), this);
    auto *top = new QHBoxLayout;
    top->addWidget(hint, 1);
    top->addWidget(refreshButton);
    top->addWidget(saveButton);
    top->addWidget(returnButton);

    groupTreeBox = new QGroupBox(QStringLiteral("组账户列表"), this);
    groupTree = newTree(QStringLiteral("刷新查询列表"), groupTreeBox);
    (new QVBoxLayout(groupTreeBox))->addWidget(groupTree);
    accountTreeBox = new QGroupBox(QStringLiteral("用户账号"), this);
    accountTree = newTree(QStringLiteral("刷新用户账户"), accountTreeBox);
    (new QVBoxLayout(accountTreeBox))->addWidget(accountTree);
    groupTreeBox->setFixedWidth(170);
    accountTreeBox->setFixedWidth(170);
    auto *left = new QVBoxLayout;
    left->addWidget(groupTreeBox);
    left->addWidget(accountTreeBox);

    groupName = new data::DBLineEdit(&dm.ygzm, QStringLiteral("组名"), this);
    administrator = new QCheckBox(AdministratorRight, this);
    groupNavigator = newNavigator(&dm.ygzm, this);
    groupPosition = new QLabel(this);
    auto *groupEditor = new QHBoxLayout;
    groupEditor->addWidget(new QLabel(QStringLiteral("组名"), this));
    groupEditor->addWidget(groupName, 1);
    groupEditor->addWidget(administrator);
    groupEditor->addWidget(groupNavigator);
    groupEditor->addWidget(groupPosition);

    tabs = new QTabWidget(this);
    tabs->addTab(rightsTab(), QStringLiteral("客户"));
    tabs->addTab(tablesTab(), QStringLiteral("表文件权限"));

    userName = new data::DBLineEdit(&dm.ygzh, QStringLiteral("用户名称"), this);
    password = new data::DBLineEdit(&dm.ygzh, QStringLiteral("密码"), this);
    userGroup = new data::DBComboBox(&dm.ygzh, QStringLiteral("所属组名"), this);
    accountNavigator = newNavigator(&dm.ygzh, this);
    auto *accountEditor = new QGridLayout;
    accountEditor->addWidget(new QLabel(QStringLiteral("用户名称"), this), 0, 0);
    accountEditor->addWidget(userName, 0, 1);
    accountEditor->addWidget(new QLabel(QStringLiteral("密码"), this), 0, 2);
    accountEditor->addWidget(password, 0, 3);
    accountEditor->addWidget(new QLabel(QStringLiteral("所属组名"), this), 1, 0);
    accountEditor->addWidget(userGroup, 1, 1);
    accountEditor->addWidget(accountNavigator, 1, 2, 1, 2);

    accountGrid = new QTableView(this);
    auto *model = new data::DataSetModel(&dm.ygzh, accountGrid);
    accountGrid->setModel(model);
    accountGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    accountGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    new browse::GridCursor(accountGrid, model);
    // Hides every model column not named in accountGridColumns and gives the shown ones 100
    // pixels. It runs now and again after each model reset, because a reset may change the
    // columns.
    auto layOutGrid = [this, model] {
        for (int c = 0; c < model->columnCount(); ++c) {
            const bool shown = accountGridColumns.contains(model->dataSet()->fields()[size_t(c)].name);
            accountGrid->setColumnHidden(c, !shown);
            if (shown)
                accountGrid->setColumnWidth(c, 100);
        }
    };
    connect(model, &QAbstractItemModel::modelReset, this, layOutGrid);

    auto *right = new QVBoxLayout;
    right->addLayout(groupEditor);
    right->addWidget(tabs);
    right->addLayout(accountEditor);
    right->addWidget(accountGrid, 1);
    auto *body = new QHBoxLayout;
    body->addLayout(left);
    body->addLayout(right, 1);
    auto *root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addLayout(body, 1);

    // Enter in an editor must not press a button.
    for (QPushButton *b : {refreshButton, saveButton, returnButton, saveTableRightsButton})
        b->setAutoDefault(false);
    setFixedSize(704, 616);
    core::centreOnScreen(this);

    connect(refreshButton, &QPushButton::clicked, &rights, &GroupRights::refreshData);
    connect(saveButton, &QPushButton::clicked, &rights, &GroupRights::save);
    connect(returnButton, &QPushButton::clicked, this, &QDialog::accept);
    // The context action of each tree only rebuilds its name list from the data set already open,
    // without querying the server again.
    connect(groupTree->actions().first(), &QAction::triggered, &rights, &GroupRights::rebuildGroupList);
    connect(accountTree->actions().first(), &QAction::triggered, &rights, &GroupRights::rebuildAccountList);
    // Clicking a group selects its row and reloads its tables and accounts, while clicking an
    // account only moves the current row in ygzh.
    connect(groupTree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { rights.clickGroup(item->text(0)); });
    connect(accountTree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { rights.clickAccount(item->text(0)); });
    // Every right box reacts to clicked, not toggled, so the setChecked calls in showGroup do not
    // write back into ygzm.
    connect(administrator, &QCheckBox::clicked, this,
            [this](bool on) { rights.setRight(AdministratorRight, on); });
    connect(&rights, &GroupRights::groupListChanged, this, &Tqxglw::fillGroupTree);
    connect(&rights, &GroupRights::accountListChanged, this, &Tqxglw::fillAccountTree);
    connect(&rights, &GroupRights::accessibleTablesChanged, this, &Tqxglw::fillAccessibleTables);
    // Any change to the rows or current row of ygzm redraws the boxes, the spin box and the
    // position, including the changes that setRight itself posts.
    connect(&dm.ygzm, &data::ClientDataSet::reset, this, &Tqxglw::showGroup);
    connect(&dm.ygzm, &data::ClientDataSet::currentChanged, this, &Tqxglw::showGroup);
    connect(&dm.ygzm, &data::ClientDataSet::rowChanged, this, &Tqxglw::showGroup);
    connect(&dm.ygzm, &data::ClientDataSet::rowRemoved, this, &Tqxglw::showGroup);
    connect(&dm.ygzm, &data::ClientDataSet::rowInserted, this, &Tqxglw::showGroup);

    // The full table list is loaded once here and never refreshed; only the accessible list
    // follows the selected group.
    rights.loadAllTables();
    allTables->addItems(rights.allTables());
    // Run once by hand, because the grid must be laid out before any model reset happens.
    layOutGrid();
    showGroup();
}

QWidget *Tqxglw::rightsTab()
{
    auto *tab = new QWidget(this);
    auto *grid = new QGridLayout(tab);
    const QStringList &columns = groupRightColumns();
    // Boxes go four to a row, so with 19 columns, index 18 lands in row 4, column 2.
    for (int i = 0; i < columns.size(); ++i) {
        auto *box = new QCheckBox(columns[i], tab);
        // The text of each box is the column name passed to setRight, so a box and its column
        // cannot drift apart.
        connect(box, &QCheckBox::clicked, this, [this, box](bool on) { rights.setRight(box->text(), on); });
        grid->addWidget(box, i / 4, i % 4);
        rightBoxes << box;
    }
    secrecy = new QSpinBox(tab);
    // The full int range lets any stored level be shown without clamping.
    secrecy->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    // Every value change, whether typed or stepped, is posted to the current group at once.
    connect(secrecy, &QSpinBox::valueChanged, this, [this](int level) { rights.setSecrecy(level); });
    // Rounds up to the first free row: (19 + 3) / 4 gives row 5, just below the last row of boxes.
    const int row = int(columns.size() + 3) / 4;
    grid->addWidget(new QLabel(QStringLiteral("查看密级"), tab), row, 0);
    grid->addWidget(secrecy, row, 1);
    return tab;
}

QWidget *Tqxglw::tablesTab()
{
    auto *tab = new QWidget(this);
    allTables = new QListWidget(tab);
    accessibleTables = new QListWidget(tab);
    saveTableRightsButton = new QPushButton(QStringLiteral("保存表权限"), tab);
    auto *grid = new QGridLayout(tab);
    grid->addWidget(new QLabel(QStringLiteral("所有表文件"), tab), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("可访问表文件"), tab), 0, 1);
    grid->addWidget(allTables, 1, 0);
    grid->addWidget(accessibleTables, 1, 1);
    auto *note = new QVBoxLayout;
    note->addWidget(new QLabel(QStringLiteral("提示："), tab));
    note->addWidget(new QLabel(QStringLiteral("双击鼠标左键可选择和删除"), tab));
    note->addStretch();
    note->addWidget(saveTableRightsButton);
    grid->addLayout(note, 1, 2);
    // Double-clicks only edit the list held by GroupRights; nothing is stored until the
    // save-table-rights button is pressed.
    connect(allTables, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { rights.addTable(item->text()); });
    connect(accessibleTables, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { rights.removeTable(item->text()); });
    connect(saveTableRightsButton, &QPushButton::clicked, &rights, &GroupRights::saveTableRights);
    return tab;
}

void Tqxglw::showGroup()
{
    administrator->setChecked(rights.groupRight(AdministratorRight));
    for (QCheckBox *box : rightBoxes)
        box->setChecked(rights.groupRight(box->text()));
    // Blocking the spin box keeps setValue from firing valueChanged, which would otherwise edit
    // and post the group merely by displaying it.
    const QSignalBlocker quiet(secrecy);
    secrecy->setValue(rights.secrecy());
    groupPosition->setText(rights.groupPosition());
}

void Tqxglw::fillGroupTree()
{
    const QStringList &names = rights.groupNames();
    // Keeps the tree on the selected group if it is listed, and otherwise on the last name.
    fillTree(groupTree, names, rights.selectedGroup());
    groupTreeBox->setTitle(QStringLiteral("组账号%1个").arg(names.size()));
    // The text shown in the combo box is saved and put back, since clear() would drop the group
    // name shown for the current account.
    const QString shown = userGroup->currentText();
    userGroup->clear();
    userGroup->addItems(names);
    userGroup->setEditText(shown);
}

void Tqxglw::fillAccountTree()
{
    const QStringList &names = rights.accountNames();
    // An empty current name means the last account node ends up selected.
    fillTree(accountTree, names, {});
    accountTreeBox->setTitle(QStringLiteral("用户账号%1个").arg(names.size()));
}

void Tqxglw::fillAccessibleTables()
{
    accessibleTables->clear();
    accessibleTables->addItems(rights.accessibleTables());
}

void Tqxglw::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show loads data, so later shows keep whatever the user has edited.
    if (!activated_) {
        activated_ = true;
        rights.refreshData();
    }
}

void Tqxglw::done(int result)
{
    // Both data sets are closed before QDialog::done for every way of ending: accept, reject or
    // closing the window.
    rights.close();
    QDialog::done(result);
}

void runGroupRights(data::TDataModule1 &dm, QWidget *parent)
{
    // Users without AdministratorRight get no window and no message.
    if (!dm.right(AdministratorRight))
        return;
    // The window lives on the stack, so when exec returns, its GroupRights member is destroyed and
    // clears the account hooks.
    Tqxglw window(dm, parent);
    window.exec();
}

} // namespace admin
