#pragma once
// The user's working copy ("#" + user): made by every search, paged like a table, edited in the
// grid, and saved back to the current table with three set-based statements.

#include "table_browser.h"

#include <QObject>
#include <functional>

namespace browse {

class WorkingCopy : public QObject {
    Q_OBJECT
public:
    WorkingCopy(data::TDataModule1 &dm, core::MainState &state, data::WorkingCopyLists &lists, TableBrowser &browser,
                QObject *parent = nullptr);

    // Bracketed, so that any login name makes a valid table name.
    QString name() const;
    // The columns of the current table, ID included, in table order (the search field list).
    QStringList tableFields;

    // Drops the working copy and empties the three change lists.
    void CreateTempTable();
    // Counts the copy, sets the boundary ID and the page controls (page 1, no reload). Throws on a
    // copy the server cannot count (a search it rejected).
    void count_temp_Data();
    void ShoWTempTable();
    // A search's start: offers saving back (false when it failed, and the search ends with
    // everything kept), gives up what was not saved, closes the grid's page (its columns stay until
    // the next page shows) and drops the old copy.
    bool beginSearch();
    // Runs the batch that makes the new copy, counts it and shows its first page. When the copy
    // cannot be counted, `onFailure` puts the grid right and the server's error is thrown.
    void fillSearch(const QString &batch, const std::function<void()> &onFailure);
    // Offers to save back a modified working copy; false when saving back failed, so that the
    // command asking ends and nothing is dropped.
    bool checkSave();
    // Before the grid leaves what it shows (another table, closing): offers to save the edits;
    // false when saving failed and the window should stay as it is. Edits not saved are dropped.
    bool mayLeave();
    // The table list's choice, once the edits shown are saved or given up.
    void chooseTable(const QString &table);
    // True when the copy holds edits that saving back would carry to the table.
    bool hasCopyEdits();
    // Forgets the changes of the previous copy.
    void Init_save();
    // Saves the directory dataset's change set; false after a failure (notice shown).
    bool Save_Data_Windows_1();
    // Saves back the working copy's changes to the current table; false when a step failed (its
    // notice shown, the flag and the lists kept for another try).
    bool BitBtn2Click();
    // Deletes the rows at the given bookmarks that the delete rule allows, asking once for them.
    void deleteRows(const QList<data::ClientDataSet::Bookmark> &bookmarks);
    // The menu's "删除当前记录数据".
    void del_Current_RecordClick();

Q_SIGNALS:
    void savingBackEnabled(bool enabled);

private:
    bool execute(const QString &sql);
    // Makes the copy again with the search that made it, after its connection ended.
    bool remakeCopy();
    qint64 scalar(const QString &sql);

    data::TDataModule1 &dm_;
    core::MainState &state_;
    data::WorkingCopyLists &lists_;
    TableBrowser &browser_;
    QString searchBatch_;
    // The connection ended while saving back, and the copy with it.
    bool copyLost_ = false;
};

} // namespace browse
