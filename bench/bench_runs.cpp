// A status update of a run record (lock, compose the record, write the file through a temporary file and
// a rename) against writing the same JSON object with the shared file helper alone, in the same run.
#include "ActionLocalRunData.h"
#include "JsonFile.h"
#include "McTakeRun.h"
#include "RunType.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A record as a local action run leaves it: 12 cameras, a full system information map, settings.
void fill(McTakeRun& run) {
    run.initRunData(RunType::ActionLocal);
    BaseRunData* d = run.data();
    QVariantMap info;
    for (int i = 0; i < 20; ++i)
        info.insert(QStringLiteral("key_%1").arg(i), QStringLiteral("value of some length %1").arg(i));
    d->setSysInfo(info);
    for (int c = 1; c <= 12; ++c)
        d->setCamVideoDelayCrop(QStringLiteral("cam%1").arg(c, 2, 10, QChar('0')), {9000, c * 3});
    run.setActionSettings(McActionSettingsData{});
}

void BM_WriteJsonFileReference(benchmark::State& state) {
    QTemporaryDir dir;
    McTakeRun run(dir.path(), nullptr);
    fill(run);
    const nlohmann::ordered_json j = run.data()->to_dict();
    const std::string path = (dir.path() + "/ref.json").toStdString();
    for (auto _ : state)
        vorn::formats::writeJsonFile(path, j);
}
BENCHMARK(BM_WriteJsonFileReference)->Unit(benchmark::kMicrosecond);

void BM_RunRecordStatusUpdate(benchmark::State& state) {
    QTemporaryDir dir;
    McTakeRun run(dir.path(), nullptr);
    fill(run);
    double progress = 0;
    for (auto _ : state)
        run.data()->updateStatusProgress(QStringLiteral("Running"), progress += 0.5,
                                         QStringLiteral("Tracking"));
}
BENCHMARK(BM_RunRecordStatusUpdate)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
