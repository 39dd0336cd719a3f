// Reading and writing an engine calibration pickle that holds a 1080p image, against Debian's Python
// doing the same with the same file in the same run (pickle.load / pickle.dump, NumPy 1.24).
//
// Counters: python_ms is Python's mean time for the same operation, x_python our mean time divided by it
// (below 1 is faster than Python).

#include "Pickle.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace vorn::formats;
namespace fs = std::filesystem;

namespace {

fs::path g_dir;
// Filled once by runPythonReference before the benchmarks run; measure looks up its divisor here
// by operation and protocol number.
std::map<std::string, double> g_pythonMs; // "read2", "read4", "write2", "write4"

// Writes the calibration files with Python and times Python on them; prints "name ms" lines.
const char* const PythonScript = R"PY(
import os, pickle, sys, time
import numpy as np
d = sys.argv[1]
rng = np.random.default_rng(1)
calib = {
    "deviceId": "", "cameraId": "cam01", "imgWidth": 1920, "imgHeight": 1080,
    "K": np.array([[1400.0, 0, 960], [0, 1400.0, 540], [0, 0, 1]], dtype=np.float32),
    "distCoeffs": np.zeros((5, 1), dtype=np.float32), "Rt": np.eye(3, 4, dtype=np.float32),
    "R": np.eye(3, dtype=np.float32), "t": np.zeros(3, dtype=np.float32), "hasK": True, "hasRt": True,
    "frame": rng.integers(0, 256, (1080, 1920, 3), dtype=np.uint8),
}
def mean_ms(f, n=30):
    f(); f()
    t = time.perf_counter()
    for _ in range(n):
        f()
    return (time.perf_counter() - t) * 1000.0 / n
for p in (2, 4):
    path = os.path.join(d, "calib_p%d.pkl" % p)
    with open(path, "wb") as f:
        pickle.dump(calib, f, protocol=p)
    def load():
        with open(path, "rb") as f:
            pickle.load(f)
    def dump():
        out = os.path.join(d, "py_out.pkl")
        with open(out, "wb") as f:
            pickle.dump(calib, f, protocol=p)
            f.flush()
            os.fsync(f.fileno())
    print("read%d %.6f" % (p, mean_ms(load)))
    print("write%d %.6f" % (p, mean_ms(dump)))
)PY";

// The script runs each operation twice untimed, then 30 times for the mean. It also leaves
// calib_p2.pkl and calib_p4.pkl in g_dir, which the benchmarks read, so this call must come before
// them.
bool runPythonReference() {
    const fs::path script = g_dir / "reference.py";
    // The unnamed stream closes at the end of this statement, so the script is complete on disk
    // before Python opens it.
    std::ofstream(script) << PythonScript;
    const std::string cmd =
        std::string(VORNIA_TEST_PYTHON) + " '" + script.string() + "' '" + g_dir.string() + "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return false;
    char line[256];
    while (std::fgets(line, sizeof line, p)) {
        std::istringstream in(line);
        std::string name;
        double ms = 0;
        if (in >> name >> ms)
            g_pythonMs[name] = ms;
    }
    // pclose waits for Python and returns its exit status; it stands first so that the pipe is
    // closed whatever was read. Four names, two operations at two protocols, are required because
    // a missing one would later read as 0 and become the divisor.
    return ::pclose(p) == 0 && g_pythonMs.size() == 4;
}

// Keeps its own clock because the mean is needed here, inside the benchmark, to form the ratio: 30
// ms over 10 iterations is 3 ms, and against 6 ms for Python x_python is 0.5.
template <class F> void measure(benchmark::State& state, const std::string& ref, F&& f) {
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    const double ours = total / double(state.iterations());
    state.counters["python_ms"] = g_pythonMs[ref];
    state.counters["x_python"] = ours / g_pythonMs[ref];
}

void readCalibration(benchmark::State& state) {
    const int protocol = int(state.range(0));
    const std::string path = (g_dir / ("calib_p" + std::to_string(protocol) + ".pkl")).string();
    measure(state, "read" + std::to_string(protocol), [&] {
        PyValue v = readPickleFile(path, vorn::formats::FileKind::CalibPickle);
        benchmark::DoNotOptimize(v);
    });
}

void writeCalibration(benchmark::State& state) {
    const int protocol = int(state.range(0));
    // The value comes from the protocol 4 file for both arguments; the script pickles the same
    // object at each protocol, so only the protocol written differs. Loading happens once, ahead
    // of the timing.
    const PyValue value =
        readPickleFile((g_dir / "calib_p4.pkl").string(), vorn::formats::FileKind::CalibPickle);
    const std::string out = (g_dir / "cpp_out.pkl").string();
    measure(state, "write" + std::to_string(protocol), [&] { writePickleFile(out, value, {protocol}); });
}

// The arguments are the protocols the script covers: another number would have neither an input
// file nor a Python time.
BENCHMARK(readCalibration)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(writeCalibration)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/bench_formats_XXXXXX";
    if (!::mkdtemp(tmpl))
        return 1;
    g_dir = tmpl;
    if (!runPythonReference()) {
        std::fprintf(stderr, "bench_formats: the Python reference (%s with NumPy) did not run\n",
                     VORNIA_TEST_PYTHON);
        fs::remove_all(g_dir);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(g_dir);
    return 0;
}
