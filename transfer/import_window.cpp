#include "import_window.h"

#include "core/prompt_service.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>

namespace transfer {

namespace {

QScrollArea *scrolled(QWidget *panel, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setWidget(panel);
    area->setWidgetResizable(false);
    return area;
}

} // namespace

ImportWindow::ImportWindow(data::TDataModule1 &dm, core::MainState &state, std::unique_ptr<SourceReader> reader,
                           const QString &table, const QString &caption, int fieldRowHeight, QWidget *parent)
    : QDialog(parent), dm_(dm), state_(state), reader_(std::move(reader)), table_(table)
{
    setWindowTitle(caption);
    auto *standardBox = new QGroupBox(QStringLiteral("数据库标准项目"), this);
    auto *mappingBox = new QGroupBox(QStringLiteral("导入数据项目"), this);
    auto *previewBox = new QGroupBox(QStringLiteral("即将导入的数据文件"), this);
    standardPanel_ = new QWidget;
    mappingPanel_ = new QWidget;
    (new QVBoxLayout(standardBox))->addWidget(scrolled(standardPanel_, standardBox));
    (new QVBoxLayout(mappingBox))->addWidget(scrolled(mappingPanel_, mappingBox));

    previewModel_ = new QStandardItemModel(this);
    preview = new QTableView(previewBox);
    preview->setModel(previewModel_);
    preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    preview->verticalHeader()->setDefaultSectionSize(20);
    preview->setEnabled(false);
    (new QVBoxLayout(previewBox))->addWidget(preview);

    tableList = new QListWidget(this);
    tableList->addItems(reader_->tables());
    recordCount = new QLineEdit(this);
    recordCount->setReadOnly(true);
    importButton = new QPushButton(QStringLiteral("导入数据"), this);
    returnButton = new QPushButton(QStringLiteral("返回"), this);

    tableList->setFixedWidth(170);
    auto *side = new QVBoxLayout;
    side->addWidget(new QLabel(QStringLiteral("选择数据表"), this));
    side->addWidget(tableList, 1);
    side->addWidget(new QLabel(QStringLiteral("记录数"), this));
    side->addWidget(recordCount);
    side->addWidget(importButton);
    side->addWidget(returnButton);

    auto *status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    auto *hint = new QLabel(QStringLiteral("提示"), status);
    hint->setMinimumWidth(60);
    message = new QLabel(status);
    status->addWidget(hint);
    status->addWidget(message, 1);

    auto *grid = new QGridLayout(this);
    grid->addWidget(standardBox, 0, 0);
    grid->addWidget(mappingBox, 0, 1);
    grid->addWidget(previewBox, 0, 2);
    grid->addLayout(side, 0, 3);
    grid->addWidget(status, 1, 0, 1, 4);
    grid->setColumnStretch(2, 1);
    standardBox->setFixedWidth(190);
    mappingBox->setFixedWidth(220);
    resize(1000, 600);
    core::centreOnScreen(this);

    QStringList fields;
    if (dm_.khzl.isActive())
        fields = dm_.khzl.fieldNames();
    fields.removeIf([](const QString &f) { return f.compare(QStringLiteral("ID"), Qt::CaseInsensitive) == 0; });
    mapping.setStandardFields(fields);
    fillStandardFields(fieldRowHeight);

    connect(tableList, &QListWidget::currentTextChanged, this, [this](const QString &t) {
        if (!t.isEmpty())
            chooseTable(t);
    });
    connect(importButton, &QPushButton::clicked, this, &ImportWindow::importData);
    connect(returnButton, &QPushButton::clicked, this, &QDialog::accept);
}

ImportWindow::~ImportWindow() = default;

void ImportWindow::fillStandardFields(int rowHeight)
{
    const QStringList &fields = mapping.standardFields();
    for (int i = 0; i < fields.size(); ++i) {
        auto *number = new QLabel(QString::number(i + 1), standardPanel_);
        auto *name = new QLabel(fields[i], standardPanel_);
        number->setGeometry(8, 26 + i * rowHeight - 20, 30, rowHeight);
        name->setGeometry(40, 26 + i * rowHeight - 20, 110, rowHeight);
    }
    standardPanel_->setFixedSize(150, 26 + int(fields.size()) * rowHeight);
}

void ImportWindow::fillMappingRows()
{
    qDeleteAll(mappingPanel_->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    numberBoxes.clear();
    const QStringList &columns = mapping.sourceColumns();
    for (int i = 0; i < columns.size(); ++i) {
        auto *box = new QLineEdit(mapping.numbers[i], mappingPanel_);
        box->setMaxLength(2);
        box->setGeometry(20, 6 + i * 18, 24, 16);
        auto *name = new QLabel(columns[i], mappingPanel_);
        name->setGeometry(64, 6 + i * 18, 120, 16);
        connect(box, &QLineEdit::textChanged, this, [this, i](const QString &text) { mapping.numbers[i] = text; });
        numberBoxes << box;
        box->show();
        name->show();
    }
    mappingPanel_->setFixedSize(190, 12 + int(columns.size()) * 18);
}

void ImportWindow::chooseTable(const QString &table)
{
    previewModel_->clear();
    try {
        reader_->select(table);
        const QStringList columns = reader_->columns();
        previewModel_->setHorizontalHeaderLabels(columns);
        QVariantList row;
        for (int r = 0; r < PreviewRows && reader_->next(row); ++r) {
            QList<QStandardItem *> items;
            for (const QVariant &v : std::as_const(row))
                items << new QStandardItem(v.isNull() ? QString() : valueText(v));
            previewModel_->appendRow(items);
        }
        recordCount->setText(QString::number(reader_->rowCount()));
        mapping.setSourceColumns(columns);
        preview->setEnabled(true);
    } catch (const ReadError &e) {
        mapping.setSourceColumns({});
        recordCount->clear();
        preview->setEnabled(false);
        core::prompts().notice(e.message());
    }
    fillMappingRows();
}

void ImportWindow::importData()
{
    if (reader_->selected().isEmpty()) {
        core::prompts().notice(QStringLiteral("请先选择表文件！"));
        return;
    }
    if (const auto problem = mapping.check()) {
        core::prompts().notice(*problem);
        return;
    }
    qint64 total = 0;
    try {
        total = reader_->rowCount();
    } catch (const ReadError &) {
        // Counted while importing instead.
    }
    QProgressDialog progress(QStringLiteral("正在导入数据..."), QStringLiteral("取消"), 0, int(std::min<qint64>(total, INT_MAX)), this);
    progress.setWindowTitle(windowTitle());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    ImportJob job(dm_, state_);
    job.progress = [&](qint64 rows) {
        const QString text = QStringLiteral("已经完成导入数据：") + QString::number(rows) + QStringLiteral("条");
        message->setText(text);
        progress.setLabelText(text);
        progress.setValue(int(std::min<qint64>(rows, progress.maximum())));
        QApplication::processEvents();
        return !progress.wasCanceled();
    };
    const bool ok = job.run(*reader_, mapping, table_);
    progress.close();
    if (ok)
        imported_ = job.rowsImported();
    // The preview and the row count stay as they were; reading starts again from the first row.
    const QString table = reader_->selected();
    try {
        reader_->select(table);
    } catch (const ReadError &) {
    }
}

} // namespace transfer
