#include "core/font_table.h"

#include <QHash>
#include <QRawFont>
#include <QtEndian>

namespace core {
namespace {

// Debian's Simplified Chinese faces (fonts-arphic-uming, fonts-arphic-ukai, fonts-wqy-microhei).
// Their embedded subsets map each glyph back to one character, so text copied from our PDFs is
// the text printed; the Noto CJK faces map 一, 人, 大 … to Kangxi radicals there. Debian has no
// Fangsong face: the Fangsong names take the Song face.
const QString kSong = QStringLiteral("AR PL UMing CN");
const QString kKai = QStringLiteral("AR PL UKai CN");
const QString kHei = QStringLiteral("WenQuanYi Micro Hei");

const QHash<QString, QString> &table()
{
    static const QHash<QString, QString> faces = [] {
        QHash<QString, QString> t;
        for (const char *name : {"宋体", "新宋体", "宋体-18030", "新宋体-18030", "SimSun", "NSimSun", "华文宋体", "STSong",
                                 "华文中宋", "STZhongsong", "仿宋", "仿宋_GB2312", "FangSong", "FangSong_GB2312",
                                 "华文仿宋", "STFangsong"})
            t.insert(QString::fromUtf8(name).toCaseFolded(), kSong);
        for (const char *name : {"楷体", "楷体_GB2312", "KaiTi", "KaiTi_GB2312", "华文楷体", "STKaiti"})
            t.insert(QString::fromUtf8(name).toCaseFolded(), kKai);
        for (const char *name : {"黑体", "SimHei", "微软雅黑", "Microsoft YaHei", "华文黑体", "STHeiti", "华文细黑",
                                 "STXihei", "幼圆", "YouYuan", "等线", "DengXian"})
            t.insert(QString::fromUtf8(name).toCaseFolded(), kHei);
        return t;
    }();
    return faces;
}

qint16 be16(const QByteArray &table, int offset)
{
    return table.size() >= offset + 2 ? qFromBigEndian<qint16>(table.constData() + offset) : 0;
}

// The em box's top above the baseline in ems: the typographic ascender where the typographic
// ascender and descender span exactly one em (as in the Song and Kai faces), otherwise the
// ideographic em box's 0.88 em, which the CJK faces share.
qreal emTopInEms(const QFont &font)
{
    static QHash<QString, qreal> known;
    const QString family = font.families().value(0, font.family());
    if (const auto it = known.constFind(family); it != known.constEnd())
        return *it;
    QFont probe(font);
    probe.setPixelSize(1000);
    const QRawFont raw = QRawFont::fromFont(probe);
    const QByteArray os2 = raw.fontTable("OS/2");
    const QByteArray head = raw.fontTable("head");
    const int unitsPerEm = quint16(be16(head, 18));
    const int ascender = be16(os2, 68);
    const int descender = be16(os2, 70);
    const qreal ems = unitsPerEm > 0 && ascender > 0 && ascender - descender == unitsPerEm
                          ? qreal(ascender) / unitsPerEm
                          : 0.88;
    known.insert(family, ems);
    return ems;
}

} // namespace

QString simplifiedChineseFace(const QString &name)
{
    return table().value(name.trimmed().toCaseFolded(), name);
}

QFont faceFont(const QString &name)
{
    QFont font;
    font.setFamilies({simplifiedChineseFace(name), kSong});
    return font;
}

qreal emTop(const QFont &font)
{
    const qreal em = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
    return em * emTopInEms(font);
}

void installFontTable()
{
    for (auto it = table().begin(); it != table().end(); ++it)
        QFont::insertSubstitutions(it.key(), {it.value(), kSong});
}

} // namespace core
