#pragma once
// Panel_xf: the designer canvas, a view of the loaded layout drawn by the print engine's routine.
// With a designer attached it forwards the user's gestures to it: drags, double clicks for fonts
// and dialogs, and a click on a note to edit its text in place.

#include "waybill/layout_designer.h"

#include <QWidget>

class QPlainTextEdit;
class QTimer;

namespace waybill {
class WaybillLayout;
}

namespace print {

class LayoutCanvas : public QWidget {
    Q_OBJECT
public:
    explicit LayoutCanvas(QWidget *parent = nullptr);
    void setLayout(const waybill::WaybillLayout *layout);
    // Makes the canvas editable through the designer of the layout shown.
    void setDesigner(waybill::LayoutDesigner *designer);
    // The layout was loaded or filled anew: size and draw it again.
    void layoutChanged();

    // The item drawn on top at a canvas point.
    waybill::ItemRef itemAt(QPoint point) const;
    // Opens the in-place editor on a note; its text is taken when the editor loses focus.
    void editNote(int note);
    QPlainTextEdit *noteEditor() const { return noteEditor_; }
    void finishNoteEdit();

Q_SIGNALS:
    // A position read-out for the status bar's message panel.
    void readout(const QString &text);
    // Double clicks: on a slot label or a postal digit, a note, the icon.
    void fontRequested(const waybill::ItemRef &item);
    void noteDialogRequested(int note);
    void iconDialogRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const waybill::WaybillLayout *layout_ = nullptr;
    waybill::LayoutDesigner *designer_ = nullptr;
    waybill::ItemRef pressed_;
    QPlainTextEdit *noteEditor_ = nullptr;
    int editedNote_ = 0;
    // A click on a note edits it unless a double click follows.
    QTimer *noteClick_ = nullptr;
    int clickedNote_ = 0;
};

} // namespace print
