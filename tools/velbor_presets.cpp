// velbor-presets: draws the envelope preview's six feeding pictures and writes its three
// instruction texts, the stock files of the settings folder. Usage: velbor-presets OUTPUT-FOLDER

#include "core/font_table.h"
#include "core/list_file.h"
#include "print/envelope_presets.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

// Every picture is 360 × 260 pixels, and the coordinates below are laid out for that size.
constexpr QSize kPicture(360, 260);

enum class Printer { Inkjet, Laser };
enum class Tray { Top, Bottom };

// The printer seen from the front, its body's top-left corner at the origin; the paper support
// rises above it, or the drawer stands open under it.
void drawPrinter(QPainter &p, Printer kind, Tray tray)
{
    // All coordinates here are relative to the body's corner; the caller translates the painter
    // first.
    const QRectF body(0, 0, 220, 90);
    p.setPen(QPen(QColor(60, 60, 60), 2));
    p.setBrush(kind == Printer::Inkjet ? QColor(225, 228, 235) : QColor(205, 210, 200));
    p.drawRoundedRect(body, 10, 10);
    p.setBrush(QColor(90, 90, 90));
    p.drawRect(QRectF(30, 30, 160, 8)); // where the printed sheet comes out
    p.setBrush(QColor(120, 200, 120));
    p.drawEllipse(QPointF(195, 70), 5, 5);
    p.setBrush(QColor(240, 240, 240));
    // The support is a trapezoid rising 60 px above the body; the drawer sits under the body from
    // y 90 to 116.
    if (tray == Tray::Top) {
        QPainterPath support;
        support.moveTo(40, 0);
        support.lineTo(55, -60);
        support.lineTo(165, -60);
        support.lineTo(180, 0);
        p.drawPath(support);
    } else {
        p.drawRect(QRectF(20, 90, 180, 26));
    }
    p.setPen(QColor(40, 40, 40));
    QFont f = core::faceFont(QStringLiteral("黑体"));
    f.setPixelSize(14);
    p.setFont(f);
    // The label's box stops 30 px short of the right side, leaving room for the lamp at x 195.
    p.drawText(QRectF(body.left(), 52, body.width() - 30, 20), Qt::AlignCenter,
               kind == Printer::Inkjet ? QStringLiteral("喷墨打印机") : QStringLiteral("激光打印机"));
}

// The sheet in the slot: its size, whether its long side runs across, and the postal-code boxes
// that show which way up it goes.
void drawSheet(QPainter &p, const QRectF &sheet, bool postalBoxes, const QString &label)
{
    p.setPen(QPen(QColor(120, 90, 30), 2));
    p.setBrush(QColor(250, 240, 210));
    p.drawRect(sheet);
    p.setPen(QPen(QColor(200, 30, 30), 1));
    p.setBrush(Qt::NoBrush);
    if (postalBoxes) {
        // Six 7 px boxes set 9 px apart along the sheet's top edge.
        for (int i = 0; i < 6; ++i)
            p.drawRect(QRectF(sheet.left() + 6 + i * 9, sheet.top() + 6, 7, 7));
        // The stamp box appears only on sheets at least 90 px wide, so the 60 px upright envelopes
        // get none and the 100 px drawer envelope gets one.
        if (sheet.width() >= 90)
            p.drawRect(QRectF(sheet.right() - 20, sheet.top() + 5, 14, 16)); // the stamp
    }
    p.setPen(QColor(60, 60, 60));
    QFont f = core::faceFont(QStringLiteral("宋体"));
    f.setPixelSize(12);
    p.setFont(f);
    p.drawText(sheet.adjusted(4, 14, -4, -4), Qt::AlignCenter | Qt::TextWordWrap, label);
}

void drawArrow(QPainter &p, QPointF from, QPointF to)
{
    p.setPen(QPen(QColor(0, 90, 200), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, to);
    // The two wings are 14 px lines drawn back from the tip at ±30° to the shaft.
    const QLineF back(to, from);
    QLineF wing = back;
    wing.setLength(14);
    for (double turn : {30.0, -30.0}) {
        QLineF w = wing;
        w.setAngle(back.angle() + turn);
        p.drawLine(w);
    }
}

void drawCaption(QPainter &p, const QString &caption)
{
    QFont f = core::faceFont(QStringLiteral("黑体"));
    f.setPixelSize(16);
    p.setFont(f);
    p.setPen(QColor(20, 20, 20));
    // The caption takes a 24 px band near the top, above the printer.
    p.drawText(QRectF(0, 6, kPicture.width(), 24), Qt::AlignCenter, caption);
}

struct Picture {
    Printer printer;
    Tray tray;
    QSizeF sheet; // as it goes into the slot, in picture pixels
    bool postalBoxes;
    QString label;
    QString caption;
};

QImage picture(const Picture &d)
{
    QImage image(kPicture, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    drawCaption(p, d.caption);
    // Into the support from above, or sideways into the open drawer.
    const QPointF printer = d.tray == Tray::Top ? QPointF(70, 144) : QPointF(130, 120);
    p.save();
    p.translate(printer);
    drawPrinter(p, d.printer, d.tray);
    p.restore();
    // With the printer at (70, 144), the sheet is centred on x 180, the body's middle, and its
    // bottom edge at y 134 lies inside the support, which spans y 84 to 144.
    if (d.tray == Tray::Top) {
        const QRectF sheet(180 - d.sheet.width() / 2, 134 - d.sheet.height(), d.sheet.width(), d.sheet.height());
        drawSheet(p, sheet, d.postalBoxes, d.label);
        drawArrow(p, QPointF(320, 70), QPointF(320, 130));
    } else {
        // The drawer runs from y 210 to 236 here, so the sheet is centred on its middle line, y
        // 223, and starts 10 px from the left.
        const QRectF sheet(10, 223 - d.sheet.height() / 2, d.sheet.width(), d.sheet.height());
        drawSheet(p, sheet, d.postalBoxes, d.label);
        // The arrow runs from 6 px right of the sheet to x 146. For the 100 px wide sheet, that is
        // from x 116.
        drawArrow(p, QPointF(sheet.right() + 6, 223), QPointF(printer.x() + 16, 223));
    }
    // The sheet is drawn after the printer, so it covers the part of the printer it overlaps.
    return image;
}

int fail(const QString &message)
{
    std::fprintf(stderr, "velbor-presets: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QGuiApplication is created so that drawing needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Installed before any drawing, because every text here is set through core::faceFont.
    core::installFontTable();
    if (argc != 2)
        return fail(QStringLiteral("usage: velbor-presets OUTPUT-FOLDER"));
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path()))
        return fail(QStringLiteral("cannot create ") + out.path());

    const QString envelope = QStringLiteral("信封：收件人在上，邮票角朝外");
    const QString form = QStringLiteral("快递单：正面朝上");
    // The order must match print::envelopePresets(), because the i-th picture is saved under the
    // i-th preset's file name.
    const std::array<Picture, 6> pictures{{
        {Printer::Inkjet, Tray::Top, {60, 100}, true, envelope, QStringLiteral("喷墨打印机  信封竖放上纸")},
        {Printer::Laser, Tray::Top, {60, 100}, true, envelope, QStringLiteral("激光打印机  信封竖放上纸")},
        {Printer::Inkjet, Tray::Top, {110, 70}, false, form, QStringLiteral("喷墨打印机  票据横放上纸")},
        {Printer::Inkjet, Tray::Top, {70, 100}, false, form, QStringLiteral("喷墨打印机  票据竖放上纸")},
        {Printer::Laser, Tray::Bottom, {100, 60}, true, envelope, QStringLiteral("激光打印机  信封放入下纸盒")},
        {Printer::Inkjet, Tray::Top, {110, 70}, false, QStringLiteral("特快专递单：第一联朝上"),
         QStringLiteral("特快专递详情单上纸")},
    }};
    for (size_t i = 0; i < pictures.size(); ++i) {
        const QString file = out.filePath(print::envelopePresets()[i].picture);
        // Saved as JPEG at quality 90; the first file that cannot be written stops the run.
        if (!picture(pictures[i]).save(file, "JPG", 90))
            return fail(QStringLiteral("cannot write ") + file);
    }

    // Each text is a title line followed by numbered steps, written one string per line.
    const std::pair<QString, QStringList> texts[] = {
        {QStringLiteral("喷墨垂直上纸.txt"),
         {QStringLiteral("信封竖放上纸："), QStringLiteral("1. 把信封短边朝下放入进纸口，正面朝上（喷墨）或朝下（激光），邮票角朝外。"),
          QStringLiteral("2. 把导纸板推到信封边上，不要夹紧。"),
          QStringLiteral("3. 预览中的白色纸张是横放的A4纸，信封内容应落在它的左上角。"),
          QStringLiteral("4. 内容整体偏了，就改“左边距”和“上边距”（单位0.1毫米）后再试印一张。")}},
        {QStringLiteral("喷墨水平上纸.txt"),
         {QStringLiteral("票据横放上纸："), QStringLiteral("1. 把快递单或票据正面朝上、上边朝下放入进纸口。"),
          QStringLiteral("2. 票据靠住进纸口左边，导纸板推到右边。"),
          QStringLiteral("3. 预览中的白色纸张是竖放的A4纸，票据内容应落在它的左上角。"),
          QStringLiteral("4. 多联单据请先用一张白纸试印，对好位置再放单据。")}},
        {QStringLiteral("特快专递上纸.txt"),
         {QStringLiteral("特快专递详情单上纸："), QStringLiteral("1. 撕下一份详情单，第一联朝上放入进纸口。"),
          QStringLiteral("2. 针式或喷墨打印机都请选用最厚纸张的设置。"),
          QStringLiteral("3. 打印前用复印纸试印一张，与详情单叠在一起对光查看位置。"),
          QStringLiteral("4. 位置不对时改“左边距”和“上边距”，每个单位是0.1毫米。")}},
    };
    for (const auto &[name, lines] : texts)
        if (!core::writeListFile(out.filePath(name), lines))
            return fail(QStringLiteral("cannot write ") + out.filePath(name));
    return 0;
}
