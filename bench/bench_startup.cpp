// How soon the application shows something: the first frame of the splash window, and of the main
// window less the splash's fixed 1500 ms, each against the first frame of a bare Qt Quick window in a
// process of its own (the fastest sound way to put a Qt Quick window on screen). Every run is a fresh
// process with a fresh home folder and the caches of an earlier start, all on one virtual display; the
// two kinds alternate.
//
// Usage: bench_startup [--runs N] [--app PATH]. Without a display it starts itself again under
// xvfb-run.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kSplashMs = 1500.0;

qint64 monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int runBare(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nWindow { objectName: \"bareWindow\"; visible: true; width: 960; "
                    "height: 540; color: \"black\" }\n");
    return engine.rootObjects().isEmpty() ? 1 : app.exec();
}

// Milliseconds from starting the process to each window's first frame; empty when the run failed.
QMap<QString, double> timeOneStart(const QString& program, const QStringList& args, const QString& expect,
                                   bool preload, const QString& cacheDir) {
    QTemporaryDir dir;
    const QString report = dir.filePath("frames.txt");
    QDir().mkpath(dir.filePath("home"));
    QDir().mkpath(dir.filePath("config"));
    QDir().mkpath(dir.filePath("tmp"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir.filePath("home"));
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("TMPDIR", dir.filePath("tmp"));
    // The caches (the media framework's plugin registry, fonts) are those of a user who started the
    // program before: only the first start of a machine pays for building them.
    env.insert("XDG_CACHE_HOME", cacheDir);
    env.insert("VORN_BENCH_FRAMES", report);
    env.insert("VORN_BENCH_EXPECT", expect);
    env.remove("QT_QPA_PLATFORM");
    if (preload)
        env.insert("LD_PRELOAD", QStringLiteral(VORN_BENCH_FRAMES_LIB));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    const qint64 t0 = monotonicNs();
    p.start(program, args);
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        return {};
    }
    QMap<QString, double> out;
    QFile f(report);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            out.insert(QString::fromUtf8(parts[0]), double(parts[1].toLongLong() - t0) / 1e6);
    }
    return out;
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && QByteArray(argv[1]) == "--bare")
        return runBare(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("VORN_BENCH_UNDER_XVFB")) {
        std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                                const_cast<char*>("-s"), const_cast<char*>("-screen 0 1920x1080x24")};
        args.insert(args.end(), argv, argv + argc);
        args.push_back(nullptr);
        setenv("VORN_BENCH_UNDER_XVFB", "1", 1);
        execvp("xvfb-run", args.data());
        std::perror("xvfb-run");
        return 1;
    }
    QCoreApplication app(argc, argv);
    int runs = 7;
    QString appPath = QStringLiteral(VORN_APP_PATH);
    const QStringList a = app.arguments();
    for (int i = 1; i + 1 < a.size(); ++i) {
        if (a[i] == "--runs")
            runs = std::max(1, a[i + 1].toInt());
        else if (a[i] == "--app")
            appPath = a[i + 1];
    }
    std::vector<double> bare, splash, mainLess;
    int failed = 0;
    QTemporaryDir cache;
    // One start of each, untimed, fills the caches.
    timeOneStart(app.applicationFilePath(), {"--bare"}, "bare", false, cache.path());
    timeOneStart(appPath, {}, "splash,main", true, cache.path());
    for (int i = 0; i < runs; ++i) {
        const auto b = timeOneStart(app.applicationFilePath(), {"--bare"}, "bare", false, cache.path());
        const auto v = timeOneStart(appPath, {}, "splash,main", true, cache.path());
        if (!b.contains("bare") || !v.contains("splash") || !v.contains("main")) {
            ++failed;
            continue;
        }
        bare.push_back(b["bare"]);
        splash.push_back(v["splash"]);
        mainLess.push_back(v["main"] - kSplashMs);
    }
    QTextStream out(stdout);
    out << "start-up of " << appPath << ": " << bare.size() << " runs of each";
    if (failed)
        out << " (" << failed << " failed)";
    out << ", first frame after starting the process (median)\n";
    const double ref = median(bare);
    if (bare.empty() || ref <= 0) {
        out << "no run succeeded\n";
        return 1;
    }
    out << QString::asprintf("%-44s %9.1f ms  ratio %5.2f\n", "bare Qt Quick window", ref, 1.0);
    out << QString::asprintf("%-44s %9.1f ms  ratio %5.2f\n", "splash window", median(splash),
                             median(splash) / ref);
    out << QString::asprintf("%-44s %9.1f ms  ratio %5.2f\n", "main window less the splash's 1500 ms",
                             median(mainLess), median(mainLess) / ref);
    return failed ? 1 : 0;
}
