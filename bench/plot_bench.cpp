// The pictures of the results for k = 30 and k = 200 groups: laying out each
// picture and writing its SVG, painting it into an image 2000 pixels wide
// (300 dpi, the chart page's default PNG export), the same encoded as PNG,
// writing a PDF, and the diagram as the picture placed into a workbook.
//
//   QT_QPA_PLATFORM=offscreen build/bench/plot_bench [--benchmark_filter=...]
//
// The inputs are those of the layout tests: 30 groups with long names (two
// lines each in the diagram), 200 with short ones (names thinned). The
// painting needs the fonts of a QGuiApplication, so main() makes one.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include "pictureinputs.h"
#include "plot/qt/drawingpainter.h"
#include "plot/rankpictures.h"
#include "plot/svgwriter.h"

namespace {

using rankora::plot::Picture;

rankora::plot::DrawingInput input(int k) {
    return testing_inputs::manyGroups(k, k <= 30);
}

Picture pictureOf(const benchmark::State& state) {
    return state.range(1) == 0 ? Picture::CdDiagram : Picture::MeanRankPlot;
}

void BM_LayoutAndSvg(benchmark::State& state) {
    const auto in = input(static_cast<int>(state.range(0)));
    const Picture picture = pictureOf(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(rankora::plot::toSvg(rankora::plot::layoutPicture(picture, in)));
}

void BM_Paint(benchmark::State& state) {
    const auto drawing =
        rankora::plot::layoutPicture(pictureOf(state), input(static_cast<int>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(rankora::plot::renderImage(drawing, 2000, 300));
}

void BM_Png(benchmark::State& state) {
    const auto drawing =
        rankora::plot::layoutPicture(pictureOf(state), input(static_cast<int>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(rankora::plot::pngBytes(drawing, 2000, 300));
}

void BM_Pdf(benchmark::State& state) {
    const auto drawing =
        rankora::plot::layoutPicture(pictureOf(state), input(static_cast<int>(state.range(0))));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.pdf"));
    for (auto _ : state) rankora::plot::writePdf(drawing, path);
}

// The diagram as the picture placed beside a report in a workbook: laid
// out, painted 2.5 times as fine as its size, and encoded as PNG.
void BM_WorkbookPicture(benchmark::State& state) {
    const auto in = input(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) bytes = rankora::plot::cdDiagramRaster(in).png.size();
    state.counters["png_kB"] = static_cast<double>(bytes) / 1e3;
}

// Arguments: k, picture (0 the critical-difference diagram, 1 the mean-rank plot).
void pictures(benchmark::internal::Benchmark* b) {
    b->ArgNames({"k", "means"})->Unit(benchmark::kMillisecond);
    for (int k : {30, 200})
        for (int picture : {0, 1}) b->Args({k, picture});
}

BENCHMARK(BM_LayoutAndSvg)->Apply(pictures);
BENCHMARK(BM_Paint)->Apply(pictures);
BENCHMARK(BM_Png)->Apply(pictures);
BENCHMARK(BM_Pdf)->Apply(pictures);
BENCHMARK(BM_WorkbookPicture)->ArgName("k")->Arg(30)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
