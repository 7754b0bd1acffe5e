// velbor-layouts: writes the starter layout parameter files (<name>.cs) from the table in
// starter_layouts.json, through the layout record, so the shipped layouts can be read and changed
// as text. Usage: velbor-layouts TABLE.json OUTPUT-FOLDER

#include "waybill/layout_record.h"
#include "waybill/units.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

using namespace waybill;

int fail(const QString &message)
{
    // Every failure goes through here, so main returns 1 after printing the message.
    std::fprintf(stderr, "velbor-layouts: %s\n", qPrintable(message));
    return 1;
}

// mm × 10 rounded with roundHalfEven gives the whole tenths that records store.
Tenths tenths(double mm) { return Tenths(roundHalfEven(mm * 10.0)); }

// Items are placed in millimetres from the top-left corner (left, top or top_fraction of the
// height) or from the bottom-right one (from_right, from_bottom).
QPoint place(const QJsonObject &item, double length, double height, DesignerScale scale)
{
    // from_right takes precedence over left; a missing key reads as 0, so an item with no x key
    // sits at x 0.
    const double x = item.contains(u"from_right") ? length - item[u"from_right"].toDouble() : item[u"left"].toDouble();
    double y = item[u"top"].toDouble();
    // The later assignments win: from_bottom overrides top_fraction, which overrides top.
    if (item.contains(u"top_fraction"))
        y = item[u"top_fraction"].toDouble() * height;
    if (item.contains(u"from_bottom"))
        y = height - item[u"from_bottom"].toDouble();
    // Positions are stored as canvas pixels at the layout's designer scale. For example, 170 mm
    // becomes 1700 tenths and then 340 px at 2 px/mm.
    return QPoint(scale.toCanvas(tenths(x)).value(), scale.toCanvas(tenths(y)).value());
}

FontEntry font(const QJsonObject &item)
{
    FontEntry entry;
    entry.name = item[u"font"].toString();
    // A missing size reads as 0; the colour keeps FontEntry's default.
    entry.pointSize = item[u"size"].toInt();
    return entry;
}

void fillSide(LayoutRecord &record, Side side, const QJsonObject &kind, double length, double height,
              DesignerScale scale)
{
    const bool recipient = side == Side::Recipient;
    const QJsonObject postal = kind[recipient ? u"recipient_postal" : u"sender_postal"].toObject();
    // The postal block is optional; without it the record's postal fields keep their defaults.
    if (!postal.isEmpty()) {
        record.setPostalColumn(side, postal[u"column"].toString());
        record.setPostalPos(side, place(postal, length, height, scale));
        record.setPostalFont(side, font(postal));
        record.setPostalSpacing(side, tenths(postal[u"pitch"].toDouble()));
    }
    const QJsonArray items = kind[recipient ? u"recipient" : u"sender"].toArray();
    // The count is set before the slots, which are numbered from 1.
    record.setSlotCount(side, int(items.size()));
    for (int k = 1; k <= items.size(); ++k) {
        const QJsonObject item = items[k - 1].toObject();
        record.setSlotColumn(side, k, item[u"column"].toString());
        record.setSlotPos(side, k, place(item, length, height, scale));
        record.setSlotFont(side, k, font(item));
        // setAlignment takes only a slot number, so it is set from the recipient side alone.
        if (recipient)
            record.setAlignment(k, Alignment::Left);
    }
}

LayoutRecord build(const QJsonObject &layout, const QJsonObject &kind)
{
    const QString name = layout[u"name"].toString();
    const double length = layout[u"length"].toDouble();
    const double height = layout[u"height"].toDouble();
    const DesignerScale scale = DesignerScale::forLayout(name, false);
    LayoutRecord record;
    record.setLength(tenths(length));
    record.setHeight(tenths(height));
    // Only 1 selects the vertical feed; any other value, or a missing one, gives the horizontal
    // feed.
    record.setFeed(kind[u"feed"].toInt() == 1 ? Feed::Vertical : Feed::Horizontal);
    fillSide(record, Side::Recipient, kind, length, height, scale);
    fillSide(record, Side::Sender, kind, length, height, scale);
    return record;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() != 3)
        return fail(QStringLiteral("usage: velbor-layouts TABLE.json OUTPUT-FOLDER"));
    QFile file(args[1]);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1").arg(args[1]));
    QJsonParseError error;
    // The parse error is checked explicitly, because a failed parse still returns an empty object
    // here.
    const QJsonObject table = QJsonDocument::fromJson(file.readAll(), &error).object();
    if (error.error != QJsonParseError::NoError)
        return fail(QStringLiteral("%1: %2").arg(args[1], error.errorString()));
    const QDir output(args[2]);
    if (!output.mkpath(QStringLiteral(".")))
        return fail(QStringLiteral("cannot create %1").arg(args[2]));
    for (const QJsonValue &entry : table[u"layouts"].toArray()) {
        const QJsonObject layout = entry.toObject();
        // Each layout's kind names a top-level key of the table that holds the shared slot
        // settings.
        const QJsonObject kind = table[layout[u"kind"].toString()].toObject();
        if (kind.isEmpty())
            return fail(QStringLiteral("%1: unknown kind").arg(layout[u"name"].toString()));
        QString why;
        const QString path = output.filePath(layout[u"name"].toString() + QStringLiteral(".cs"));
        // Stops at the first failure, so files written for earlier layouts stay in the folder.
        if (!build(layout, kind).writeFile(path, &why))
            return fail(why);
    }
    return 0;
}
