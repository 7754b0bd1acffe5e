/*
 * Keeps one provider query's rows in memory and fetches further packets only when the cursor,
 * last() or append() reaches past what is held. Editing runs through the Inactive, Browse, Edit
 * and Insert states: setValue starts an edit, post() records it in the row's status, and every
 * cursor move posts first. Each row carries a bookmark issued in reading order. applyUpdates uses
 * bookmarks to match server results back to rows, and cancelUpdates uses them to restore row
 * order. Views follow through signals, which a disable count holds back until enableControls emits
 * a single reset.
 */
#include "client_dataset.h"

namespace data {

namespace {

// Two nulls count as equal and a null never equals a non-null, whatever QVariant's own comparison
// would say; applyUpdates uses this to decide which fields changed.
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b;
}

} // namespace

ClientDataSet::ClientDataSet(QString name, QString provider, int packetSize, QObject *parent)
    : QObject(parent), name_(std::move(name)), provider_(std::move(provider)), packetSize_(packetSize)
{
    setObjectName(name_);
}

ClientDataSet::~ClientDataSet()
{
    // A destructor must not throw, so a failure to close the server cursor is swallowed.
    try {
        closeCursor();
    } catch (...) {
    }
}

void ClientDataSet::setCommandText(const QString &sql)
{
    // Changing the SQL closes an open dataset, dropping its rows and any unapplied changes, so the
    // next open() runs the new text.
    if (isActive())
        close();
    commandText_ = sql;
}

void ClientDataSet::requireActive() const
{
    if (!isActive())
        throw ServerError(QStringLiteral("dataset"), QStringLiteral("数据集 %1 未打开").arg(name_));
}

void ClientDataSet::closeCursor()
{
    // The server is told only when there is a cursor and a live connection; the id is cleared
    // either way, so the dataset then counts as fully fetched.
    if (cursorId_ != 0 && connection_ && connection_->isOpen())
        connection_->closeCursor(cursorId_);
    cursorId_ = 0;
}

void ClientDataSet::setState(State state)
{
    // A repeated state emits nothing, so listeners see only real transitions.
    if (state_ == state)
        return;
    state_ = state;
    Q_EMIT stateChanged(state);
}

void ClientDataSet::open()
{
    if (!connection_ || !connection_->isOpen())
        throw ServerError(QStringLiteral("network"), QStringLiteral("未连接服务器"));
    close();
    wire::Packet packet = connection_->openQuery(provider_, commandText_, packetSize_);
    columns_ = std::move(packet.columns);
    // adopt runs while the state is still Inactive, so it emits no rowsAppended; views learn of
    // the first packet from the reset below. nextBookmark_ is never reset, so a bookmark taken
    // before a reopen matches no new row.
    adopt(std::move(packet));
    current_ = 0;
    // An empty result sets both bof and eof; otherwise the cursor sits on row 1 with both clear.
    bof_ = eof_ = rows_.empty();
    setState(State::Browse);
    if (!disabled_)
        Q_EMIT reset();
    if (afterOpen)
        afterOpen(*this);
    if (afterScroll)
        afterScroll(*this);
}

void ClientDataSet::close()
{
    if (!isActive())
        return;
    try {
        closeCursor();
    } catch (const ServerError &) {
        // The server forgets the cursor with the connection anyway.
    }
    // closeCursor may have thrown before clearing the id, so it is cleared here as well.
    cursorId_ = 0;
    rows_.clear();
    deleted_.clear();
    columns_.clear();
    editBackup_.reset();
    current_ = 0;
    bof_ = eof_ = true;
    setState(State::Inactive);
    if (!disabled_)
        Q_EMIT reset();
}

qint64 ClientDataSet::execute()
{
    if (!connection_ || !connection_->isOpen())
        throw ServerError(QStringLiteral("network"), QStringLiteral("未连接服务器"));
    return connection_->execute(provider_, commandText_);
}

void ClientDataSet::adopt(wire::Packet &&packet)
{
    // first is where the new rows begin: with 500 rows held and a packet of 500, rowsAppended
    // reports 500 to 999.
    const int first = int(rows_.size());
    rows_.reserve(rows_.size() + packet.rows.size());
    for (wire::Row &values : packet.rows) {
        RowData row;
        row.values = std::move(values);
        row.bookmark = nextBookmark_++;
        rows_.push_back(std::move(row));
    }
    // A packet marked eof leaves no cursor to fetch from, and an id of 0 is what allFetched and
    // fetchPacket test.
    cursorId_ = packet.eof ? 0 : packet.cursor;
    if (int(rows_.size()) > first && !disabled_ && state_ != State::Inactive)
        Q_EMIT rowsAppended(first, int(rows_.size()) - 1);
}

bool ClientDataSet::fetchPacket()
{
    if (cursorId_ == 0)
        return false;
    adopt(connection_->fetch(cursorId_, packetSize_));
    return true;
}

void ClientDataSet::fetchAll()
{
    if (cursorId_ == 0)
        return;
    // fetchRest passes each remaining packet to the callback as it arrives, so views get one
    // rowsAppended per packet.
    connection_->fetchRest(cursorId_, packetSize_, [this](wire::Packet &&packet) { adopt(std::move(packet)); });
}

bool ClientDataSet::ensureRow(int index)
{
    // Example: with 500 rows held and packets of 500, index 700 costs one fetch; if the cursor
    // runs out first, false means the row does not exist.
    while (index >= int(rows_.size()))
        if (!fetchPacket())
            return false;
    return true;
}

QStringList ClientDataSet::fieldNames() const
{
    QStringList names;
    for (const wire::Column &c : columns_)
        names << c.name;
    return names;
}

int ClientDataSet::fieldIndex(const QString &name) const
{
    // A linear scan that ignores letter case; with duplicate names the first column wins.
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

int ClientDataSet::columnOf(const QString &field) const
{
    const int column = fieldIndex(field);
    if (column < 0)
        throw ServerError(QStringLiteral("dataset"), QStringLiteral("字段 %1 不存在").arg(field));
    return column;
}

QVariant ClientDataSet::value(const QString &field) const { return value(columnOf(field)); }

QVariant ClientDataSet::value(int column) const
{
    // An empty dataset or an out-of-range column gives an invalid QVariant instead of throwing; an
    // unknown field name still throws in columnOf.
    if (rows_.empty() || column < 0 || column >= int(columns_.size()))
        return {};
    return rows_[size_t(current_)].values[size_t(column)];
}

void ClientDataSet::setValue(const QString &field, const QVariant &value) { setValue(columnOf(field), value); }

void ClientDataSet::setValue(int column, const QVariant &value)
{
    requireActive();
    // Writing in Browse starts an edit first, which becomes an append on an empty dataset, so the
    // backup is taken before the value changes and a row always exists.
    if (state_ == State::Browse)
        edit();
    rows_[size_t(current_)].values[size_t(column)] = value;
    if (!disabled_)
        Q_EMIT rowChanged(current_);
}

void ClientDataSet::scrolled(int oldIndex, bool notify)
{
    // Views hear of a move only when the index changed, but afterScroll fires on every call with
    // notify set, even when the cursor stayed put.
    if (!disabled_ && current_ != oldIndex)
        Q_EMIT currentChanged(current_);
    if (notify && afterScroll)
        afterScroll(*this);
}

void ClientDataSet::requireBrowse()
{
    requireActive();
    // A pending edit or insert is posted before the cursor moves; a beforePost handler that throws
    // Abort stops the move as well.
    if (state_ != State::Browse)
        post();
}

void ClientDataSet::first()
{
    requireBrowse();
    const int old = current_;
    current_ = 0;
    bof_ = eof_ = rows_.empty();
    scrolled(old);
}

void ClientDataSet::last()
{
    requireBrowse();
    // The last row is known only once every packet has arrived, so the rest are fetched first.
    fetchAll();
    const int old = current_;
    current_ = rows_.empty() ? 0 : int(rows_.size()) - 1;
    bof_ = eof_ = rows_.empty();
    scrolled(old);
}

void ClientDataSet::next() { moveBy(1); }

void ClientDataSet::prior() { moveBy(-1); }

int ClientDataSet::moveBy(int distance)
{
    requireBrowse();
    if (distance == 0)
        return 0;
    const int old = current_;
    // Example: on row 3 of 10 with every packet fetched, moveBy(-5) stops at row 1 with bof set
    // and returns -2, while moveBy(20) stops at row 10 with eof set and returns 7.
    int target = current_ + distance;
    if (rows_.empty()) {
        bof_ = eof_ = true;
        target = 0;
    } else if (target < 0) {
        target = 0;
        bof_ = true;
        eof_ = false;
    } else if (!ensureRow(target)) {
        target = int(rows_.size()) - 1;
        eof_ = true;
        bof_ = false;
    } else {
        bof_ = eof_ = false;
    }
    current_ = target;
    scrolled(old);
    return current_ - old;
}

void ClientDataSet::setRecNo(int recNo)
{
    requireBrowse();
    if (rows_.empty() || recNo < 1)
        return;
    // A number past the end lands on the last row once every packet is fetched; a number below 1,
    // or an empty dataset, leaves the cursor where it is.
    if (!ensureRow(recNo - 1))
        recNo = int(rows_.size());
    const int old = current_;
    current_ = recNo - 1;
    bof_ = eof_ = false;
    // Unlike the other moves, this one fires afterScroll only when the row actually changed.
    if (current_ != old)
        scrolled(old);
}

ClientDataSet::Bookmark ClientDataSet::bookmark() const
{
    // Bookmarks are numbered from 1, so 0 stands for no row.
    return rows_.empty() ? 0 : rows_[size_t(current_)].bookmark;
}

int ClientDataSet::indexOfBookmark(Bookmark bookmark) const
{
    // Only rows still held are searched, so the bookmark of a deleted row gives -1.
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].bookmark == bookmark)
            return int(i);
    return -1;
}

bool ClientDataSet::gotoBookmark(Bookmark bookmark)
{
    requireBrowse();
    const int index = indexOfBookmark(bookmark);
    if (index < 0)
        return false;
    const int old = current_;
    current_ = index;
    bof_ = eof_ = false;
    scrolled(old);
    return true;
}

void ClientDataSet::edit()
{
    requireActive();
    if (state_ == State::Edit || state_ == State::Insert)
        return;
    // An edit on an empty dataset becomes an append, so setValue always has a row to write.
    if (rows_.empty()) {
        append();
        return;
    }
    // The whole row is copied, status and original included, so cancel() can put it back exactly.
    editBackup_ = rows_[size_t(current_)];
    setState(State::Edit);
}

void ClientDataSet::startRow(bool atEnd)
{
    requireBrowse();
    // A beforeInsert handler that throws Abort stops here, before any row is added.
    if (beforeInsert)
        beforeInsert(*this);
    if (atEnd)
        fetchAll();
    RowData row;
    row.values.resize(columns_.size());
    row.bookmark = nextBookmark_++;
    row.status = RowData::Status::Inserted;
    const int old = current_;
    // insert() places the row at the current index and append() after the last row; an empty
    // dataset always appends. Example: on row 3 (index 2), insert() puts the new row at index 2
    // and the old row 3 becomes row 4.
    const int index = atEnd || rows_.empty() ? int(rows_.size()) : current_;
    rows_.insert(rows_.begin() + index, std::move(row));
    current_ = index;
    bof_ = eof_ = false;
    setState(State::Insert);
    if (!disabled_)
        Q_EMIT rowInserted(index);
    // notify is false so that afterScroll fires only once, after afterInsert has filled in its
    // defaults.
    scrolled(old, false);
    if (afterInsert)
        afterInsert(*this);
    if (afterScroll)
        afterScroll(*this);
}

void ClientDataSet::insert() { startRow(false); }

void ClientDataSet::append() { startRow(true); }

void ClientDataSet::post()
{
    requireActive();
    if (state_ == State::Browse)
        return;
    if (beforePost)
        beforePost(*this);
    if (state_ == State::Browse) // the handler cancelled the edit
        return;
    RowData &row = rows_[size_t(current_)];
    // Only the first posted edit of a read row saves its original values. A row already Modified
    // keeps its oldest values and an Inserted row stays Inserted, so applyUpdates compares against
    // what was read.
    if (state_ == State::Edit && row.status == RowData::Status::Unchanged && editBackup_) {
        row.original = editBackup_->values;
        row.status = RowData::Status::Modified;
    }
    editBackup_.reset();
    setState(State::Browse);
    if (!disabled_)
        Q_EMIT rowChanged(current_);
    if (afterPost)
        afterPost(*this);
}

void ClientDataSet::cancel()
{
    if (state_ == State::Edit) {
        if (editBackup_)
            rows_[size_t(current_)] = std::move(*editBackup_);
        editBackup_.reset();
        setState(State::Browse);
        if (!disabled_)
            Q_EMIT rowChanged(current_);
    } else if (state_ == State::Insert) {
        const int index = current_;
        rows_.erase(rows_.begin() + index);
        // Example: cancelling an insert at index 4 of 5 rows leaves 4 rows with the cursor at
        // index 3; with no rows left the cursor is 0.
        current_ = std::clamp(index, 0, std::max(0, int(rows_.size()) - 1));
        setState(State::Browse);
        if (!disabled_) {
            Q_EMIT rowRemoved(index);
            Q_EMIT currentChanged(current_);
        }
    }
}

void ClientDataSet::remove()
{
    requireActive();
    if (state_ == State::Insert) {
        // A row still being inserted is simply discarded, without delete events.
        cancel();
        return;
    }
    if (state_ == State::Edit)
        cancel();
    if (rows_.empty())
        return;
    if (beforeDelete)
        beforeDelete(*this);
    const int index = current_;
    RowData row = std::move(rows_[size_t(index)]);
    rows_.erase(rows_.begin() + index);
    // A row inserted since the last apply vanishes without a trace; a read row moves to the
    // deleted log carrying its values as read.
    if (row.status != RowData::Status::Inserted) {
        if (row.original)
            row.values = std::move(*row.original);
        row.original.reset();
        deleted_.push_back(std::move(row));
    }
    // Fetching the row that slides into the removed place keeps the cursor on a real row when the
    // removed row was the last one held but the server has more.
    ensureRow(index);
    current_ = std::clamp(index, 0, std::max(0, int(rows_.size()) - 1));
    eof_ = rows_.empty();
    bof_ = rows_.empty();
    if (!disabled_) {
        Q_EMIT rowRemoved(index);
        Q_EMIT currentChanged(current_);
    }
    if (afterDelete)
        afterDelete(*this);
    if (afterScroll)
        afterScroll(*this);
}

int ClientDataSet::changeCount() const
{
    // Counts the deleted rows, each inserted or modified row, and one more for an edit or insert
    // not yet posted.
    int count = int(deleted_.size());
    for (const RowData &row : rows_)
        if (row.status != RowData::Status::Unchanged)
            ++count;
    if (state_ != State::Browse && state_ != State::Inactive)
        ++count;
    return count;
}

int ClientDataSet::applyUpdates()
{
    requireActive();
    // Posting first turns a pending edit into a logged change; an Abort from beforePost
    // propagates, and then nothing is sent.
    post();
    applyErrors_.clear();
    auto valuesOf = [this](const wire::Row &values) {
        QVariantMap map;
        for (size_t i = 0; i < columns_.size(); ++i)
            map.insert(columns_[i].name, values[i]);
        return map;
    };
    // What each change refers to: a deleted row's index, or a live row's bookmark.
    struct Ref {
        bool deleted;
        size_t deletedIndex;
        Bookmark bookmark;
    };
    std::vector<wire::Change> changes;
    std::vector<Ref> refs;
    // Deletes go first, then updates and inserts in row order; refs stays one-for-one with changes
    // so that each result can be matched back.
    for (size_t i = 0; i < deleted_.size(); ++i) {
        changes.push_back({wire::Change::Kind::Delete, valuesOf(deleted_[i].values), {}});
        refs.push_back({true, i, 0});
    }
    for (RowData &row : rows_) {
        if (row.status == RowData::Status::Modified) {
            QVariantMap changed;
            for (size_t i = 0; i < columns_.size(); ++i)
                if (!sameValue(row.values[i], (*row.original)[i]))
                    changed.insert(columns_[i].name, row.values[i]);
            if (changed.isEmpty()) {
                row.status = RowData::Status::Unchanged;
                row.original.reset();
                continue;
            }
            changes.push_back({wire::Change::Kind::Update, valuesOf(*row.original), changed});
            refs.push_back({false, 0, row.bookmark});
        } else if (row.status == RowData::Status::Inserted) {
            QVariantMap set;
            // Null fields are left out of an insert.
            for (size_t i = 0; i < columns_.size(); ++i)
                if (!row.values[i].isNull())
                    set.insert(columns_[i].name, row.values[i]);
            changes.push_back({wire::Change::Kind::Insert, {}, set});
            refs.push_back({false, 0, row.bookmark});
        }
    }
    if (changes.empty())
        return 0;

    const std::vector<wire::ChangeResult> results =
        connection_ ? connection_->apply(provider_, commandText_, changes)
                    : throw ServerError(QStringLiteral("network"), QStringLiteral("未连接服务器"));
    const int idColumn = fieldIndex(QStringLiteral("ID"));
    std::vector<bool> deletedDone(deleted_.size(), false);
    // Results are matched by position; a change with no result at its position stays in the log.
    for (size_t i = 0; i < results.size() && i < refs.size(); ++i) {
        if (!results[i].ok) {
            applyErrors_ << results[i].error;
            continue;
        }
        if (refs[i].deleted) {
            deletedDone[refs[i].deletedIndex] = true;
            continue;
        }
        // A row that is no longer held is skipped.
        const int index = indexOfBookmark(refs[i].bookmark);
        if (index < 0)
            continue;
        RowData &row = rows_[size_t(index)];
        // A new row takes the id the server assigned, when the dataset has an ID column.
        if (row.status == RowData::Status::Inserted && idColumn >= 0 && results[i].newId.isValid())
            row.values[size_t(idColumn)] = results[i].newId;
        row.status = RowData::Status::Unchanged;
        row.original.reset();
        if (!disabled_)
            Q_EMIT rowChanged(index);
    }
    std::vector<RowData> kept;
    // Only deletes the server confirmed leave the log; rejected ones stay for the next apply or
    // for cancelUpdates.
    for (size_t i = 0; i < deleted_.size(); ++i)
        if (!deletedDone[i])
            kept.push_back(std::move(deleted_[i]));
    deleted_ = std::move(kept);
    return int(applyErrors_.size());
}

void ClientDataSet::cancelUpdates()
{
    if (!isActive())
        return;
    // cancel() first undoes a pending edit or discards a pending insert.
    cancel();
    std::vector<RowData> restored;
    for (RowData &row : rows_) {
        if (row.status == RowData::Status::Inserted)
            continue;
        if (row.original)
            row.values = std::move(*row.original);
        row.original.reset();
        row.status = RowData::Status::Unchanged;
        restored.push_back(std::move(row));
    }
    // Deleted rows return to their places, which their bookmarks (given in reading order) tell.
    for (RowData &row : deleted_)
        restored.push_back(std::move(row));
    // Example: held rows with bookmarks 1, 2 and 4 plus deleted row 3 come back in the order 1, 2,
    // 3, 4.
    std::stable_sort(restored.begin(), restored.end(),
                     [](const RowData &a, const RowData &b) { return a.bookmark < b.bookmark; });
    deleted_.clear();
    rows_ = std::move(restored);
    current_ = std::clamp(current_, 0, std::max(0, int(rows_.size()) - 1));
    if (!disabled_)
        Q_EMIT reset();
}

void ClientDataSet::Held::settleUpdates()
{
    for (RowData &row : rows)
        if (row.status == RowData::Status::Modified) {
            row.status = RowData::Status::Unchanged;
            row.original.reset();
        }
}

void ClientDataSet::Held::settleInserts()
{
    // Inserted rows leave the held set, and the cursor is clamped in case it pointed past the rows
    // that remain.
    std::erase_if(rows, [](const RowData &row) { return row.status == RowData::Status::Inserted; });
    current = std::clamp(current, 0, std::max(0, int(rows.size()) - 1));
}

ClientDataSet::Held ClientDataSet::hold() const
{
    Held held;
    // A copy, so the dataset itself is left untouched while the log is applied elsewhere.
    held.rows = rows_;
    held.deleted = deleted_;
    held.columns = columns_;
    held.commandText = commandText_;
    held.current = current_;
    return held;
}

void ClientDataSet::putBack(Held held)
{
    try {
        // Dropping the server cursor makes allFetched() true, so the held rows are all the dataset
        // shows until the next open.
        closeCursor();
    } catch (const ServerError &) {
    }
    rows_ = std::move(held.rows);
    deleted_ = std::move(held.deleted);
    columns_ = std::move(held.columns);
    commandText_ = std::move(held.commandText);
    current_ = held.current;
    editBackup_.reset();
    bof_ = eof_ = rows_.empty();
    setState(State::Browse);
    if (!disabled_)
        Q_EMIT reset();
}

void ClientDataSet::refresh()
{
    requireActive();
    // A reopen would throw away unapplied changes, so refresh refuses while any exist.
    if (changeCount() > 0)
        throw ServerError(QStringLiteral("dataset"), QStringLiteral("请先保存修改的数据再刷新"));
    const int recNo = this->recNo();
    // One reset with the same columns, so that views keep their column arrangement.
    disableControls();
    try {
        open();
        // open() already puts the cursor on row 1, so only later rows need setRecNo; a number past
        // the new end lands on the last row.
        if (recNo > 1)
            setRecNo(recNo);
    } catch (...) {
        enableControls();
        throw;
    }
    enableControls();
}

void ClientDataSet::enableControls()
{
    // Disables nest: each disableControls needs its own enableControls, only the last one emits
    // reset, and a call at 0 does nothing.
    if (disabled_ > 0 && --disabled_ == 0)
        Q_EMIT reset();
}

} // namespace data
