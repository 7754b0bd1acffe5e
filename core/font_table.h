#pragma once
// The one font table of the forms: the face names layouts and forms carry (宋体, 黑体, 楷体_GB2312 …)
// lead to Simplified Chinese faces installed here, and every font falls back on the Simplified
// Chinese Song face for characters its own face lacks, so no character takes a Japanese form.
// The designer canvas, PDF files and printers all take their fonts from here.

#include <QFont>
#include <QString>

namespace core {

// The installed face standing in for a face name; a name the table does not know comes back as it is.
QString simplifiedChineseFace(const QString &name);
// A font of that face name with the Song face behind it.
QFont faceFont(const QString &name);
// How far the top of the font's em box lies above its baseline, in the font's pixels.
qreal emTop(const QFont &font);
// The table as font substitutions too, for widgets that name their faces themselves.
void installFontTable();

} // namespace core
