#pragma once
// The single-field search: ten operators, one condition line, the result copied into the user's
// working copy; and the in-place searches of the industry-code and postal-code tabs.

#include "core/program_folder.h"
#include "browse/working_copy.h"

#include <QObject>

namespace search {

// The operator list, in order: "包含" … "小于等于".
const QStringList &operators();

// What follows the field for operator `op` and the value as typed (" like '%V%'" …); the value's
// quotes are doubled so that it stays one literal.
QString operatorPart(int op, const QString &value);

// The condition line of operator `op` for field `field` and the value as typed; the value's quotes
// are doubled so that it stays one literal.
QString conditionLine(int op, const QString &field, const QString &value);

class SingleFieldSearch : public QObject {
    Q_OBJECT
public:
    enum Tab { Directory = 0, Designer = 1, Sender = 2, Industry = 3, Postal = 4 };

    SingleFieldSearch(data::TDataModule1 &dm, core::MainState &state, browse::TableBrowser &browser,
                      browse::WorkingCopy &workingCopy, core::ProgramFolder folder, QObject *parent = nullptr);

    int operatorIndex = 0; // the main search row's operator
    int activeTab = Directory;

    // The search routine every entry point ends in; it does not check its arguments.
    void Search_One_Field(const QString &field, const QString &value);
    // Enter in the main search row's value box.
    void mainRowEnter(const QString &field, const QStringList &fieldList, const QString &value);
    // Before the combined search opens: "执行查询会丢失未保存的数据,继续吗?", and 是 gives the grid's
    // edits up.
    bool giveUpUnsavedChanges();
    // "单个字段查询": true when the dialog may open.
    bool mayOpenDialog();

    int viewNumber() const { return dm_.viewNumber; }
    QString directoryDefaultFieldFile() const;
    QString senderDefaultFieldFile() const;
    // The remembered field when its file exists and names one of `fields`.
    QString rememberedField(const QString &file, const QStringList &fields) const;

    // The industry-code and postal-code tabs filter their own datasets.
    void search_hydm_Data(const QString &field, int op, const QString &value);
    void search_post_Data(const QString &field, int op, const QString &value);
    void saveHydm(); // "保存行业代码", only with the right 修改行业代码
    void savePost(); // "保存邮政编码"
    void Open_hydm_Data();
    void Open_post_Data();

Q_SIGNALS:
    void statusText(const QString &text);
    void captionChanged(const QString &caption);

private:
    bool discardUnsavedChanges();
    void dropGivenUpChanges();
    void searchDirectory(const QString &field, const QString &value);
    void searchInPlace(data::ClientDataSet &dataSet, const QString &table, const QString &field, int op,
                       const QString &value);
    void saveInPlace(data::ClientDataSet &dataSet);

    data::TDataModule1 &dm_;
    core::MainState &state_;
    browse::TableBrowser &browser_;
    browse::WorkingCopy &workingCopy_;
    core::ProgramFolder folder_;
};

} // namespace search
