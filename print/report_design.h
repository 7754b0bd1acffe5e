#pragma once
// Table report designs: set/<name>.tbl, one binary block of 9,580 bytes, little-endian. The
// block is kept as read and every field is read and written in place, so padding and the
// bytes of unused column entries survive a round trip unchanged. Knows nothing of widgets.

#include "core/program_folder.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace print {

// One printed column: its name, its width in millimetres as decimal text, and the alignment
// of its values ("居中", "左齐" or "右齐").
struct ReportColumn {
    QString name;
    QString width;
    QString alignment;
    bool operator==(const ReportColumn &) const = default;
};

class ReportDesign {
public:
    static constexpr int kSize = 9580;
    static constexpr int kMaxColumns = 100;

    // A design never read: all zeros.
    ReportDesign();

    // Refuses a block that is not one design or whose column count is outside 0..100.
    static std::optional<ReportDesign> fromBytes(const QByteArray &bytes, QString *error);
    const QByteArray &bytes() const { return bytes_; }

    QString title() const;
    void setTitle(const QString &text);
    QString titleFontName() const;
    void setTitleFontName(const QString &name);
    int titleFontSize() const;
    void setTitleFontSize(int points);
    int titlePosition() const; // mm from the top of the page to the title's top
    void setTitlePosition(int mm);
    QString bodyFontName() const;
    void setBodyFontName(const QString &name);
    int bodyFontSize() const;
    void setBodyFontSize(int points);
    bool wrapLines() const;
    void setWrapLines(bool on);

    int columnCount() const; // bounded to 0..100
    ReportColumn column(int index) const; // index from 0
    void setColumn(int index, const ReportColumn &column);
    QList<ReportColumn> columns() const;
    // False, changing nothing, beyond 100 columns.
    bool setColumns(const QList<ReportColumn> &columns);
    bool appendColumn(const ReportColumn &column);
    void removeColumn(int index);
    // Exchanges two columns in place; no entry serves as scratch space.
    void swapColumns(int a, int b);

    int rowHeight() const;
    void setRowHeight(int mm);
    QString pageNumberPosition() const;
    void setPageNumberPosition(const QString &position);
    int paperHeight() const; // 0.1 mm
    void setPaperHeight(int tenths);
    int paperWidth() const; // 0.1 mm
    void setPaperWidth(int tenths);
    int leftMargin() const;
    void setLeftMargin(int mm);
    int rightMargin() const;
    void setRightMargin(int mm);
    int topMargin() const;
    void setTopMargin(int mm);
    int bottomMargin() const;
    void setBottomMargin(int mm);
    int orientation() const; // 1 portrait, 0 landscape
    void setOrientation(int value);
    QString paperName() const;
    void setPaperName(const QString &name);

    // The first column whose width is no number, with the message naming it; nullopt when all are.
    std::optional<QString> badWidth() const;

private:
    explicit ReportDesign(QByteArray bytes);
    qint32 int32At(int offset) const;
    void setInt32At(int offset, qint32 value);
    QString stringAt(int offset, int capacity) const;
    void setStringAt(int offset, int capacity, const QString &text);
    void setColumnCount(int count);

    QByteArray bytes_;
};

// Width of a column in millimetres; nullopt when the text is no number.
std::optional<double> columnWidth(const ReportColumn &column);

// The page-number positions in the order offered.
QStringList pageNumberPositions();

// A new column of a design: width "20", values "左齐".
ReportColumn InitBiaoGeLie(const QString &name);
// A new design over the given columns (at most 100 of them) with the defaults of a new design.
ReportDesign InitBiaoGe(const QStringList &columns);

// nullopt with an empty *error when the file does not exist; a file that is not one design is
// refused with a message naming it.
std::optional<ReportDesign> Readbg(const QString &path, QString *error);
// Written under a temporary name and put in place when complete.
bool Writebg(const QString &path, const ReportDesign &design, QString *error);

// What the print step prints ("打印全部", "打印当前页" or "选择范围" with its pages).
struct PrintRange {
    enum Choice { All, Current, Select };
    Choice choice = Current;
    int first = 1;
    int last = 1;
    bool operator==(const PrintRange &) const = default;
};
// Every page of the range, odd pages or even pages.
enum class PageFilter { All = 0, Odd = 1, Even = 2 };

// The pages a range prints on a report of `pages` pages while `current` is shown: a range
// whose last page exceeds the count is lowered to it, and its first page to the last.
QList<int> rangePages(const PrintRange &range, int current, int pages, PageFilter filter);
// "打印范围设定错误！" for a chosen range whose last page is before its first.
std::optional<QString> checkRange(const PrintRange &range);

// The report files of the settings folder: the designs, biaogeList, morenbiaoge and printPage.
class ReportFiles {
public:
    explicit ReportFiles(const core::ProgramFolder &folder);

    // A name with "/", "\" or a leading "." would leave the settings folder or hide a file.
    static std::optional<QString> badName(const QString &name);
    QString designPath(const QString &name) const;

    QStringList designList() const;
    bool writeDesignList(const QStringList &names) const;
    std::optional<QString> currentDesign() const;
    bool setCurrentDesign(const QString &name) const;

    std::optional<PrintRange> printPage() const;
    bool writePrintPage(const PrintRange &range) const;
    bool removePrintPage() const;

    // The design in force for a view: the named design file, or, when there is none, a new
    // design over every column of the view.
    std::optional<ReportDesign> designFor(const QString &name, const QStringList &viewColumns, QString *error) const;

private:
    QString path(const QString &file) const;
    core::ProgramFolder folder_;
};

} // namespace print
