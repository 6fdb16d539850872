#pragma once

#include <QDialog>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

#include "plot/drawing.h"
#include "plot/rankpictures.h"

class QAbstractButton;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;

namespace rankora {

class ChartView;
class PosthocChoice;

// The page of pictures: the critical-difference diagram or the mean-rank plot
// of the last calculation (a switch chooses) for the comparison chosen (a
// test, and all pairs or a control: the same choice as on the details page),
// exported as PNG, SVG or PDF and copied to the clipboard. The window hands it the results of every
// calculation and marks it out of date when the table changes afterwards:
// a note above the greyed picture says so, and nothing is exported until the
// next calculation.
class ChartPage : public QWidget {
    Q_OBJECT

  public:
    explicit ChartPage(QWidget* parent = nullptr);
    ~ChartPage() override;

    // Shows the pictures of new results and ends the out-of-date state.
    // Throws rankora::Error when they cannot be drawn; the page then stays
    // as it was. A picture is laid out when it is first shown or exported,
    // so results of thousands of groups cost nothing while the page is hidden.
    void setDrawingInput(plot::DrawingInput input);
    // The table or alpha has changed since the results shown were calculated
    // (or not); `why`, when given, is the line above the greyed picture, and
    // the message of an export refused meanwhile.
    void setStale(bool stale, const QString& why = {});
    bool isStale() const { return stale_; }
    // No picture: an empty page, nothing to export. `why` is what the page
    // says in its place; without it, that there are no results yet.
    void clear(const QString& why = {});
    QString emptyText() const;
    bool hasPicture() const { return input_.has_value(); }

    plot::Picture picture() const { return picture_; }
    void setPicture(plot::Picture picture);
    // The picture chosen, laid out; null without results.
    const plot::Drawing* drawing() const;
    // The choice of the comparison drawn; the window keeps it in step with
    // the details page's.
    PosthocChoice* choice() const { return choice_; }

    // The exports behind the buttons, which ask for the file first. Each
    // throws rankora::Error when there is nothing current to export or the
    // file cannot be written.
    // exportPng gives the size of the image written, in pixels.
    QSize exportPng(const QString& path, int widthPx, double dpi) const;
    void exportSvg(const QString& path) const;
    void exportPdf(const QString& path) const;
    // The picture as an image (twice the screen size) and as SVG.
    void copyToClipboard() const;

    // The file of the workbook in use, asked at each export (empty: none):
    // the file dialog starts in its folder and names the picture after it
    // ("study cd.png"); without one, in the folder of the last export.
    void setWorkbookFile(std::function<QString()> workbookFile) {
        workbookFile_ = std::move(workbookFile);
    }

    static constexpr const char* kStaleNote =
        QT_TR_NOOP("The table has changed since this calculation: press calculate.");

  signals:
    // The outcome of an export or a copy, for the window's status bar: what
    // was written where, or that it failed and why.
    void reported(const QString& message);

  private:
    void updateState();
    const plot::Drawing& current() const;  // throws when nothing current
    // The button handlers: ask, export, show any error.
    void exportPngClick();
    void exportSvgClick();
    void exportPdfClick();
    void copyClick();
    QString askFile(const QString& title, const QString& suffix, const QString& filter);
    // Runs an export; the action returns what it did ("" when cancelled).
    void runExport(const std::function<QString()>& action);

    std::optional<plot::DrawingInput> input_;
    mutable std::optional<plot::Drawing> cd_;  // laid out when first needed
    mutable std::optional<plot::Drawing> means_;
    plot::Picture picture_ = plot::Picture::CdDiagram;
    bool stale_ = false;
    QString folder_;  // where the last export went
    std::function<QString()> workbookFile_;
    int pngWidth_ = 2000;
    int pngDpi_ = 300;

    QLabel* staleNote_ = nullptr;
    PosthocChoice* choice_ = nullptr;
    QRadioButton* cdButton_ = nullptr;
    QRadioButton* meansButton_ = nullptr;
    QPushButton* pngButton_ = nullptr;
    QPushButton* svgButton_ = nullptr;
    QPushButton* pdfButton_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    ChartView* view_ = nullptr;
};

// Asks the width in pixels and the resolution of a PNG export, showing the
// printed size that follows for a picture of the given proportions.
class PngExportDialog : public QDialog {
    Q_OBJECT

  public:
    PngExportDialog(int widthPx, int dpi, double heightPerWidth, QWidget* parent = nullptr);
    int widthPx() const;
    int dpi() const;

  private:
    void showPrintedSize();
    QSpinBox* width_;
    QSpinBox* dpi_;
    QLabel* printed_;
    double heightPerWidth_;
};

}  // namespace rankora
