/*
 * Runs poppler's pdftotext with -bbox on a PDF and turns its XHTML output into one list of words
 * per page, each with the top-left corner of its box. findWord searches one page's list by exact
 * text.
 */
#include "pdf_text.h"

#include <QProcess>
#include <QRegularExpression>

namespace testing {

QList<QList<PdfWord>> pdfPages(const QString &pdf)
{
    // Captures xMin, yMin and the raw text between the tags. Any other attributes after yMin are
    // skipped by the [^>]* part.
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\"[^>]*>([^<]*)</word>"));
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    // If the tool cannot start or does not finish in two minutes, the output read below is empty
    // and no pages are returned.
    tool.waitForFinished(120000);
    QList<QList<PdfWord>> pages;
    const QString xhtml = QString::fromUtf8(tool.readAllStandardOutput());
    // Splitting on "<page " puts the document header in element 0, so mid(1) drops it. A page with
    // no words still adds an empty list, so page indexes stay aligned.
    for (const QString &page : xhtml.split(QStringLiteral("<page ")).mid(1)) {
        QList<PdfWord> words;
        for (const auto &m : word.globalMatch(page))
            words.append({m.captured(3), m.captured(1).toDouble(), m.captured(2).toDouble()});
        pages << words;
    }
    return pages;
}

std::optional<PdfWord> findWord(const QList<PdfWord> &words, const QString &text)
{
    for (const PdfWord &w : words) {
        // The first match in page order wins. std::nullopt is returned when no word matches.
        if (w.text == text)
            return w;
    }
    return std::nullopt;
}

} // namespace testing
