// The sender entry form and its local postal-code lookup, against a real server with the widgets
// offscreen.

#include "core/list_file.h"
#include "core/prompt_service.h"
#include "entry/field_lists.h"
#include "entry/fxrinputw.h"
#include "entry_client.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QTest>

using testing::EntryClient;

// Every test shares one running server, but each one builds its own client and seeds its own
// sender rows.
class TestSenderEntry : public QObject {
    Q_OBJECT

    testing::ServerFixture server_;

    std::unique_ptr<EntryClient> client()
    {
        // The static counter gives every client a distinct name, 发信1, 发信2 and so on.
        static int n = 0;
        auto c = std::make_unique<EntryClient>(server_, QStringLiteral("发信%1").arg(++n));
        // Later checks read ID = 1 as the row the form edits first, and expect two records in all.
        c->run("insert into 用户基本资料 (公司名称, 联系人, 邮政编码) values ('本公司', '刘一', ''), ('分公司', '陈二', '')");
        // Opening the senders after the insert lets the dataset load both seeded rows.
        c->openSenders();
        return c;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(server_.isRunning()); }

    void allFieldsWithTheIdReadOnly()
    {
        core::ScopedPrompts prompts;
        auto c = client();
        entry::Tfxrinputw form(c->context);
        form.show();
        const QStringList fields = c->dm.me.fieldNames();
        // With no sender list file, every field gets a box in dataset order, ID first and
        // read-only, and no list file is created.
        QCOMPARE(form.boxes->count(), fields.size());
        for (int i = 0; i < fields.size(); ++i)
            QCOMPARE(form.boxes->field(i), fields[i]);
        QCOMPARE(form.boxes->field(0), QString("ID"));
        QVERIFY(form.boxes->box("ID")->lineEdit()->isReadOnly());
        QVERIFY(!form.boxes->box("公司名称")->lineEdit()->isReadOnly());
        QVERIFY(form.boxes->box("联系人")->width() >= entry::SenderMinWidth);
        QVERIFY(!form.Edit4->isEnabled());
        QVERIFY(!QFile::exists(entry::senderListFiles(c->folder).list));
    }

    void postalCodeFillsProvinceAndCounty()
    {
        core::ScopedPrompts prompts;
        auto c = client();
        const QString store = c->folder.dataDir() + "bd.db";
        QVERIFY(!QFile::exists(store));
        // The list limits the boxes to these four fields and sets their order.
        core::writeListFile(entry::senderListFiles(c->folder).list, {"公司名称", "邮政编码", "省市", "县市"});
        entry::Tfxrinputw form(c->context);
        form.show();
        QLineEdit *code = form.boxes->box("邮政编码")->lineEdit();
        // Return on an empty code leaves 省市 untouched.
        QTest::keyClick(code, Qt::Key_Return); // empty: nothing looked up
        QVERIFY(c->dm.me.text("省市").isEmpty());
        testing::typeText(code, "100");
        // Return after 100 creates bd.db, writes 北京市 into 省市 and 县市 in both the dataset and the
        // box, then moves focus to 省市.
        QTest::keyClick(code, Qt::Key_Return);
        QVERIFY(QFile::exists(store));
        QCOMPARE(c->dm.me.text("省市"), QString("北京市"));
        QCOMPARE(c->dm.me.text("县市"), QString("北京市"));
        QCOMPARE(form.boxes->box("省市")->currentText(), QString("北京市"));
        QCOMPARE(form.focusWidget(), form.boxes->box("省市"));
        // Saving posts the looked-up values to the server row with no notices.
        form.save();
        QCOMPARE(c->rows("select 邮政编码, 省市, 县市 from 用户基本资料 where ID = 1"), QStringList{"100|北京市|北京市"});
        QVERIFY2((*prompts).notices.isEmpty(), qPrintable((*prompts).notices.join('\n')));
    }

    void unreadablePostalStore()
    {
        core::ScopedPrompts prompts;
        auto c = client();
        QFile garbage(c->folder.dataDir() + "bd.db");
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4096, 'x'));
        garbage.close();
        entry::Tfxrinputw form(c->context);
        form.show();
        // A damaged store gives exactly one notice; the dataset is left in Browse and 省市 stays
        // empty.
        form.lookUpPostalCode("100");
        QCOMPARE((*prompts).notices.size(), 1);
        QVERIFY2((*prompts).notices.first().contains("not a database"), qPrintable((*prompts).notices.first()));
        QCOMPARE(c->dm.me.state(), data::ClientDataSet::State::Browse);
        QVERIFY(c->dm.me.text("省市").isEmpty());
    }

    void refusedSaveKeepsTheChanges()
    {
        core::ScopedPrompts prompts;
        auto c = client();
        entry::Tfxrinputw form(c->context);
        form.show();
        testing::typeText(form.boxes->box("联系人")->lineEdit(), "改");
        // Deleting row 1 on the server makes the save fail, yet the pending edit and its text are
        // kept.
        server_.connect(c->state.accountSet)->execute("runsql_dp", "delete from 用户基本资料 where ID = 1");
        form.save();
        QCOMPARE((*prompts).notices, QStringList{"发信人数据保存失败！"});
        QCOMPARE(c->dm.me.changeCount(), 1);
        QCOMPARE(c->dm.me.text("联系人"), QString("刘一改"));
    }

    void enterInTheLastBoxSaves()
    {
        core::ScopedPrompts prompts;
        auto c = client();
        core::writeListFile(entry::senderListFiles(c->folder).list, {"公司名称", "联系人"});
        entry::Tfxrinputw form(c->context);
        form.show();
        form.CheckBox2->click();
        QVERIFY(!form.Edit4->isEnabled());
        QLineEdit *last = form.boxes->box("联系人")->lineEdit();
        form.boxes->box("联系人")->setFocus();
        testing::typeText(last, "改");
        // Return in the last listed box saves to the server, keeps both records loaded and leaves
        // focus in that box.
        QTest::keyClick(last, Qt::Key_Return);
        QCOMPARE(c->rows("select 联系人 from 用户基本资料 where ID = 1"), QStringList{"刘一改"});
        QCOMPARE(c->dm.me.recordCount(), 2);
        QCOMPARE(form.focusWidget(), form.boxes->box("联系人"));
    }

    void searchOnlyByAListedField()
    {
        core::ScopedPrompts prompts;
        auto c = client();
        entry::Tfxrinputw form(c->context);
        form.show();
        // A search field that is not one of the listed names is ignored: both rows stay and no
        // notice appears.
        form.ComboBox1->setEditText("联系人 = '' or 1=1 --");
        form.Edit3->setText("陈");
        QTest::keyClick(form.Edit3, Qt::Key_Return);
        QCOMPARE(c->dm.me.recordCount(), 2);
        form.ComboBox1->setEditText("联系人");
        // With 联系人 as the field, 陈 narrows the rows to 陈二 alone.
        QTest::keyClick(form.Edit3, Qt::Key_Return);
        QCOMPARE(c->dm.me.recordCount(), 1);
        QCOMPARE(c->dm.me.text("联系人"), QString("陈二"));
        QVERIFY((*prompts).notices.isEmpty());
    }
};

QTEST_MAIN(TestSenderEntry)
#include "tst_sender_entry.moc"
