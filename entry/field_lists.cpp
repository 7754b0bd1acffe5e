/*
 * Holds the fixed field-name sets and derives, from the settings folder, the list-file paths and
 * the fields that get a box.
 */
#include "field_lists.h"

#include "core/list_file.h"

#include <QFile>

namespace entry {

const QStringList &systemFields()
{
    static const QStringList fields{"录入日期", "录入",      "ID",        "修改日期",  "修改",   "密级",  "数据分类1",
                                    "数据分类2", "数据分类3", "数据分类4", "录入组", "权限组", "备注"};
    return fields;
}

// Built once, on the first call, from systemFields with only 备注 removed.
const QStringList &duplicateWindowHiddenFields()
{
    static const QStringList fields = [] {
        QStringList f = systemFields();
        f.removeAll(QStringLiteral("备注"));
        return f;
    }();
    return fields;
}

bool isReadOnlyName(const QString &field)
{
    static const QStringList names{"数据录入", "最后修改", "修改日期", "登记日期", "数据密级"};
    return names.contains(field);
}

// The sender form has a list file and a selection file but no templates, so the last two members
// stay empty.
FieldListFiles senderListFiles(const core::ProgramFolder &folder)
{
    const QString set = folder.settings();
    return {set + QStringLiteral("fxrFieldList.dat"), set + QStringLiteral("fxrFieldList_select.dat"), {}, {}};
}

// Pruning keeps the file's order: file [B, X, A] with table [A, B, C] keeps [B, A]. An empty
// result is written back too, so the call falls back to the table order [A, B, C] this time and on
// later calls. Hidden names are dropped before the MaxBoxes cut, so they never use a place.
QStringList boxFields(const QStringList &tableFields, const QString &listFile, const QString &templateFile,
                      const QStringList &hidden)
{
    copyTemplateWhenMissing(listFile, templateFile);
    QStringList fields = tableFields;
    if (QFile::exists(listFile)) {
        QStringList kept;
        for (const QString &name : core::readListFile(listFile))
            if (tableFields.contains(name))
                kept << name;
        core::writeListFile(listFile, kept);
        if (!kept.isEmpty())
            fields = kept;
    }
    QStringList shown;
    for (const QString &name : std::as_const(fields))
        if (!hidden.contains(name))
            shown << name;
    return shown.mid(0, MaxBoxes);
}

// The user name and the view number follow the fixed prefix directly, with no separator.
QString customerLookupFieldFile(const core::ProgramFolder &folder, const QString &user, int view)
{
    return folder.settings() + QStringLiteral("morensearch_lrs_field") + user + QString::number(view);
}

QString senderLookupFieldFile(const core::ProgramFolder &folder, const QString &user, int view)
{
    return folder.settings() + QStringLiteral("morensearch_fxr_field") + user + QString::number(view);
}

} // namespace entry
