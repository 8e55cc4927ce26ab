// What the waiting dialog costs a long loop: reading a point list with the
// points dialog updated after every point, against the same read with no
// dialog at all. Runs on an X server (tests/run-under-xvfb.sh).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <string>

#include "dialogs/CWaitDlg.h"
#include "formats/PointFile.h"
#include "model/ProgressDialogs.h"
#include "textio/RecordReader.h"

namespace {

const std::string& PointText() {
    static const std::string text = [] {
        const int n = 1000000;
        std::string s = std::to_string(n) + "\n";
        char line[64];
        for (int i = 0; i < n; ++i) {
            std::snprintf(line, sizeof line, "%f %f %f\n", i * 0.001, (i % 997) * 0.01, (i % 13) * 0.5);
            s += line;
        }
        return s;
    }();
    return text;
}

void Read(benchmark::State& state, bool withDialog) {
    const std::string& text = PointText();
    for (auto _ : state) {
        pavio::BoundsTracker bounds;
        pavio::textio::NumberScanner in(text, "bench.pnt");
        std::unique_ptr<pavio::CWaitDlg> dialog;
        std::unique_ptr<pavio::BarProgress> bar;
        if (withDialog) {
            dialog = std::make_unique<pavio::CWaitDlg>(pavio::WaitDialogKind::PointsLoad, nullptr);
            bar = std::make_unique<pavio::BarProgress>(*dialog, pavio::wait::kPointsBar);
        }
        auto points = pavio::ReadPointFile(in, bounds, bar.get());
        benchmark::DoNotOptimize(points.data());
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}

void ReadPointsWithoutDialog(benchmark::State& state) { Read(state, false); }
void ReadPointsWithWaitDialog(benchmark::State& state) { Read(state, true); }
BENCHMARK(ReadPointsWithoutDialog)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ReadPointsWithWaitDialog)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Prints the cost of the dialog as a ratio of the two runs.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const double t = run.GetAdjustedRealTime();
            if (run.benchmark_name().find("NoDialog") != std::string::npos) m_reference = t;
            else if (m_reference > 0) std::printf("waiting dialog / no dialog: %.3f\n", t / m_reference);
        }
    }

private:
    double m_reference = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
