// What the entry forms decide without a server: which fields get boxes, where and how wide, the
// statements they send, the field-selection lists and the local postal store.

#include "core/list_file.h"
#include "entry/box_geometry.h"
#include "entry/edit_field_select.h"
#include "entry/entry_statements.h"
#include "entry/field_lists.h"
#include "entry/postal_store.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace entry;

// Each test makes its own QTemporaryDir as the program folder, so list files written for one data
// row never reach the next row or test.
class TestEntryLists : public QObject {
    Q_OBJECT

    QStringList tableFields() const
    {
        // Of these ten names, only 对勾, 公司名称, 联系人 and 省市 survive the systemFields() filter in the
        // boxFields rows; the other six never get a box there.
        return {"ID", "对勾", "公司名称", "联系人", "省市", "备注", "录入", "密级", "数据分类1", "权限组"};
    }

private Q_SLOTS:
    void boxFields_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QVariant>("list");     // null: no list file
        QTest::addColumn<QVariant>("listTemplate"); // null: no template
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QVariant>("listAfter"); // null: still no list file
        // Without a usable list, the boxes are the table fields minus the system ones, kept in
        // table order.
        const QStringList plain{"对勾", "公司名称", "联系人", "省市"};
        QTest::newRow("no list and no template") << tableFields() << QVariant() << QVariant() << plain << QVariant();
        // With no list but a template, the template is copied to the list file and its order, not
        // table order, decides the boxes.
        QTest::newRow("template copied") << tableFields() << QVariant() << QVariant(QStringList{"联系人", "公司名称"})
                                         << QStringList{"联系人", "公司名称"} << QVariant(QStringList{"联系人", "公司名称"});
        // When every listed name is missing from the table, the boxes fall back to the plain set,
        // and the list file is rewritten empty rather than deleted.
        QTest::newRow("only missing names") << tableFields() << QVariant(QStringList{"甲", "乙"}) << QVariant() << plain
                                            << QVariant(QStringList{});
        // An existing list wins over the template: 甲 is dropped, the list's own order 省市, 公司名称 is
        // kept, and the file is rewritten without 甲.
        QTest::newRow("missing names pruned") << tableFields() << QVariant(QStringList{"甲", "省市", "公司名称"})
                                              << QVariant(QStringList{"联系人"}) << QStringList{"省市", "公司名称"}
                                              << QVariant(QStringList{"省市", "公司名称"});
        // 备注 and ID get no box, yet the file keeps them, since only names absent from the table
        // are pruned from it.
        QTest::newRow("备注 listed") << tableFields() << QVariant(QStringList{"备注", "公司名称", "ID"}) << QVariant()
                                     << QStringList{"公司名称"} << QVariant(QStringList{"备注", "公司名称", "ID"});
        // Sixty fields with no list give only the first 50 as boxes, and no list file is written.
        QStringList sixty;
        for (int i = 1; i <= 60; ++i)
            sixty << QStringLiteral("字段%1").arg(i);
        QTest::newRow("60 fields") << sixty << QVariant() << QVariant() << sixty.mid(0, 50) << QVariant();
    }

    void boxFields()
    {
        QFETCH(QStringList, fields);
        QFETCH(QVariant, list);
        QFETCH(QVariant, listTemplate);
        QFETCH(QStringList, boxes);
        QFETCH(QVariant, listAfter);
        QTemporaryDir home;
        // The per-table list carries the table name as a prefix, while the template under set/ has
        // none.
        const FieldListFiles files = customerListFiles(core::ProgramFolder(home.path()), "名录");
        QVERIFY(files.list.endsWith("/set/名录_khzlFieldList.dat"));
        QVERIFY(files.listTemplate.endsWith("/set/khzlFieldList.dat"));
        if (!list.isNull())
            QVERIFY(core::writeListFile(files.list, list.toStringList()));
        if (!listTemplate.isNull())
            QVERIFY(core::writeListFile(files.listTemplate, listTemplate.toStringList()));
        QCOMPARE(entry::boxFields(fields, files.list, files.listTemplate, systemFields()), boxes);
        QCOMPARE(QFile::exists(files.list), !listAfter.isNull());
        if (!listAfter.isNull())
            QCOMPARE(core::readListFile(files.list), listAfter.toStringList());
        // Whatever happens to the list, the template file is never rewritten.
        if (!listTemplate.isNull())
            QCOMPARE(core::readListFile(files.listTemplate), listTemplate.toStringList());
    }

    void duplicateWindowKeepsRemarks()
    {
        QTemporaryDir home;
        const FieldListFiles files = customerListFiles(core::ProgramFolder(home.path()), "名录");
        // The duplicate window's hidden set lets 备注 through while ID, 录入, 密级, 数据分类1 and 权限组 still
        // get no box.
        QCOMPARE(entry::boxFields(tableFields(), files.list, files.listTemplate, duplicateWindowHiddenFields()),
                 (QStringList{"对勾", "公司名称", "联系人", "省市", "备注"}));
    }

    void readOnlyNames()
    {
        for (const char *name : {"数据录入", "最后修改", "修改日期", "登记日期", "数据密级"})
            QVERIFY2(isReadOnlyName(QString::fromUtf8(name)), name);
        QVERIFY(!isReadOnlyName("公司名称"));
        // Pins the hidden set at 13 names, so adding or dropping one makes this fail.
        QCOMPARE(systemFields().size(), 13);
    }

    void geometry_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("minWidth");
        QTest::addColumn<int>("width");
        const int text = int(wire::FieldType::String);
        // Text width here is size × 0.9 × points: 30 × 0.9 × 10 = 270; a 2-character field gives
        // 18, so the minimum of 60 is used.
        QTest::newRow("text 30 at 10 pt") << text << 30 << 10 << 60 << 270;
        QTest::newRow("short text at least 60") << text << 2 << 10 << 60 << 60;
        QTest::newRow("sender at least 70") << text << 2 << 10 << 70 << 70;
        // 5 × 0.9 × 9 = 40.5 rounds to 40 and 15 × 0.9 × 9 = 121.5 to 122: halves go to the even
        // neighbour.
        QTest::newRow("40.5 rounds to even") << text << 5 << 9 << 30 << 40;
        QTest::newRow("121.5 rounds to even") << text << 15 << 9 << 60 << 122;
        // 100 × 9 = 900 would overrun, so the width stops at form width 680 less the box's left
        // edge 104 less 30, giving 546.
        QTest::newRow("long text stops 30 short of the edge") << text << 100 << 10 << 60 << 680 - 104 - 30;
        // Integer and float ignore size and take 14 × points: 140 at 10 pt, 126 at 9 pt.
        QTest::newRow("integer") << int(wire::FieldType::Integer) << 0 << 10 << 60 << 140;
        QTest::newRow("float at 9 pt") << int(wire::FieldType::Float) << 0 << 9 << 60 << 126;
        // Dates take 8.4 × points: 84 at 10 pt, 75.6 rounded to 76 at 9 pt.
        QTest::newRow("date") << int(wire::FieldType::DateTime) << 0 << 10 << 60 << 84;
        QTest::newRow("date at 9 pt: 75.6") << int(wire::FieldType::DateTime) << 0 << 9 << 60 << 76;
    }

    void geometry()
    {
        QFETCH(int, type);
        QFETCH(int, size);
        QFETCH(int, points);
        QFETCH(int, minWidth);
        QFETCH(int, width);
        const wire::Column field{"f", wire::FieldType(type), size};
        QCOMPARE(boxWidth(field, points, 680, minWidth), width);
        // Row 3 lies 75 below row 0; the box starts at x 104 and is 22 high, and its label sits at
        // x 12, 4 pixels lower than the box top.
        QCOMPARE(boxRect(3, field, points, 680, minWidth), QRect(104, 42 + 75, width, 22));
        QCOMPARE(labelPosition(3), QPoint(12, 46 + 75));
    }

    void statements_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Each statement doubles single quotes inside values and ends every line with CRLF.
        QTest::newRow("dictionary") << dictionaryStatement("公司'类型").text()
                                    << "Select * from 数据字典\r\nwhere 字段名称 = '公司''类型'\r\n";
        QTest::newRow("counties") << countyStatement("张's省").text()
                                  << "Select distinct 县市 from 邮政编码\r\nwhere 省市='张''s省'\r\n";
        // Level 1 has no parent filter, so it has no where clause.
        QTest::newRow("level 1") << industryLevelStatement(1, {}).text()
                                 << "Select distinct 行业名称1 from 行业代码\r\norder by   行业名称1\r\n";
        // Level n filters on the n − 1 parent levels in order, each value quoted separately.
        QTest::newRow("level 4") << industryLevelStatement(4, {"A", "B'", "C"}).text()
                                 << "Select distinct 行业名称4 from 行业代码\r\nwhere 行业名称1 = 'A'\r\n"
                                    "and 行业名称2 = 'B'''\r\nand 行业名称3 = 'C'\r\norder by   行业名称4\r\n";
        // For box 1 the given values are ignored.
        QTest::newRow("editor box 1") << classificationEditorStatement(1, {"A", "B"}).text()
                                      << "Select distinct 数据分类1 from 数据分类\r\n";
        // Box 3 selects all three columns but filters only on the first two values; C is unused.
        QTest::newRow("editor box 3") << classificationEditorStatement(3, {"A'", "B", "C"}).text()
                                      << "Select 数据分类1,数据分类2,数据分类3 from 数据分类\r\nwhere 数据分类1='A'''\r\n"
                                         "and 数据分类2='B'\r\n";
        // The lookup matches the text anywhere in the column and caps the result at 100 rows.
        QTest::newRow("lookup") << duplicateLookupStatement("名录", "公司名称", "O'Neil").text()
                                << "select top 100 * from 名录\r\nwhere 公司名称 like '%O''Neil%'\r\n";
        // Rows are filled only where the address starts with the province and contains the county
        // anywhere.
        QTest::newRow("province fill") << provinceFillStatement("名录", "广东'省", "深圳").text()
                                       << "update 名录 set 省市='广东''省',县市='深圳'\r\n"
                                          "where 公司地址  like '广东''省%'\r\nand 公司地址  like '%深圳%'\r\n";
        // Postal codes are matched by prefix.
        QTest::newRow("postal code") << postalLookupStatement("10'").text()
                                     << "Select * from 邮政编码\r\nwhere 邮政编码 like '10''%'\r\n";
    }

    void statements()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    void fieldSelection()
    {
        FieldSelection s;
        s.left = {"公司名称", "联系人", "省市"};
        // -1 means nothing is selected in the left list, and the call returns the prompt instead
        // of adding anything.
        QCOMPARE(s.add(-1), QString("请在左边列表中选择一个字段！"));
        QCOMPARE(s.add(1), QString());
        // Adding the same field twice keeps one copy.
        QCOMPARE(s.add(1), QString());
        QCOMPARE(s.right, QStringList{"联系人"});
        s.selectAll();
        int row = 0;
        // moveUp at row 0 returns the same prompt as no selection.
        QCOMPARE(s.moveUp(row), QString("请在右边的列表中选择一个字段！"));
        row = -1;
        QCOMPARE(s.moveDown(row), QString("请在右边的列表中选择一个字段！"));
        QCOMPARE(s.remove(-1), QString("请在右边的列表中选择一个字段！"));
        // moveDown on the last row returns no message and leaves row at 2.
        row = 2;
        QCOMPARE(s.moveDown(row), QString());
        QCOMPARE(row, 2);
        // Moving row 2 up swaps 省市 and 联系人.
        QCOMPARE(s.moveUp(row), QString());
        QCOMPARE(s.right, (QStringList{"公司名称", "省市", "联系人"}));
        // addLower indexes into right, where row 1 is now 省市; the second call adds no duplicate.
        s.addLower(1);
        s.addLower(1);
        QCOMPARE(s.lower, QStringList{"省市"});
        s.removeLower(0);
        QVERIFY(s.lower.isEmpty());
        s.removeAll();
        QVERIFY(s.right.isEmpty());
    }

    void fieldSelectDialogSavesBothLists()
    {
        QTemporaryDir home;
        const FieldListFiles files = customerListFiles(core::ProgramFolder(home.path()), "名录");
        QVERIFY(core::writeListFile(files.select, {"省市"}));
        TEditFieldSelect dialog(TEditFieldSelect::CustomerMode, tableFields(), files);
        // Customer mode offers only the non-system fields on the left and loads lower from the
        // select file.
        QCOMPARE(dialog.selection().left, (QStringList{"对勾", "公司名称", "联系人", "省市"}));
        QCOMPARE(dialog.selection().lower, QStringList{"省市"});
        // Rows 2 and then 1 add 联系人 before 公司名称, so the saved list follows click order, not table
        // order.
        dialog.ListBox1->setCurrentRow(2);
        dialog.addButton->click();
        dialog.ListBox1->setCurrentRow(1);
        dialog.addButton->click();
        dialog.save();
        QCOMPARE(core::readListFile(files.list), (QStringList{"联系人", "公司名称"}));
        QCOMPARE(core::readListFile(files.select), QStringList{"省市"});
        TEditFieldSelect sender(TEditFieldSelect::SenderMode, tableFields(), senderListFiles(core::ProgramFolder(home.path())));
        // Sender mode offers every table field, ID included, with no filtering.
        QCOMPARE(sender.selection().left, tableFields());
    }

    void postalStoreMadeWhenMissing()
    {
        QTemporaryDir home;
        const PostalStore store(home.filePath("data/bd.db"));
        // An empty code returns nothing without creating the store file.
        QVERIFY(!store.lookup("").has_value());
        QVERIFY(!QFile::exists(store.path()));
        // The first real lookup creates and fills the store, then matches 100 by prefix.
        const std::optional<PostalPlace> place = store.lookup("100");
        QVERIFY(QFile::exists(store.path()));
        QVERIFY(place.has_value());
        QCOMPARE(place->province, QString("北京市"));
        QCOMPARE(place->county, QString("北京市"));
        QCOMPARE(store.lookup("518")->county, QString("深圳市"));
        // A quote in the code yields no match instead of an error.
        QVERIFY(!store.lookup("9'9").has_value());
    }

    void unreadablePostalStore()
    {
        QTemporaryDir home;
        QVERIFY(QDir().mkpath(home.filePath("data")));
        QFile garbage(home.filePath("data/bd.db"));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4096, 'x'));
        garbage.close();
        try {
            // A file of 4096 'x' bytes makes lookup throw PostalStoreError carrying the database's
            // "not a database" text; QFAIL is reached only if nothing is thrown.
            PostalStore(garbage.fileName()).lookup("100");
            QFAIL("a damaged store was read");
        } catch (const PostalStoreError &e) {
            QVERIFY2(e.message().contains("not a database"), qPrintable(e.message()));
        }
    }
};

QTEST_MAIN(TestEntryLists)
#include "tst_entry_lists.moc"
