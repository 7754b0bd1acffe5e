#pragma once
// TntableName "请输入新表名称": the name of a new table.

#include <QDialog>

class QLineEdit;

namespace maintenance {

class TntableName : public QDialog {
    Q_OBJECT
public:
    explicit TntableName(QWidget *parent = nullptr);
    QLineEdit *Edit1 = nullptr;

    // Shows the dialog modally: the typed name after "确定" or Enter, empty after "取消" or closing.
    static QString ask(QWidget *parent);
};

} // namespace maintenance
