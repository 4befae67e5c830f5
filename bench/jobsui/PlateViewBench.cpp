// The plate view as the operator sees it: a full repaint of a 600 x 300 mm plate holding 300
// labelled jobs at the zoom that shows the whole plate, and one step of dragging ten selected
// jobs (the move handler with snapping and the collision push, then the repaint of what it
// marked). Runs on Qt's offscreen platform.
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobEnvironment.h"
#include "jobs/KX_RulerModel.h"
#include "jobsui/CPlatteView.h"
#include "jobsui/KX_PlateViewEnvironment.h"
#include "jobsui/KX_RulerFrame.h"

#include <QApplication>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

class BenchEnvironment : public KX_PlateViewEnvironment {
public:
    int32_t GetUsableWidthUm() const override { return 600000; }
    int32_t GetUsableHeightUm() const override { return 300000; }
};

// 20 columns x 15 rows of 25 x 16 mm jobs, 30 x 20 mm apart.
void FillPlate(CPlatteDoc& doc) {
    *doc.GetPlatte().GetWidthPtr() = 600;
    *doc.GetPlatte().GetHeightPtr() = 300;
    for (int row = 0; row < 15; ++row) {
        for (int column = 0; column < 20; ++column) {
            auto* job = new KX_Job;
            const int n = row * 20 + column;
            job->SetDataFileName("job" + std::to_string(n) + ".tsf");
            job->SetNumber(std::to_string(1000 + n));
            job->SetName("Nameplate " + std::to_string(n));
            job->SetActive(true);
            job->SetSizeRect({0, 0, 25000, 16000});
            job->SetPosition({column * 30000 + 2000, row * 20000 + 2000});
            job->SetSelected(row == 7 && column < 10);
            doc.GetJobs().InsertSorted(job);
        }
    }
}

struct Scene {
    BenchEnvironment env;
    CPlatteDoc doc;
    std::unique_ptr<KX_RulerFrame> frame;

    Scene() {
        KX_PlateViewEnvironment::Install(&env);
        FillPlate(doc);
        frame = std::make_unique<KX_RulerFrame>(doc);
        frame->GetView().SetPixelsPerMetre(3780);
        frame->resize(1280, 700);
        frame->show();
        frame->GetView().OnInitialUpdate();
        for (int i = 1; i <= 20; ++i) {
            frame->GetTopRuler().GetModel().AddSnapLine(static_cast<int16_t>(i), i * 29000.0, 0);
        }
        QCoreApplication::processEvents();
    }
    ~Scene() {
        frame.reset();
        KX_PlateViewEnvironment::Install(nullptr);
    }
};

void BM_FullRepaint300Jobs(benchmark::State& state) {
    Scene scene;
    CPlatteView& view = scene.frame->GetView();
    for (auto _ : state) {
        view.viewport()->repaint();
    }
    state.counters["zoom"] = scene.doc.GetZoom();
    state.counters["um_per_px"] = view.GetScaledDC().GetScale();
}
BENCHMARK(BM_FullRepaint300Jobs)->Unit(benchmark::kMillisecond);

void BM_DragStep(benchmark::State& state) {
    Scene scene;
    CPlatteView& view = scene.frame->GetView();
    QWidget* port = view.viewport();
    const KX_ScaledDC& dc = view.GetScaledDC();
    const QPoint press = dc.PointToDevice({10000, 150000});
    const auto send = [port](QEvent::Type type, QPoint at, Qt::MouseButton button,
                             Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, port->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(port, &event);
    };
    send(QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    int step = 0;
    for (auto _ : state) {
        // Back and forth over 40 pixels: through snap lines and into the neighbours' way.
        const int dx = (step++ % 40) - 20;
        send(QEvent::MouseMove, press + QPoint(dx, dx / 2), Qt::NoButton, Qt::LeftButton);
        port->repaint(view.GetPendingRepaint());
    }
    send(QEvent::MouseButtonRelease, press, Qt::LeftButton, Qt::NoButton);
}
BENCHMARK(BM_DragStep)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
