// One drag step on the designer canvas (the designer's move and the canvas repaint it causes),
// on a layout with 60 + 60 slots, 30 notes and a 2,000 × 1,200 background picture, offscreen.

#include "print/layout_canvas.h"
#include "waybill/layout_designer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace waybill;

// Times 200 drag steps of recipient slot 30. Each step is a designer move followed by a full
// render of the canvas into a pixmap of the layout's canvas size. It prints the median, the 95th
// percentile and the slowest step.
int main(int argc, char **argv)
{
    // Set before QApplication is built, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    core::ProgramFolder folder(dir.path());
    folder.ensure();

    LayoutRecord r;
    r.setLength(Tenths(5290)); // 2,000 × 1,200 pixels at 3.78
    r.setHeight(Tenths(3175));
    for (Side side : {Side::Recipient, Side::Sender}) {
        r.setSlotCount(side, 60);
        for (int k = 1; k <= 60; ++k) {
            r.setSlotColumn(side, k, QStringLiteral("字段%1").arg(k));
            // Six slots to a row, 300 apart, with rows 100 apart. Slot 13 lands at (340, 220) on
            // the recipient side and (490, 220) on the sender side. k runs to 60, so the last row
            // sits at y = 1020.
            r.setSlotPos(side, k, QPoint(40 + (k % 6) * 300 + (side == Side::Sender ? 150 : 0), 20 + (k / 6) * 100));
            r.setSlotFont(side, k, {QStringLiteral("宋体"), 12, QColor(0, 0, 0)});
        }
    }
    r.setNoteCount(30);
    for (int n = 1; n <= 30; ++n) {
        r.setNotePos(n, QPoint(60 * n, 1000));
        r.setNoteSize(n, QSize(120, 60));
        r.setNoteFont(n, {QStringLiteral("宋体"), 9, QColor(0, 0, 0)});
    }
    QString error;
    r.writeFile(folder.layouts() + QStringLiteral("国内DL信封.cs"), &error);
    QImage picture(2000, 1200, QImage::Format_RGB32);
    picture.fill(QColor(250, 245, 230));
    picture.save(folder.layouts() + QStringLiteral("国内DL信封.jpg"), "JPG");

    WaybillLayout layout(folder);
    // The tree entry matches the file name written above, without its .cs suffix.
    layout.TreeView3Click(layout.tree().find(QStringLiteral("国内DL信封")));
    LayoutDesigner designer(layout);
    print::LayoutCanvas canvas;
    canvas.setLayout(&layout);
    canvas.setDesigner(&designer);
    QPixmap target(layout.canvasSize());

    const ItemRef item{ItemRef::Kind::Slot, Side::Recipient, 30};
    const QPoint start = designer.itemPos(item);
    designer.press(item, start);
    QList<double> steps;
    for (int i = 1; i <= 200; ++i) {
        QElapsedTimer timer;
        timer.start();
        // Each step moves to a fresh offset from the press point, wrapping at 50 and 30, so the
        // slot stays in a small box around where it started.
        designer.moveTo(start + QPoint(i % 50, i % 30));
        canvas.render(&target);
        steps << timer.nsecsElapsed() / 1e6;
    }
    designer.release();
    std::sort(steps.begin(), steps.end());
    // With 200 sorted steps, the median is element 100 and the 95th percentile is element 190.
    std::printf("canvas %d x %d, 120 slots, 30 notes: drag step median %.2f ms, 95th percentile %.2f ms, max %.2f ms\n",
                layout.canvasSize().width(), layout.canvasSize().height(), steps[steps.size() / 2],
                steps[steps.size() * 95 / 100], steps.last());
    return 0;
}
