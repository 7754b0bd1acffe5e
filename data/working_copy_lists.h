#pragma once
#include <QStringList>

#include <algorithm>

namespace data {

// What changed in the user's working copy since it was made, by row ID (decimal text, in the order
// added, duplicates allowed), so that saving back can repeat it on the table.
struct WorkingCopyLists {
    QStringList changedIds;
    QStringList pendingDeletions; // deleted in the grid, not yet applied to the copy
    QStringList deletedIds;       // applied to the copy, not yet to the table
    // The first entries of changedIds whose edits reached the copy; the rest are still only in the
    // directory dataset's change log.
    qsizetype appliedChanges = 0;

    void clear()
    {
        changedIds.clear();
        pendingDeletions.clear();
        deletedIds.clear();
        appliedChanges = 0;
    }
    // The change log reached the copy.
    void commitPending()
    {
        deletedIds << pendingDeletions;
        pendingDeletions.clear();
        appliedChanges = changedIds.size();
    }
    // The change log was dropped: what it listed never happened.
    void dropPending()
    {
        pendingDeletions.clear();
        changedIds.resize(std::min(appliedChanges, changedIds.size()));
    }
};

} // namespace data
