// A 2 GiB video upload over HTTPS to the loopback cloud (a program of its own, which reads and drops
// the body): the uploader's streamed PUT against `curl -T` of the same file to the same server, in the
// same run, and the uploader's peak memory growth.

#include "CloudHttp.h"
#include "VideoUploader.h"
#include "VornUgc.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// "VmRSS" (now) or "VmHWM" (the peak so far) of this process, in KiB.
long rssKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 size = argc > 1 ? QString(argv[1]).toLongLong() : 2LL * 1024 * 1024 * 1024;
    const char* debugKey = "bench-debug-key";
    QTemporaryDir dir;

    // The file: real bytes, written in pieces (the page cache then serves both readers alike).
    const QString video = dir.filePath("take_cam01.mp4");
    {
        // Written in pieces of 8 MiB, released before the peak is measured.
        QFile f(video);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        QByteArray piece(8 << 20, '\0');
        for (int i = 0; i < piece.size(); ++i)
            piece[i] = char((i * 2654435761u) >> 24);
        for (qint64 left = size; left > 0; left -= piece.size())
            f.write(piece.constData(), std::min<qint64>(left, piece.size()));
    }

    QDir().mkpath(dir.filePath("tls"));
    QProcess cloud;
    cloud.setProgram(QStringLiteral(VORN_FAKECLOUD_PATH));
    cloud.setArguments({"--tls", dir.filePath("tls"), "--debug-key", debugKey, "--discard-uploads"});
    cloud.start();
    std::string base, ca;
    while (cloud.waitForReadyRead(10000)) {
        while (cloud.canReadLine()) {
            const std::string line = cloud.readLine().trimmed().toStdString();
            if (line.rfind("authority: ", 0) == 0)
                ca = line.substr(11);
            if (line.rfind("base: ", 0) == 0)
                base = line.substr(6);
        }
        if (!base.empty())
            break;
    }
    if (base.empty() || ca.empty()) {
        std::cerr << "the loopback cloud did not start\n";
        return 1;
    }
    vorn::cloud::setTrustedAuthorityFile(QString::fromStdString(ca));
    vorn::cloud::VornUgc api(debugKey, base + "/ugc/graphql");
    auto creator = [&](const std::string& type, const std::string& name) {
        return api.files_create(type, name);
    };

    auto curlOnce = [&] {
        const std::string url = creator("mp4", "curl")["presigned_url"];
        QElapsedTimer t;
        t.start();
        const int rc =
            QProcess::execute("curl", {"-sS", "-o", "/dev/null", "--fail", "--cacert",
                                       QString::fromStdString(ca), "-T", video, QString::fromStdString(url)});
        const double s = t.nsecsElapsed() / 1e9;
        return rc == 0 ? s : -1.0;
    };
    long progressReports = 0;
    auto oursOnce = [&] {
        vorn::cloud::SinglePartVideoUploader up(video, "take_cam01", "take_cam01", creator,
                                                [&](const QString&, int) { ++progressReports; });
        QElapsedTimer t;
        t.start();
        try {
            up.upload();
        } catch (const std::exception& e) {
            std::cerr << "upload failed: " << e.what() << "\n";
            return -1.0;
        }
        return t.nsecsElapsed() / 1e9;
    };

    // The growth is the peak during the uploads over what the process held just before them.
    // Writing 5 to clear_refs resets the peak to the current size (Linux), so VmHWM afterwards is the
    // peak of the uploads alone.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long rssBefore = rssKiB("VmRSS");
    std::vector<double> curl, ours;
    for (int round = 0; round < 2; ++round) {
        curl.push_back(curlOnce());
        ours.push_back(oursOnce());
    }
    const long rssAfter = rssKiB("VmHWM");
    cloud.terminate();
    cloud.waitForFinished(5000);

    const double mib = double(size) / (1024 * 1024);
    std::printf("file: %.0f MiB over HTTPS to 127.0.0.1\n", mib);
    for (size_t i = 0; i < curl.size(); ++i)
        std::printf("round %zu: curl -T %.2f s (%.0f MiB/s), uploader %.2f s (%.0f MiB/s), ratio %.2f\n",
                    i + 1, curl[i], mib / curl[i], ours[i], mib / ours[i], curl[i] / ours[i]);
    const double bestCurl = std::min(curl[0], curl[1]), bestOurs = std::min(ours[0], ours[1]);
    std::printf("best: uploader throughput / curl throughput = %.2f\n", bestCurl / bestOurs);
    std::printf("peak RSS growth during the uploads: %.1f MiB (progress reports: %ld)\n",
                (rssAfter - rssBefore) / 1024.0, progressReports);
    return 0;
}
