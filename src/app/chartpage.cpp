#include "app/chartpage.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSpinBox>
#include <QStandardPaths>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>

#include "app/errorbox.h"
#include "app/posthocchoice.h"
#include "app/statusfeedback.h"
#include "core/error.h"
#include "core/names.h"
#include "plot/qt/drawingpainter.h"
#include "plot/svgwriter.h"
#include "plot/textmetrics.h"

namespace rankora {

namespace {

// The texts of the free functions below, for the translations.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(rankora::ChartPage)
};

}  // namespace

// The picture, as wide as the page allows (up to half again its own size)
// and as high as that makes it; the scroll area around it scrolls the rest.
// Hovering over a name, a point or a bar shows its tooltip.
class ChartView : public QWidget {
  public:
    using Source = std::function<const plot::Drawing*()>;
    explicit ChartView(Source drawing, QWidget* parent = nullptr)
        : QWidget(parent), drawing_(std::move(drawing)) {
        setObjectName(QStringLiteral("chartView"));
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    const QString& emptyText() const { return emptyText_; }
    void setEmptyText(const QString& text) {
        emptyText_ = text.isEmpty() ? Texts::tr("No results yet: press calculate.") : text;
        update();
    }

    // The drawing has changed (or its greying): shown at once when visible,
    // else when it is shown.
    void refresh(bool greyed) {
        greyed_ = greyed;
        fitTo(availableWidth_);
        update();
    }

    // The width the scroll area offers.
    void fitTo(int available) {
        availableWidth_ = std::max(available, 100);
        if (!isVisible()) return;
        const plot::Drawing* d = drawing_();
        if (d == nullptr) {
            resize(availableWidth_, 200);
            return;
        }
        scale_ = std::min(availableWidth_ / d->width, 1.5);
        resize(availableWidth_, static_cast<int>(std::ceil(d->height * scale_)));
    }

  protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        fitTo(availableWidth_);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Base));
        const plot::Drawing* drawing = drawing_();
        if (drawing == nullptr) {
            painter.setPen(palette().color(QPalette::PlaceholderText));
            painter.drawText(rect().adjusted(24, 0, -24, 0), Qt::AlignCenter | Qt::TextWordWrap,
                             emptyText_);
            return;
        }
        plot::paintDrawing(painter, *drawing, pictureRect(*drawing));
        if (greyed_) painter.fillRect(rect(), QColor(255, 255, 255, 160));
    }

    bool event(QEvent* e) override {
        const plot::Drawing* drawing = e->type() == QEvent::ToolTip ? drawing_() : nullptr;
        if (drawing != nullptr) {
            auto* help = static_cast<QHelpEvent*>(e);
            const QString tip = tooltipAt(*drawing, help->pos());
            if (tip.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), tip, this);
            return true;
        }
        return QWidget::event(e);
    }

  private:
    QRectF pictureRect(const plot::Drawing& d) const {
        const double w = d.width * scale_;
        return {(width() - w) / 2, 0, w, d.height * scale_};
    }

    // The tooltip of the shape under a point of the widget, nearest first.
    QString tooltipAt(const plot::Drawing& drawing, QPoint pos) const {
        const QRectF r = pictureRect(drawing);
        const double x = (pos.x() - r.x()) / scale_, y = (pos.y() - r.y()) / scale_;
        const double slack = 3 / scale_;
        const std::string* best = nullptr;
        double bestDistance = slack;
        auto consider = [&](const std::string& tip, double distance) {
            if (!tip.empty() && distance <= bestDistance) {
                best = &tip;
                bestDistance = distance;
            }
        };
        for (const plot::Shape& shape : drawing.shapes) {
            if (const auto* t = std::get_if<plot::Text>(&shape)) {
                const double w = plot::textWidth(t->text, t->size, t->bold);
                const double left = t->at.x - (t->anchor == plot::Anchor::Start    ? 0
                                               : t->anchor == plot::Anchor::Middle ? w / 2
                                                                                   : w);
                if (x >= left && x <= left + w && y >= t->at.y - t->size &&
                    y <= t->at.y + t->size * 0.3)
                    consider(t->tooltip, 0);
            } else if (const auto* c = std::get_if<plot::Circle>(&shape)) {
                consider(c->tooltip,
                         std::max(0.0, std::hypot(x - c->centre.x, y - c->centre.y) - c->radius));
            } else if (const auto* l = std::get_if<plot::Line>(&shape)) {
                const double dx = l->to.x - l->from.x, dy = l->to.y - l->from.y;
                const double len2 = dx * dx + dy * dy;
                const double along =
                    len2 > 0
                        ? std::clamp(((x - l->from.x) * dx + (y - l->from.y) * dy) / len2, 0.0, 1.0)
                        : 0;
                const double d =
                    std::hypot(x - (l->from.x + along * dx), y - (l->from.y + along * dy));
                consider(l->tooltip, std::max(0.0, d - l->width / 2));
            }
        }
        return best == nullptr ? QString() : QString::fromStdString(*best);
    }

    Source drawing_;
    QString emptyText_ = Texts::tr("No results yet: press calculate.");
    bool greyed_ = false;
    double scale_ = 1;
    int availableWidth_ = 640;
};

namespace {

// Resizes the view with the scroll area's viewport.
class FitToViewport : public QObject {
  public:
    FitToViewport(QScrollArea* area, ChartView* view) : QObject(area), area_(area), view_(view) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) view_->fitTo(area_->viewport()->width());
        return QObject::eventFilter(watched, event);
    }

  private:
    QScrollArea* area_;
    ChartView* view_;
};

QString withSuffix(QString path, const QString& suffix) {
    if (!path.isEmpty() && !sameName(QFileInfo(path).suffix().toStdString(), suffix.toStdString()))
        path += QLatin1Char('.') + suffix;
    return path;
}

}  // namespace

ChartPage::ChartPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chartPage"));
    folder_ = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder_.isEmpty() || !QDir(folder_).exists()) folder_ = QDir::homePath();

    staleNote_ = new QLabel(tr(kStaleNote));
    staleNote_->setObjectName(QStringLiteral("staleNote"));
    QFont bold = staleNote_->font();
    bold.setBold(true);
    staleNote_->setFont(bold);
    staleNote_->setStyleSheet(QStringLiteral("color: #a04000;"));
    staleNote_->hide();

    cdButton_ = new QRadioButton(tr("critical-difference diagram"));
    cdButton_->setObjectName(QStringLiteral("cdDiagramButton"));
    meansButton_ = new QRadioButton(tr("mean-rank plot"));
    meansButton_->setObjectName(QStringLiteral("meanRankPlotButton"));
    cdButton_->setChecked(true);
    auto* pictures = new QButtonGroup(this);
    pictures->addButton(cdButton_);
    pictures->addButton(meansButton_);
    connect(cdButton_, &QRadioButton::toggled, this, [this](bool on) {
        setPicture(on ? plot::Picture::CdDiagram : plot::Picture::MeanRankPlot);
    });

    auto button = [](const QString& text, const QString& name, const QString& tip) {
        auto* b = new QPushButton(text);
        b->setObjectName(name);
        b->setToolTip(tip);
        return b;
    };
    pngButton_ = button(tr("Export PNG…"), QStringLiteral("exportPng"),
                        tr("Save the picture as a PNG image of a chosen size and resolution"));
    svgButton_ = button(tr("Export SVG…"), QStringLiteral("exportSvg"),
                        tr("Save the picture as SVG, for editing or print"));
    pdfButton_ = button(tr("Export PDF…"), QStringLiteral("exportPdf"),
                        tr("Save the picture as a one-page PDF"));
    copyButton_ =
        button(tr("Copy"), QStringLiteral("copyPicture"), tr("Copy the picture to the clipboard"));
    connect(pngButton_, &QPushButton::clicked, this, [this] { exportPngClick(); });
    connect(svgButton_, &QPushButton::clicked, this, [this] { exportSvgClick(); });
    connect(pdfButton_, &QPushButton::clicked, this, [this] { exportPdfClick(); });
    connect(copyButton_, &QPushButton::clicked, this, [this] { copyClick(); });

    auto* bar = new QHBoxLayout;
    bar->addWidget(cdButton_);
    bar->addWidget(meansButton_);
    bar->addStretch();
    bar->addWidget(pngButton_);
    bar->addWidget(svgButton_);
    bar->addWidget(pdfButton_);
    bar->addWidget(copyButton_);

    view_ = new ChartView([this] { return drawing(); });
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("chartScroll"));
    scroll_->setWidget(view_);
    scroll_->setWidgetResizable(false);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setBackgroundRole(QPalette::Base);
    scroll_->viewport()->installEventFilter(new FitToViewport(scroll_, view_));

    choice_ = new PosthocChoice(QStringLiteral("chart"));
    auto* choiceLine = new QHBoxLayout;
    choiceLine->addWidget(choice_);
    choiceLine->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(staleNote_);
    layout->addLayout(choiceLine);
    layout->addLayout(bar);
    layout->addWidget(scroll_, 1);
    updateState();
}

ChartPage::~ChartPage() = default;

void ChartPage::setDrawingInput(plot::DrawingInput input) {
    plot::checkDrawingInput(input);
    input_ = std::move(input);
    cd_.reset();
    means_.reset();
    stale_ = false;
    updateState();
}

void ChartPage::setStale(bool stale, const QString& why) {
    if (!why.isEmpty()) staleNote_->setText(why);
    stale_ = stale;
    updateState();
}

void ChartPage::clear(const QString& why) {
    view_->setEmptyText(why);
    input_.reset();
    cd_.reset();
    means_.reset();
    stale_ = false;
    updateState();
}

QString ChartPage::emptyText() const {
    return view_->emptyText();
}

void ChartPage::setPicture(plot::Picture picture) {
    picture_ = picture;
    (picture == plot::Picture::CdDiagram ? cdButton_ : meansButton_)->setChecked(true);
    updateState();
}

const plot::Drawing* ChartPage::drawing() const {
    if (!input_) return nullptr;
    std::optional<plot::Drawing>& laidOut = picture_ == plot::Picture::CdDiagram ? cd_ : means_;
    if (!laidOut) laidOut = plot::layoutPicture(picture_, *input_);
    return &*laidOut;
}

void ChartPage::updateState() {
    staleNote_->setVisible(stale_ && input_.has_value());
    const bool current = input_.has_value() && !stale_;
    for (QPushButton* b : {pngButton_, svgButton_, pdfButton_, copyButton_}) b->setEnabled(current);
    choice_->setEnabled(current);
    view_->refresh(stale_);
}

const plot::Drawing& ChartPage::current() const {
    if (!input_) throw Error(tr("There is no picture yet: press calculate first").toStdString());
    if (stale_) throw Error(staleNote_->text().toStdString());
    return *drawing();
}

QSize ChartPage::exportPng(const QString& path, int widthPx, double dpi) const {
    return plot::writePng(current(), path, widthPx, dpi);
}

void ChartPage::exportSvg(const QString& path) const {
    plot::writeSvg(current(), path);
}

void ChartPage::exportPdf(const QString& path) const {
    plot::writePdf(current(), path);
}

void ChartPage::copyToClipboard() const {
    const plot::Drawing& d = current();
    auto* mime = new QMimeData;
    mime->setImageData(plot::renderImage(d, static_cast<int>(std::lround(d.width * 2)), 192));
    mime->setData(QStringLiteral("image/svg+xml"), QByteArray::fromStdString(plot::toSvg(d)));
    QApplication::clipboard()->setMimeData(mime);
}

// ---- the buttons ------------------------------------------------------------------

namespace {
// "Exported the diagram to study cd.png, 2000 × 1200 px".
QString exportedMessage(plot::Picture picture, const QString& path, const QSize& pixels = {}) {
    const QString what = picture == plot::Picture::CdDiagram ? Texts::tr("the diagram")
                                                             : Texts::tr("the mean-rank plot");
    QString message = Texts::tr("Exported %1 to %2").arg(what, QFileInfo(path).fileName());
    if (pixels.isValid())
        message += Texts::tr(", %1 × %2 px").arg(pixels.width()).arg(pixels.height());
    return message;
}
}  // namespace

void ChartPage::runExport(const std::function<QString()>& action) {
    try {
        const QString done = action();
        if (!done.isEmpty()) emit reported(done);
    } catch (const std::exception& e) {
        emit reported(failureMessage(tr("Export"), errorText(e)));
        showErrorBox(this, errorText(e));
    }
}

QString ChartPage::askFile(const QString& title, const QString& suffix, const QString& filter) {
    const bool cd = picture_ == plot::Picture::CdDiagram;
    QString base = cd ? QStringLiteral("cd-diagram") : QStringLiteral("mean-rank-plot");
    QString folder = folder_;
    // Beside the workbook in use, named after it.
    const QFileInfo book(workbookFile_ ? workbookFile_() : QString());
    if (!book.fileName().isEmpty() && book.absoluteDir().exists()) {
        folder = book.absolutePath();
        base =
            book.completeBaseName() + (cd ? QStringLiteral(" cd") : QStringLiteral(" mean ranks"));
    }
    const QString suggested = QDir(folder).filePath(base + QLatin1Char('.') + suffix);
    QFileDialog ask(this, title, suggested, filter);
    ask.setObjectName(QStringLiteral("exportFileDialog"));
    ask.setAcceptMode(QFileDialog::AcceptSave);
    ask.setFileMode(QFileDialog::AnyFile);
    ask.setDefaultSuffix(suffix);
    ask.selectFile(suggested);
    if (ask.exec() != QDialog::Accepted || ask.selectedFiles().isEmpty()) return {};
    const QString path = withSuffix(ask.selectedFiles().front(), suffix);
    folder_ = QFileInfo(path).absolutePath();
    return path;
}

void ChartPage::exportPngClick() {
    runExport([this] {
        const plot::Drawing& d = current();
        PngExportDialog options(pngWidth_, pngDpi_, d.height / d.width, this);
        if (options.exec() != QDialog::Accepted) return QString();
        pngWidth_ = options.widthPx();
        pngDpi_ = options.dpi();
        const QString path = askFile(tr("Export the picture as PNG"), QStringLiteral("png"),
                                     tr("PNG image (*.png)"));
        if (path.isEmpty()) return QString();
        return exportedMessage(picture_, path, exportPng(path, pngWidth_, pngDpi_));
    });
}

void ChartPage::exportSvgClick() {
    runExport([this] {
        current();
        const QString path = askFile(tr("Export the picture as SVG"), QStringLiteral("svg"),
                                     tr("SVG image (*.svg)"));
        if (path.isEmpty()) return QString();
        exportSvg(path);
        return exportedMessage(picture_, path);
    });
}

void ChartPage::exportPdfClick() {
    runExport([this] {
        current();
        const QString path = askFile(tr("Export the picture as PDF"), QStringLiteral("pdf"),
                                     tr("PDF document (*.pdf)"));
        if (path.isEmpty()) return QString();
        exportPdf(path);
        return exportedMessage(picture_, path);
    });
}

void ChartPage::copyClick() {
    runExport([this] {
        copyToClipboard();
        return tr("Picture copied to the clipboard");
    });
}

// ---- the PNG options -----------------------------------------------------------------

PngExportDialog::PngExportDialog(int widthPx, int dpi, double heightPerWidth, QWidget* parent)
    : QDialog(parent), heightPerWidth_(heightPerWidth) {
    setObjectName(QStringLiteral("pngExportDialog"));
    setWindowTitle(tr("Export PNG"));
    width_ = new QSpinBox;
    width_->setObjectName(QStringLiteral("pngWidth"));
    width_->setRange(100, 20000);
    width_->setSingleStep(100);
    width_->setSuffix(tr(" px"));
    width_->setValue(widthPx);
    dpi_ = new QSpinBox;
    dpi_->setObjectName(QStringLiteral("pngDpi"));
    dpi_->setRange(36, 2400);
    dpi_->setSingleStep(50);
    dpi_->setSuffix(tr(" dpi"));
    dpi_->setValue(dpi);
    printed_ = new QLabel;
    printed_->setObjectName(QStringLiteral("pngPrintedSize"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(width_, &QSpinBox::valueChanged, this, [this] { showPrintedSize(); });
    connect(dpi_, &QSpinBox::valueChanged, this, [this] { showPrintedSize(); });

    auto* form = new QFormLayout;
    form->addRow(tr("Width:"), width_);
    form->addRow(tr("Resolution:"), dpi_);
    form->addRow(tr("Printed size:"), printed_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    showPrintedSize();
}

int PngExportDialog::widthPx() const {
    return width_->value();
}
int PngExportDialog::dpi() const {
    return dpi_->value();
}

void PngExportDialog::showPrintedSize() {
    const double w = width_->value();
    const double h = std::round(w * heightPerWidth_);
    const double cm = 2.54 / dpi_->value();
    printed_->setText(
        tr("%1 × %2 px, %3 × %4 cm").arg(w).arg(h).arg(w * cm, 0, 'f', 1).arg(h * cm, 0, 'f', 1));
}

}  // namespace rankora
