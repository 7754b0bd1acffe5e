#pragma once
// The words of a PDF file as poppler reads them back (pdftotext -bbox), with where they lie.

#include <QList>
#include <QString>

#include <optional>

namespace testing {

struct PdfWord {
    QString text;
    double xMin = 0, yMin = 0; // the top-left corner of the word's box, in points
};

// The words of each page.
QList<QList<PdfWord>> pdfPages(const QString &pdf);
std::optional<PdfWord> findWord(const QList<PdfWord> &words, const QString &text);

} // namespace testing
