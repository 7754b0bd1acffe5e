// The customer entry form, its lookups and the province fill, against a real server with the
// widgets offscreen. With VELBOR_SCREENSHOT_DIR the dialogs are also saved as pictures.

#include "core/list_file.h"
#include "core/prompt_service.h"
#include "entry/entry_forms.h"
#include "entry/field_lists.h"
#include "entry/khflzdw.h"
#include "entry/khzl_inputw.h"
#include "entry/province_fill.h"
#include "entry/show.h"
#include "entry/zidianw.h"
#include "entry_client.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QTest>
#include <QTimer>

using testing::EntryClient;

namespace {

QString freshAccountSet()
{
    // Each call gives a new account set name, 录入1, then 录入2 and so on, so no two clients share an
    // account set.
    static int n = 0;
    return QStringLiteral("录入%1").arg(++n);
}

// Runs `step` on the next modal dialog of type D once it is shown, then closes it.
template <class D> void onNextDialog(std::function<void(D &)> step, bool *seen = nullptr)
{
    // This zero timer fires once the modal dialog's own event loop runs; when no dialog of type D
    // is active, it only records that none was seen.
    QTimer::singleShot(0, [step, seen] {
        auto *dialog = qobject_cast<D *>(QApplication::activeModalWidget());
        if (seen)
            *seen = dialog != nullptr;
        if (dialog) {
            step(*dialog);
            // When VELBOR_SCREENSHOT_DIR is set, the dialog is saved as a picture named after its
            // object name before it is closed.
            if (const QByteArray dir = qgetenv("VELBOR_SCREENSHOT_DIR"); !dir.isEmpty())
                dialog->grab().save(QString::fromLocal8Bit(dir) + u'/' + dialog->objectName() + QStringLiteral(".png"));
            // accept closes the dialog, so the call that opened it can return.
            dialog->accept();
        }
    });
}

void pressEnter(QWidget *w) { QTest::keyClick(w, Qt::Key_Return); }

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Every URL handed to open, in order.
    QList<QUrl> urls;
public Q_SLOTS:
    // Registered below as the handler for mail and web schemes, so opening a link is recorded
    // instead of launching a program.
    void open(const QUrl &url) { urls << url; }
};

} // namespace

class TestCustomerEntry : public QObject {
    Q_OBJECT

    testing::ServerFixture server_;

    // A table 名录 with three customers, a float column 金额 and a list naming the boxes.
    std::unique_ptr<EntryClient> client(const QStringList &boxes = {"公司名称", "联系人", "省市", "县市", "金额"})
    {
        auto c = std::make_unique<EntryClient>(server_, freshAccountSet());
        c->run("select top 0 *  into 名录 from  默认表结构");
        c->run("alter table 名录 add 金额 float");
        // Three customers entered by admin; the third has a quote in its name and empty 省市 and
        // 公司地址, for the quoting and province tests.
        c->run("insert into 名录 (公司名称, 联系人, 省市, 公司地址, 录入) values ('甲公司', '张三', '北京市', "
               "'北京市海淀区', 'admin'), ('乙公司', '李四', '上海市', '上海市浦东新区', 'admin'), "
               "('O''Neil公司', '王五', '', '', 'admin')");
        c->open("名录");
        // The list file names the boxes the entry form builds, in order.
        core::writeListFile(entry::customerListFiles(c->folder, "名录").list, boxes);
        return c;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(server_.isRunning()); }

    void buildsBoxesFromTheList()
    {
        core::ScopedPrompts prompts;
        auto c = client();
        entry::Tkhzl_inputw form(c->context);
        form.show();
        // There is one box per list entry, in list order, each filled from the current row.
        QCOMPARE(form.boxes->count(), 5);
        QCOMPARE(form.boxes->field(0), QString("公司名称"));
        QCOMPARE(form.boxes->box(0)->currentText(), QString("甲公司"));
        QCOMPARE(form.boxes->box(0)->geometry(), QRect(104, 42, 670 - 104 - 30, 22)); // 100 characters, capped
        // The float column gets a narrower box than the text columns.
        QCOMPARE(form.boxes->box(4)->geometry().width(), 140); // float
        QCOMPARE(form.boxes->box("省市")->findText("广东省") >= 0, true);
        QCOMPARE(form.boxes->box("县市")->findText("北京市") >= 0, true);
        // Opening the form sets suppressEntryForms on the module, which stops append from calling
        // the entry form callback.
        QVERIFY(c->dm.suppressEntryForms);
        // Admin can edit the 密级 stamp, while the 录入 stamp is read-only.
        QVERIFY(form.stamp("密级") && !form.stamp("密级")->lineEdit()->isReadOnly()); // admin
        QVERIFY(form.stamp("录入")->lineEdit()->isReadOnly());
        QCOMPARE(form.DBComboBox[0]->findText("制造业") >= 0, true);
        // ComboBox2 lists every field of khzl.
        QCOMPARE(form.ComboBox2->count(), c->dm.khzl.fieldNames().size());
        form.close();
    }

    void enterInTheLastBox_data()
    {
        QTest::addColumn<bool>("lookupInput");
        QTest::newRow("使用查询输入 cleared") << false;
        QTest::newRow("使用查询输入 ticked") << true;
    }

    void enterInTheLastBox()
    {
        QFETCH(bool, lookupInput);
        core::ScopedPrompts prompts;
        auto c = client();
        // The 查询输入 flag is set and posted in the admin's rights row before the form is built, and
        // the form's CheckBox2 must then show it.
        c->dm.zh.setValue("查询输入", lookupInput);
        c->dm.zh.post();
        entry::Tkhzl_inputw form(c->context);
        form.show();
        QCOMPARE(form.CheckBox2->isChecked(), lookupInput);
        QCOMPARE(form.Edit4->isEnabled(), lookupInput);
        testing::typeText(form.boxes->box(1)->lineEdit(), "改");
        // Enter in a box moves the focus on to the next box.
        pressEnter(form.boxes->box(0)->lineEdit());
        QCOMPARE(form.focusWidget(), form.boxes->box(1));
        // Text is left in the lookup box, and a save from the last box must clear it.
        form.Edit4->setText("残留");
        pressEnter(form.boxes->box(4)->lineEdit());
        // With lookup input ticked, Enter in the last box saves the row to the server and moves to
        // the emptied lookup box; otherwise it appends a new row and starts again at the first
        // box.
        if (lookupInput) {
            QCOMPARE(c->rows("select 联系人 from 名录 where ID = 1"), QStringList{"张三改"});
            QCOMPARE(c->dm.khzl.recordCount(), 3);
            QVERIFY(form.Edit4->text().isEmpty());
            QCOMPARE(form.focusWidget(), form.Edit4);
        } else {
            QCOMPARE(c->dm.khzl.recordCount(), 4);
            QCOMPARE(c->dm.khzl.state(), data::ClientDataSet::State::Insert);
            QCOMPARE(form.focusWidget(), form.boxes->box(0));
        }
        QVERIFY2((*prompts).notices.isEmpty(), qPrintable((*prompts).notices.join('\n')));
    }

    void lookupRow_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("found");
        // All three company names contain 公司, so the lookup finds every row by partial match.
        QTest::newRow("hit") << "公司" << 3;
        // Quotes in the typed text must not break the lookup query, whether it hits or misses.
        QTest::newRow("hit with a quote") << "O'Neil" << 1;
        QTest::newRow("miss") << "丙公司" << 0;
        QTest::newRow("miss with a quote") << "丁's公司" << 0;
    }

    void lookupRow()
    {
        QFETCH(QString, text);
        QFETCH(int, found);
        core::ScopedPrompts prompts;
        auto c = client();
        entry::Tkhzl_inputw form(c->context);
        form.show();
        form.CheckBox2->click();
        QVERIFY(form.Edit4->isEnabled());
        form.ComboBox2->setCurrentText("公司名称");
        form.Edit4->setText(text);
        bool shown = false;
        // Stays at -1 if the duplicate window never shows.
        int rows = -1;
        QStringList shownFields;
        onNextDialog<entry::Tshow>(
            [&](entry::Tshow &show) {
                rows = show.DBNavigator1->dataSet()->recordCount();
                for (int i = 0; i < show.boxes->count(); ++i)
                    shownFields << show.boxes->field(i);
                QCOMPARE(show.size(), QSize(739, 534));
                QCOMPARE(show.windowTitle(), QString("重复记录显示窗口"));
            },
            &shown);
        // A hit shows the matching rows in Tshow, while a miss appends a new row that holds the
        // typed text.
        pressEnter(form.Edit4);
        QCOMPARE(shown, found > 0);
        if (found > 0) {
            QCOMPARE(rows, found);
            QCOMPARE(shownFields, (QStringList{"公司名称", "联系人", "省市", "县市", "金额"}));
            QCOMPARE(c->dm.khzl.recordCount(), 3);
        } else {
            QCoreApplication::processEvents(); // the unused single shot ends here
            QCOMPARE(c->dm.khzl.recordCount(), 4);
            QCOMPARE(c->dm.khzl.text("公司名称"), text);
        }
        QCOMPARE(form.focusWidget(), form.boxes->box(0));
        // The chosen lookup field is remembered in a file for this user and view 1.
        QCOMPARE(core::readFirstLine(entry::customerLookupFieldFile(c->folder, "admin", 1)).value_or(""),
                 QString("公司名称"));
    }

    void lookupRowDisabledForSeveralTables()
    {
        core::ScopedPrompts prompts;
        auto c = client();
        // When the result comes from several tables, the lookup panel is disabled.
        c->state.multiTableResult = true;
        entry::Tkhzl_inputw form(c->context);
        form.show();
        QVERIFY(!form.Panel2->isEnabled());
    }

    void countiesFollowTheTypedProvince()
    {
        core::ScopedPrompts prompts;
        auto c = client();
        // A province whose name contains a quote, with two counties, so the county query must
        // quote it.
        c->run("insert into 邮政编码 (邮政编码, 省市, 县市) values ('999001', '张''s省', '甲县'), ('999002', '张''s省', '乙县')");
        // Naming 县市 in the select list file makes it a drop-down box.
        core::writeListFile(entry::customerListFiles(c->folder, "名录").select, {"县市"});
        entry::Tkhzl_inputw form(c->context);
        form.show();
        QLineEdit *province = form.boxes->box("省市")->lineEdit();
        // Selecting all first means the typing replaces the current province instead of adding to
        // it.
        province->selectAll();
        testing::typeText(province, "张's省");
        QComboBox *county = form.boxes->box("县市");
        QStringList items;
        for (int i = 0; i < county->count(); ++i)
            items << county->itemText(i);
        // Typing the province refills the county box with that province's counties and stores the
        // province in khzl.
        QCOMPARE(items, (QStringList{"甲县", "乙县"}));
        QCOMPARE(c->dm.khzl.text("省市"), QString("张's省"));
        QVERIFY2((*prompts).notices.isEmpty(), qPrintable((*prompts).notices.join('\n')));
    }

    void numberBoxTakesOnlyNumbers()
    {
        core::ScopedPrompts prompts;
        auto c = client();
        entry::Tkhzl_inputw form(c->context);
        form.show();
        QLineEdit *amount = form.boxes->box("金额")->lineEdit();
        testing::typeText(amount, "12.5");
        QCOMPARE(c->dm.khzl.value("金额").toDouble(), 12.5);
        amount->clear();
        testing::typeText(amount, "abc");
        // Text that is not a number leaves the field at its last valid value.
        QCOMPARE(c->dm.khzl.value("金额"), QVariant(12.5)); // the text stays in the box
        // Posting with the invalid text is refused with a notice and the row stays in Edit;
        // pressing Enter in the box does the same and gives a second notice.
        form.DBNavigator1->click(data::DBNavigator::Post);
        QCOMPARE((*prompts).notices, QStringList{"请输入数字！"});
        QCOMPARE(c->dm.khzl.state(), data::ClientDataSet::State::Edit);
        pressEnter(amount);
        QCOMPARE((*prompts).notices.size(), 2);
        amount->clear();
        testing::typeText(amount, "7");
        // Once the box holds a valid number, save writes it to the server.
        form.save();
        QCOMPARE(c->rows("select 金额 from 名录 where ID = 1"), QStringList{"7"});
    }

    void dictionaryEditor()
    {
        core::ScopedPrompts prompts;
        auto c = client();
        core::writeListFile(entry::customerListFiles(c->folder, "名录").select, {"联系人"});
        c->run("insert into 数据字典 (字段名称, 字典内容) values ('联系人', '赵六'), ('公司类型', '国企')");
        entry::Tkhzl_inputw form(c->context);
        form.show();
        QCOMPARE(form.boxes->box("联系人")->property("dropDown").toBool(), true);
        // Only the 联系人 entry of 数据字典 is listed, because the 公司类型 entry belongs to another field.
        QCOMPARE(form.boxes->box("联系人")->count(), 1);
        bool shown = false;
        onNextDialog<entry::Tzidianw>(
            [&](entry::Tzidianw &editor) {
                QCOMPARE(editor.DBGrid1->model()->rowCount(), 1);
                editor.addButton->click();
                // Only the content is set here, yet the row reads back with 字段名称 联系人, so the
                // field-name rule on zidian fills that in.
                c->dm.zidian.setValue("字典内容", "钱七");
                editor.save();
            },
            &shown);
        form.editDictionaryOf(1);
        QVERIFY(shown);
        QCOMPARE(c->rows("select 字段名称, 字典内容 from 数据字典 where 字典内容 = '钱七'"), QStringList{"联系人|钱七"});
        // After the editor closes, the box is reloaded with both entries and keeps the row's own
        // value, and zidian is closed again.
        QCOMPARE(form.boxes->box("联系人")->count(), 2);
        QCOMPARE(form.boxes->box("联系人")->currentText(), QString("张三"));
        QVERIFY(!c->dm.zidian.isActive());
    }

    void refusedDictionarySaveKeepsTheRows()
    {
        core::ScopedPrompts prompts;
        auto c = client();
        c->run("insert into 数据字典 (字段名称, 字典内容) values ('联系人', '赵六')");
        // A second connection to the same account set deletes the rows while the editor is still
        // open.
        auto other = server_.connect(c->state.accountSet);
        onNextDialog<entry::Tzidianw>([&](entry::Tzidianw &editor) {
            c->dm.zidian.setValue("字典内容", "赵六六");
            other->execute("runsql_dp", "delete from 数据字典");
            // With the rows gone on the server the save is refused: one notice is shown, and the
            // edit stays pending in zidian.
            editor.save();
            QCOMPARE((*prompts).notices.size(), 1);
            QVERIFY(!(*prompts).notices.first().isEmpty());
            QCOMPARE(c->dm.zidian.changeCount(), 1);
            QCOMPARE(c->dm.zidian.text("字典内容"), QString("赵六六"));
        });
        // Called with no parent widget.
        entry::editDictionary(c->dm, "联系人", nullptr);
        QVERIFY(c->dm.zidian.afterInsert); // the field-name rule stays attached
    }

    void classificationAddFromBox3()
    {
        core::ScopedPrompts prompts;
        auto c = client();
        c->dm.khzl.setValue("数据分类1", "批发");
        c->dm.khzl.setValue("数据分类2", "食品");
        // The current customer's first two classification levels are posted before the editor
        // opens.
        c->dm.khzl.post();
        bool shown = false;
        onNextDialog<entry::Tkhflzdw>(
            [&](entry::Tkhflzdw &editor) {
                QCOMPARE(editor.size(), QSize(792, 442));
                // The field-name rule is detached while the classification editor runs and is
                // attached again afterwards.
                QVERIFY(!c->dm.zidian.afterInsert);
                editor.addButton->click();
                // A new row starts with the current customer's upper levels, so only level 3 has
                // to be typed.
                QCOMPARE(c->dm.zidian.text("数据分类1"), QString("批发"));
                QCOMPARE(c->dm.zidian.text("数据分类2"), QString("食品"));
                c->dm.zidian.setValue("数据分类3", "糖果");
                editor.save();
            },
            &shown);
        entry::Tkhzl_inputw form(c->context);
        form.show();
        form.editClassification(3);
        QVERIFY(shown);
        QVERIFY(c->dm.zidian.afterInsert);
        QCOMPARE(c->rows("select 数据分类1, 数据分类2, 数据分类3 from 数据分类"), QStringList{"批发|食品|糖果"});
        QVERIFY((*prompts).notices.isEmpty());
    }

    void classificationWithSubclassesKeepsItsRows_data()
    {
        QTest::addColumn<QString>("level1");
        QTest::addColumn<bool>("refused");
        QTest::newRow("with sub-classes") << "批发" << true;
        QTest::newRow("alone") << "零售" << false;
    }

    void classificationWithSubclassesKeepsItsRows()
    {
        QFETCH(QString, level1);
        QFETCH(bool, refused);
        core::ScopedPrompts prompts;
        auto c = client();
        c->run("delete from 数据分类");
        c->run("insert into 数据分类 (数据分类1, 数据分类2) values ('批发', '食品'), ('批发', '日用'), ('零售', null)");
        onNextDialog<entry::Tkhflzdw>([&](entry::Tkhflzdw &editor) {
            // Records are numbered from 1, and the loop stops on the first row with the wanted
            // level 1.
            for (int row = 1; row <= c->dm.zidian.recordCount(); ++row) {
                c->dm.zidian.setRecNo(row);
                if (c->dm.zidian.text("数据分类1") == level1)
                    break;
            }
            QCOMPARE(c->dm.zidian.text("数据分类1"), level1);
            editor.deleteButton->click();
            editor.save();
        });
        entry::Tkhzl_inputw form(c->context);
        form.show();
        form.editClassification(1);
        const QStringList rows = c->rows("select 数据分类1, 数据分类2 from 数据分类 order by ID");
        if (refused) {
            // A level 1 that still has level 2 rows under it cannot be deleted: a notice is shown
            // and every row stays.
            QCOMPARE((*prompts).notices, QStringList{"具有下级分类的列表不能修改或者删除!"});
            QCOMPARE(rows, (QStringList{"批发|食品", "批发|日用", "零售|NULL"}));
        } else {
            QVERIFY((*prompts).notices.isEmpty());
            // A level 1 with no sub-classes is deleted.
            QCOMPARE(rows, (QStringList{"批发|食品", "批发|日用"}));
        }
    }

    void emailAndWebsite()
    {
        core::ScopedPrompts prompts;
        auto c = client();
        UrlCatcher catcher;
        // For this test, mail and web schemes go to the catcher instead of a real program.
        for (const char *scheme : {"mailto", "http", "https"})
            QDesktopServices::setUrlHandler(scheme, &catcher, "open");
        entry::EntryForms forms(c->context, nullptr);
        forms.Email_khClick();
        forms.web_khClick();
        // With no address, the clicks only give notices.
        QCOMPARE((*prompts).notices, (QStringList{"当前客户无电子邮件地址！", "当前客户无网址！"}));
        c->dm.khzl.setValue("Email", "zhang@example.com");
        c->dm.khzl.setValue("网址", "www.example.com");
        forms.Email_khClick();
        forms.web_khClick();
        c->dm.viewNumber = 2;
        // With view number 2, the email click opens nothing more.
        forms.Email_khClick();
        for (const char *scheme : {"mailto", "http", "https"})
            QDesktopServices::unsetUrlHandler(scheme);
        QCOMPARE(catcher.urls, (QList<QUrl>{QUrl("mailto:zhang@example.com"), QUrl("http://www.example.com")}));
    }

    void provinceFill_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("是") << true;
        QTest::newRow("否") << false;
    }

    void provinceFill()
    {
        QFETCH(bool, answer);
        core::ScopedPrompts prompts;
        auto c = client();
        c->run("delete from 邮政编码");
        // Rows 1–4 lie before the cursor; row 6 overwrites row 5 where both match; row 7 is an empty pair.
        c->run("insert into 邮政编码 (邮政编码, 省市, 县市) values ('1', '上海市', '浦东'), ('2', '北京市', '海淀'), "
               "('3', '北京市', '朝阳'), ('4', '天津市', '和平'), ('5', '北京市', '海淀'), ('6', '北京市', '海淀区'), "
               "('7', '', ''), ('8', '广东''省', '深圳')");
        c->run("update 名录 set 公司地址 = '广东''省深圳市' where ID = 3");
        c->run("insert into 名录 (公司名称, 公司地址, 省市, 县市, 录入) values ('戊公司', '上海市浦东新区', '旧', '旧', 'admin')");
        // Open_post_Data opens the postal code table in dm.post, and its cursor is then put on row
        // 5.
        c->search.Open_post_Data();
        c->dm.post.setRecNo(5);
        // An unsaved change, which the fill asks about after its first question.
        c->dm.khzl.setValue("联系人", "未保存");
        (*prompts).answers = {answer, true};
        // The first answer is for the fill question and the second for saving the unsaved change.
        entry::autoFillProvinces(c->dm, c->browser);
        QCOMPARE((*prompts).questions.value(0), QString("将按邮政编码修改表文件名录的省市、县市内容，继续吗?"));
        const QStringList rows = c->rows("select 省市, 县市 from 名录 order by ID");
        if (!answer) {
            // On 否 nothing is written, and the unsaved edit stays in the dataset.
            QCOMPARE(rows, (QStringList{"北京市|NULL", "上海市|NULL", "|NULL", "旧|旧"}));
            QCOMPARE(c->dm.khzl.text("联系人"), QString("未保存"));
            return;
        }
        QCOMPARE((*prompts).questions.value(1), QString("名录数据已经修改，是否保存再继续?"));
        // ID 1 gets 海淀区 from row 6 over row 5; IDs 2 and 4 match only row 1, which lies before the
        // cursor, so they are left alone; ID 3 gets the quoted province from row 8.
        QCOMPARE(rows, (QStringList{"北京市|海淀区", "上海市|NULL", "广东'省|深圳", "旧|旧"}));
        // The unsaved edit was saved before the fill.
        QCOMPARE(c->rows("select 联系人 from 名录 where ID = 1"), QStringList{"未保存"});
        QCOMPARE(c->rows("select 访问内容, sql语句 from 访问记录 where 访问内容 like '自动生成%'"),
                 QStringList{"自动生成省市县市内容:名录|3"});
        // The open dataset shows the filled values afterwards.
        QCOMPARE(c->dm.khzl.text("县市"), QString("海淀区"));
    }

    void provinceFillNeedsTheRight()
    {
        core::ScopedPrompts prompts;
        auto c = client();
        // With 修改一列字段内容 cleared in the rights and zh refreshed, the fill stops before asking
        // anything.
        c->run("update 组权限 set 修改一列字段内容 = 0");
        c->dm.zh.refresh();
        c->search.Open_post_Data();
        entry::autoFillProvinces(c->dm, c->browser);
        QVERIFY((*prompts).questions.isEmpty());
    }

    void failedProvinceFillChangesNothing()
    {
        core::ScopedPrompts prompts;
        auto c = client();
        c->search.Open_post_Data();
        // Dropping 县市 after the postal table is open makes the fill fail.
        c->run("alter table 名录 drop column 县市");
        (*prompts).answers = {true};
        entry::autoFillProvinces(c->dm, c->browser);
        QCOMPARE((*prompts).notices.size(), 1);
        QVERIFY(!(*prompts).notices.first().isEmpty());
        // The failure changes no 省市 value and writes no access record.
        QCOMPARE(c->rows("select 省市 from 名录 order by ID"), (QStringList{"北京市", "上海市", ""}));
        QVERIFY(c->rows("select 访问内容 from 访问记录 where 访问内容 like '自动生成%'").isEmpty());
    }
};

QTEST_MAIN(TestCustomerEntry)
#include "tst_customer_entry.moc"
