#pragma once
// The labels and boxes an entry form builds at run time inside its scroll box, one per field,
// bound to a dataset; Enter and double-clicks in a box are reported by its index.

#include "data/db_controls.h"

#include <QList>
#include <QObject>

class QLabel;

namespace entry {

// Shows a box as a drop-down list, or as a plain edit line when it has no list.
void setDropDown(QComboBox *box, bool dropDown);
// Whether `text` may go into a field of `type`: any text for text fields, a number or nothing
// for number fields.
bool fitsField(const QString &text, wire::FieldType type);
// The value `text` gives a field of `type`: the text, or for number fields its number (null for
// no text); nullopt for text that is not a number.
std::optional<QVariant> fieldValue(const QString &text, wire::FieldType type);
// Replaces a box's list, keeping the text it shows.
void fillList(QComboBox *box, const QStringList &values);

class EntryBoxes : public QObject {
    Q_OBJECT
public:
    struct Options {
        int fontPointSize = 10;
        int minWidth = 60;
        bool readOnlyNames = true; // the read-only names stay read-only
        bool allReadOnly = false;
        QStringList readOnlyFields; // further fields that are read-only
    };

    // `contents` is the scroll box's widget; it grows with the boxes.
    explicit EntryBoxes(QWidget *contents, int scrollWidth, QObject *parent = nullptr);

    // Frees the previous boxes and builds one label and box per field of `dataSet`.
    void build(data::ClientDataSet &dataSet, const QStringList &fields, const Options &options);
    void clear();

    int count() const { return int(boxes_.size()); }
    const QList<data::DBComboBox *> &boxes() const { return boxes_; }
    const QList<QLabel *> &labels() const { return labels_; }
    data::DBComboBox *box(int index) const { return boxes_.value(index); }
    data::DBComboBox *box(const QString &field) const;
    QString field(int index) const;
    void focusBox(int index);
    // The index of the first number box whose text is not a number, else -1.
    int firstNumberMismatch() const;

Q_SIGNALS:
    void enterPressed(int index);
    void doubleClicked(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *contents_;
    int scrollWidth_;
    QList<data::DBComboBox *> boxes_;
    QList<QLabel *> labels_;
    QList<wire::FieldType> types_;
};

// Makes a box bound to a number field write only numbers (or nothing) into its field.
void bindNumberBox(data::DBComboBox *box, wire::FieldType type);

// While alive, posting `dataSet` first runs `numbersFit`; when that is false (it has shown its
// notice) the post is abandoned and the record stays in edit.
class NumberGuard {
public:
    NumberGuard(data::ClientDataSet &dataSet, std::function<bool()> numbersFit);
    ~NumberGuard();
    NumberGuard(const NumberGuard &) = delete;
    NumberGuard &operator=(const NumberGuard &) = delete;

private:
    data::ClientDataSet &dataSet_;
    data::ClientDataSet::Event previous_;
};

} // namespace entry
