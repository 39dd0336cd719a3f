// Loading JSON files with many members: time per MB must not grow with the file. Files of one shape (a
// take file whose "cameraVideoIds" holds N entries) from 0.1 MB to 3 MB, each read four ways in one run:
//   tokens only  - nlohmann's SAX parser with a handler that keeps nothing: the reference, the least
//                  any parse of the text costs;
//   readJsonFile - our linear parse into ordered_json;
//   take file    - McTake::checkTakeFile: read, parse and walk the take file into its records;
//   ordered parse - nlohmann's own ordered_json::parse, which finds each key linearly (quadratic; only
//                  run up to 0.3 MB).
// Counters: MB is the file size, ms_per_MB the mean time per iteration divided by it.

#include "FileLimits.h"
#include "JsonFile.h"
#include "McTake.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>

namespace {

std::unique_ptr<QTemporaryDir> g_dir;
std::map<long, QString> g_takeDirs; // size in KB -> take folder

QString takeDirFor(long kb) {
    auto it = g_takeDirs.find(kb);
    if (it != g_takeDirs.end())
        return it->second;
    std::string text = R"({"takeId":"take_1","takeName":"walk","takeType":"Action",)"
                       R"("createdDate":"2026-01-01T00:00:00.000000","videoDuration":1000,)"
                       R"("isValidForRun":true,"cameraVideoIds":{)";
    const std::size_t target = std::size_t(kb) * 1000;
    for (int i = 1; text.size() < target; ++i) {
        const std::string n = std::to_string(i);
        text +=
            (i > 1 ? "," : "") + ("\"cam" + std::string(7 - n.size(), '0') + n + "\":\"walk_cam" + n + "\"");
    }
    text += "}}";
    const QString dir = g_dir->path() + "/take_" + QString::number(kb);
    QDir().mkpath(dir);
    QFile f(McTake::TakeMetaPath(dir));
    if (!f.open(QIODevice::WriteOnly) || f.write(text.data(), qint64(text.size())) != qint64(text.size()))
        std::abort();
    g_takeDirs[kb] = dir;
    return dir;
}

std::string fileText(long kb) {
    QFile f(McTake::TakeMetaPath(takeDirFor(kb)));
    if (!f.open(QIODevice::ReadOnly))
        std::abort();
    return f.readAll().toStdString();
}

void perMb(benchmark::State& state, std::size_t bytes) {
    const double mb = double(bytes) / 1e6;
    state.counters["MB"] = mb;
    state.counters["ms_per_MB"] = benchmark::Counter(
        mb * 1e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

struct NullHandler : nlohmann::json_sax<nlohmann::ordered_json> {
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }
};

void BM_TokensOnly(benchmark::State& state) {
    const std::string text = fileText(state.range(0));
    for (auto _ : state) {
        NullHandler h;
        benchmark::DoNotOptimize(nlohmann::ordered_json::sax_parse(text, &h));
    }
    perMb(state, text.size());
}

void BM_ReadJsonFile(benchmark::State& state) {
    const std::string path =
        QFile::encodeName(McTake::TakeMetaPath(takeDirFor(state.range(0)))).toStdString();
    for (auto _ : state)
        benchmark::DoNotOptimize(vorn::formats::readJsonFile(path, vorn::formats::FileKind::TakeFile));
    perMb(state, fileText(state.range(0)).size());
}

void BM_TakeFile(benchmark::State& state) {
    const QString dir = takeDirFor(state.range(0));
    for (auto _ : state) {
        const QString error = McTake::checkTakeFile(dir);
        if (!error.isEmpty())
            state.SkipWithError(error.toStdString().c_str());
    }
    perMb(state, fileText(state.range(0)).size());
}

void BM_OrderedParse(benchmark::State& state) {
    const std::string text = fileText(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::ordered_json::parse(text));
    perMb(state, text.size());
}

// Sizes in KB.
BENCHMARK(BM_TokensOnly)->Arg(100)->Arg(300)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadJsonFile)->Arg(100)->Arg(300)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TakeFile)->Arg(100)->Arg(300)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderedParse)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    g_dir = std::make_unique<QTemporaryDir>();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_dir.reset();
    return 0;
}
