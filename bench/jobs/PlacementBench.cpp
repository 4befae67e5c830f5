// The automatic placement of one more job on a plate that already holds n jobs, each placed by
// the same search (25 x 16 mm jobs on a 600 x 300 mm plate, so the plate fills in rows).
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobEnvironment.h"

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace {

class BenchEnvironment : public KX_JobEnvironment {
public:
    BenchEnvironment() { Install(this); }
    ~BenchEnvironment() override { Install(nullptr); }
    double GetUsableWidth() const override { return 600; }
    double GetUsableHeight() const override { return 300; }
    int32_t GetUsableWidthUm() const override { return 600000; }
    int32_t GetUsableHeightUm() const override { return 300000; }
};

class StandInView : public platform::CView {
public:
    void OnUpdate(platform::CView*, long, platform::CObject*) override {}
};

constexpr int32_t kJobWidth = 25000;
constexpr int32_t kJobHeight = 16000;

void FillPlate(CPlatteDoc& doc, int count) {
    for (int i = 0; i < count; ++i) {
        KX_COORD at;
        if (doc.FindAutoJobPosition({0, 0, kJobWidth, kJobHeight}, at, false) == 0) {
            throw std::runtime_error("the plate is full");
        }
        auto* job = new KX_Job;
        job->SetSizeRect({0, 0, kJobWidth, kJobHeight});
        job->SetPosition(at);
        doc.GetJobs().InsertSorted(job);
    }
}

void BM_PlaceOneMoreJob(benchmark::State& state) {
    BenchEnvironment env;
    StandInView view;
    CPlatteDoc doc;
    doc.AddView(&view);
    FillPlate(doc, static_cast<int>(state.range(0)));
    KX_COORD at;
    for (auto _ : state) {
        int found = doc.FindAutoJobPosition({0, 0, kJobWidth, kJobHeight}, at, false);
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(at);
    }
    state.counters["jobs"] = static_cast<double>(doc.GetJobCount());
}
BENCHMARK(BM_PlaceOneMoreJob)->Arg(10)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
