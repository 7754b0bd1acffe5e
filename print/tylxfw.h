#pragma once
// Tylxfw "预览信封打印效果": the current record's waybill on a sheet at a zoom, drawn by the print
// routine as a 600 dpi printer prints it; the whole-print offsets edited here go straight to the
// designer; six feeding presets size the sheet and offer offset corrections; "打印" prints the
// page shown.

#include "print/envelope_presets.h"
#include "waybill/waybill_layout.h"

#include <QDialog>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QScrollArea;
class QToolButton;

namespace print {

class PaperPanel;

// What the preview reads from and writes to the main window.
struct TylxfwContext {
    QStringList searchFields;
    Offsets offsets; // the run state's, as the designer's boxes hold them
    // The designer's "左边距" and "上边距" take every offset set here.
    std::function<void(const Offsets &)> offsetsChanged;
    // Fills the layout from the current record; the message of a failed fill.
    std::function<std::optional<QString>()> fill;
    // Moves the current table's dataset by one record back (−1) or on (+1).
    std::function<void(int)> move;
    // The current record's number and the dataset's record count.
    std::function<std::pair<int, int>()> position;
    // Whether the user's group may print (打印信封).
    std::function<bool()> mayPrint;
};

class Tylxfw : public QDialog {
    Q_OBJECT
public:
    Tylxfw(waybill::WaybillLayout &layout, TylxfwContext context, QWidget *parent = nullptr);

    QLineEdit *Edit1, *Edit2; // "第", "共"
    QLineEdit *Edit3, *Edit4; // "左边距", "上边距"
    QComboBox *zoomBox;
    std::array<QToolButton *, 6> presetButtons;

    const PaperSize &sheet() const { return sheet_; }
    double zoom() const { return zoom_; }
    const Offsets &offsets() const { return context_.offsets; }
    QWidget *sheetPanel() const;
    // The instruction text shown, empty while none.
    QString instructions() const;

    void setZoom(const QString &zoom);
    // A preset of the strip, from 0: sheet, feeding picture, instructions, then its corrections.
    void choosePreset(int index);
    void step(int delta);
    // The page shown at that many device dots per millimetre of paper.
    void drawSheet(QPainter &painter, double dotsPerMm) const;
    // The page shown on its own sheet; the printer dialog first when asked. False when nothing
    // was printed.
    bool printShown(QPrinter &printer, bool askPrinter);

private:
    void refill();
    void showPosition();
    void sizeSheet();
    void offsetEdited(QLineEdit *box);
    void setOffsets(const Offsets &offsets);
    void placeGuide(PictureSide side);

    waybill::WaybillLayout &layout_;
    TylxfwContext context_;
    PaperSize sheet_;
    double zoom_ = 2.0;
    QScrollArea *scroll_;
    PaperPanel *panel_;
    QWidget *lower_;
    QScrollArea *guideArea_; // the feeding picture and its instructions
    QWidget *guide_;
    QLabel *picture_;
    QLabel *text_;
};

} // namespace print
