// The 3D scene service's conversion of a result animation (the stand-in's one-figure GLB) against the
// bare tool on the same file, in the same run: a conversion through the service (hash, lock, the tool
// into a partial folder, the rename) and an answer from its cache (hash and folder listing only).
#include "McScene3dService.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

struct Fixture {
    QTemporaryDir dir;
    QString glb;
    QString balsam = McScene3dService::locateBalsam();
    Fixture() {
        glb = dir.path() + "/actor1_vornia.glb";
        QProcess py;
        py.start("/usr/bin/python3", {"-c",
                                      "import sys; sys.path.insert(0, sys.argv[1])\n"
                                      "from zoroz_base.standin import glb\n"
                                      "glb.write_actors_glb(sys.argv[2], [1], 10.0)\n",
                                      QStringLiteral(VORNIA_SOURCE_DIR "/tools/standin-engine/python"), glb});
        py.waitForFinished(60000);
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_BareBalsamReference(benchmark::State& state) {
    Fixture& f = fixture();
    int n = 0;
    for (auto _ : state) {
        const QString out = f.dir.path() + QStringLiteral("/bare%1").arg(n++);
        QProcess p;
        p.start(f.balsam, {f.glb, "-o", out});
        p.waitForFinished(-1);
        state.PauseTiming();
        QDir(out).removeRecursively();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareBalsamReference)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_ServiceConversion(benchmark::State& state) {
    Fixture& f = fixture();
    const QString cache = f.dir.path() + "/cache";
    for (auto _ : state) {
        McScene3dService::convertGlb(f.glb, f.balsam, cache);
        state.PauseTiming();
        QDir(cache).removeRecursively();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ServiceConversion)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_ServiceCacheHit(benchmark::State& state) {
    Fixture& f = fixture();
    const QString cache = f.dir.path() + "/hit";
    McScene3dService::convertGlb(f.glb, f.balsam, cache);
    for (auto _ : state)
        benchmark::DoNotOptimize(McScene3dService::convertGlb(f.glb, f.balsam, cache));
}
BENCHMARK(BM_ServiceCacheHit)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
