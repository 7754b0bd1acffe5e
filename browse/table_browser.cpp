/*
 * Drives the directory dataset khzl through tables and pages. It reads the table list from the
 * server, opens the current table or the working copy one page at a time through pageStatement,
 * counts rows for the page count, and reports to the window through signals. The hooks set in the
 * constructor tie the dataset back in: scrolling past either end of the loaded page turns to the
 * neighbouring page. Every reload goes through loadPage, which first posts the open edit and then
 * saves or drops pending changes.
 */
#include "table_browser.h"

#include "data/sql_text.h"
#include "page_statement.h"

namespace browse {

TableBrowser::TableBrowser(data::TDataModule1 &dm, core::MainState &state, data::WorkingCopyLists &lists,
                           QObject *parent)
    : QObject(parent), dm_(dm), state_(state), lists_(lists)
{
    // Both hooks capture this, so the dataset calls back into this browser after every open and
    // scroll.
    dm_.khzl.afterOpen = [this](data::ClientDataSet &) { showPosition(); };
    dm_.khzl.afterScroll = [this](data::ClientDataSet &d) { turnPage(d); };
}

QString TableBrowser::source() const
{
    return state_.workingCopyMode ? data::workingCopyName(state_.loginUser) : dm_.currentTable;
}

void TableBrowser::get_Data_Tables()
{
    readTables();
    dm_.currentTable = tables_.value(0);
    Q_EMIT tablesChanged(tables_, dm_.currentTable);
}

void TableBrowser::refreshTables()
{
    const QString current = dm_.currentTable;
    readTables();
    // If the current table is still listed, it stays current and is not reopened.
    if (!current.isEmpty() && tables_.contains(current)) {
        Q_EMIT tablesChanged(tables_, current);
        return;
    }
    dm_.currentTable = tables_.value(0);
    Q_EMIT tablesChanged(tables_, dm_.currentTable);
    // Otherwise the first table is opened through lbTablesClick, which also clears the change
    // lists. An empty list leaves nothing opened.
    if (!tables_.isEmpty())
        lbTablesClick(tables_.first());
}

QStringList TableBrowser::conditionLines() const
{
    // mid(1) skips the select line. A line containing "order by" in any case is dropped.
    QStringList lines = currentQueryText.mid(1);
    lines.removeIf([](const QString &line) { return line.contains(QStringLiteral("order by"), Qt::CaseInsensitive); });
    return lines;
}

void TableBrowser::readTables()
{
    tables_.clear();
    try {
        const QCborValue result = dm_.callServer(QStringLiteral("GetAllTables"));
        for (const QCborValue &v : result.toArray())
            tables_ << v.toString();
    } catch (const wire::ServerError &) {
        // On failure tables_ stays empty, so the current table becomes empty in the callers.
        dm_.ShowMessage_jd(QStringLiteral("无表数据文件可操作！"));
    }
}

void TableBrowser::lbTablesClick(const QString &table)
{
    // Switching tables discards the change lists and the unsaved flag before the new table opens.
    lists_.clear();
    state_.unsavedChanges = false;
    Q_EMIT workingCopyEnded();
    dm_.currentTable = table;
    Open_Khzl_Data();
}

void TableBrowser::Open_Khzl_Data()
{
    const QString table = dm_.currentTable;
    if (table.isEmpty())
        return;
    Q_EMIT statusText(QStringLiteral("正在打开表文件... ") + table + QStringLiteral(" ... 请稍候..."));
    try {
        // With workingCopyMode cleared, source() names the table, so loadPage reads from the
        // table, not from the copy.
        currentQueryText = {QStringLiteral("select * from ") + table};
        lists_.deletedIds.clear();
        state_.workingCopyMode = false;
        Q_EMIT tableShown();
        page_ = 1;
        loadPage();
        Q_EMIT statusText(QStringLiteral("打开表文件... ") + table + QStringLiteral(" 完成!"));
    } catch (const wire::ServerError &) {
        dm_.ShowMessage_jd(QStringLiteral("数据打开失败!"));
        Q_EMIT statusText(QStringLiteral("打开表文件... ") + table + QStringLiteral(" 失败!"));
    }
    // Emitted even after a failure, with no fields when khzl did not open; the count still runs
    // after it.
    Q_EMIT tableOpened(table, dm_.khzl.isActive() ? dm_.khzl.fieldNames() : QStringList());
    count_Khzl1_Data();
}

void TableBrowser::reopenTable()
{
    currentQueryText = {QStringLiteral("select * from ") + dm_.currentTable};
    state_.workingCopyMode = false;
    Q_EMIT workingCopyEnded();
    Q_EMIT tableShown();
    page_ = 1;
    try {
        loadPage();
    } catch (const wire::ServerError &) {
        dm_.khzl.close();
    }
    count_Khzl1_Data();
}

void TableBrowser::count_Khzl1_Data()
{
    qint64 total = 0;
    try {
        dm_.s1.close();
        dm_.s1.setCommandText(countStatement(dm_.currentTable));
        dm_.s1.open();
        // The count statement's result is read as count1. A failure leaves the total at 0, which
        // also gives the page count for 0 rows.
        total = dm_.s1.value(QStringLiteral("count1")).toLongLong();
    } catch (const wire::ServerError &) {
        // An uncountable table shows no pages.
    }
    setTotal(total);
}

void TableBrowser::setTotal(qint64 total)
{
    dm_.totalRows = total;
    pageCount_ = browse::pageCount(total, dm_.pageSize);
    // Resets to page 1 without loading it; callers load the page themselves.
    page_ = 1;
    Q_EMIT pagesChanged(page_, pageCount_);
    showPosition();
}

void TableBrowser::ShoWTableData() { loadPage(); }

namespace {

// Detaches the after-scroll event for its lifetime, so that the moves made meanwhile turn no pages.
class ScrollEventDetached {
public:
    // exchange takes the handler out and leaves null in its place. The destructor puts it back,
    // also when an exception unwinds.
    explicit ScrollEventDetached(data::ClientDataSet &d) : d_(d), handler_(std::exchange(d.afterScroll, nullptr)) {}
    ~ScrollEventDetached() { d_.afterScroll = handler_; }
    ScrollEventDetached(const ScrollEventDetached &) = delete;
    ScrollEventDetached &operator=(const ScrollEventDetached &) = delete;

private:
    data::ClientDataSet &d_;
    data::ClientDataSet::Event handler_;
};

} // namespace

void TableBrowser::dropChanges()
{
    dm_.khzl.cancelUpdates();
    lists_.dropPending();
}

void TableBrowser::loadPage()
{
    data::ClientDataSet &khzl = dm_.khzl;
    const QString statement = pageStatement(source(), page_, dm_.pageSize);
    // Before the reload, the open edit is posted. Logged changes are then either saved, with
    // commitPending only when applyUpdates reports no errors, or dropped with the lists' pending
    // entries.
    if (khzl.isActive()) {
        try {
            khzl.post();
        } catch (const data::Abort &) {
            // The event refused the edit and cancelled it.
        }
        if (khzl.changeCount() > 0) {
            if (dm_.confirm(QStringLiteral("名录数据已经修改，是否保存再继续?"))) {
                try {
                    if (khzl.applyUpdates() > 0)
                        dm_.ShowMessage_jd(QStringLiteral("保存数据失败！"));
                    else
                        lists_.commitPending();
                } catch (const wire::ServerError &) {
                    dm_.ShowMessage_jd(QStringLiteral("保存数据失败！"));
                }
            } else {
                dropChanges();
            }
        }
    }
    // The scroll hook is off while close and open move the cursor, so loading a page cannot call
    // turnPage and load another.
    const ScrollEventDetached detached(khzl);
    khzl.disableControls();
    try {
        khzl.close();
        khzl.setCommandText(statement);
        khzl.open();
    } catch (...) {
        khzl.enableControls();
        throw;
    }
    khzl.enableControls();
}

void TableBrowser::setPage(int page)
{
    // Pages below 1 become 1. Pages above the page count are not clamped here.
    if (page < 1)
        page = 1;
    page_ = page;
    Q_EMIT pagesChanged(page_, pageCount_);
    try {
        loadPage();
    } catch (const wire::ServerError &) {
        dm_.ShowMessage_jd(QStringLiteral("数据打开失败!"));
    }
}

void TableBrowser::firstPage()
{
    // Reloads only when not already on page 1, then moves to the first record. lastPage does the
    // same with the last page and record.
    if (page_ != 1)
        setPage(1);
    if (dm_.khzl.isActive())
        dm_.khzl.first();
}

void TableBrowser::priorPage()
{
    if (page_ > 1)
        setPage(page_ - 1);
    showPosition();
}

void TableBrowser::nextPage()
{
    if (page_ < pageCount_)
        setPage(page_ + 1);
    showPosition();
}

void TableBrowser::lastPage()
{
    if (pageCount_ < 1)
        return;
    if (page_ != pageCount_)
        setPage(pageCount_);
    if (dm_.khzl.isActive())
        dm_.khzl.last();
}

void TableBrowser::refreshData()
{
    // Reloads the page without asking about unsaved changes, with page turning off so the
    // refresh's moves turn no page. zh is opened if it is closed.
    const ScrollEventDetached detached(dm_.khzl);
    try {
        dropChanges();
        if (dm_.khzl.isActive())
            dm_.khzl.refresh();
        if (!dm_.zh.isActive())
            dm_.zh.open();
    } catch (const wire::ServerError &) {
        dm_.ShowMessage_jd(QStringLiteral("数据打开失败!"));
    }
}

void TableBrowser::turnPage(data::ClientDataSet &d)
{
    // Scrolling before record 1 on a later page loads the previous page and moves to its end. From
    // record 1, moveBy(pageSize − 1) reaches record 50 for a page size of 50. The hook is detached
    // so these moves do not recurse.
    if (d.bof() && page_ > 1 && d.recNo() == 1) {
        const ScrollEventDetached detached(d);
        setPage(page_ - 1);
        if (d.isActive())
            d.moveBy(dm_.pageSize - 1);
    } else if (d.eof() && page_ < pageCount_) {
        const ScrollEventDetached detached(d);
        setPage(page_ + 1);
    }
    showPosition();
}

QString TableBrowser::gridPosition() const
{
    // For example, page 3, page size 50 and record 7 show "107/" followed by the total.
    return QStringLiteral("%1/%2")
        .arg(qint64(page_ - 1) * dm_.pageSize + dm_.khzl.recNo())
        .arg(dm_.totalRows);
}

void TableBrowser::showPosition() { Q_EMIT positionText(gridPosition()); }

} // namespace browse
