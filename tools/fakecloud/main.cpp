// vornia-fakecloud: the loopback cloud as a program, for demonstrations.
//   vornia-fakecloud [--port N] [--tls DIR] [--run-seconds S] [--debug-key KEY] [--upload-pause-ms MS]
//   [--discard-uploads] [--outputs-dir DIR] [--control FILE]
// With --tls it makes a test authority and a server certificate in DIR (the authority is DIR/ca.pem) and
// serves HTTPS. It prints the addresses to point the application at and runs until interrupted.
// With --control FILE it reads FILE whenever it appears, carries out its lines and removes it, so that
// faults can be switched on and off while the application runs (write it elsewhere and rename it there):
//   fault PATH_PREFIX STATUS [TIMES]   answer requests under the path with that HTTP status
//   drop PATH_PREFIX [TIMES]           cut the connection of such requests after a few bytes
//   clear                              no faults from now on
//   jobs-fail on|off                   jobs and volumes created from now on fail (or finish)

#include "FakeCloud.h"
#include "TestAuthority.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) {
    g_stop = 1;
}

// Carries out the lines of the control file, when there is one, and removes it.
void applyControl(fakecloud::FakeCloud& cloud, const std::string& file) {
    std::ifstream in(file);
    if (!in)
        return;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        if (verb.empty())
            continue;
        if (verb == "fault" || verb == "drop") {
            fakecloud::Fault f;
            f.kind = verb == "fault" ? fakecloud::Fault::HttpStatus : fakecloud::Fault::Drop;
            words >> f.pathPrefix;
            if (verb == "fault")
                words >> f.status;
            if (!(words >> f.times))
                f.times = -1;
            cloud.addFault(f);
        } else if (verb == "clear") {
            cloud.clearFaults();
        } else if (verb == "jobs-fail") {
            std::string on;
            words >> on;
            cloud.setJobsFail(on == "on");
        } else {
            std::cerr << "vornia-fakecloud: unknown control line: " << line << "\n";
            continue;
        }
        std::cout << "control: " << line << std::endl;
    }
    in.close();
    std::remove(file.c_str());
}
} // namespace

int main(int argc, char** argv) {
    fakecloud::Options options;
    std::string tlsDir;
    int runSeconds = 20;
    std::string outputsDir; // volume/ and job/ files served as the outputs of finished runs
    std::string controlFile;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << a << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--port")
            options.port = std::atoi(next().c_str());
        else if (a == "--tls")
            tlsDir = next();
        else if (a == "--run-seconds")
            runSeconds = std::atoi(next().c_str());
        else if (a == "--debug-key")
            options.debugKey = next();
        else if (a == "--discard-uploads")
            options.keepUploads = false;
        else if (a == "--upload-pause-ms")
            options.uploadPauseMs = std::atoi(next().c_str());
        else if (a == "--outputs-dir")
            outputsDir = next();
        else if (a == "--control")
            controlFile = next();
        else {
            std::cerr << "usage: vornia-fakecloud [--port N] [--tls DIR] [--run-seconds S] [--debug-key KEY] "
                         "[--upload-pause-ms MS] [--discard-uploads] [--outputs-dir DIR] [--control FILE]\n";
            return 2;
        }
    }
    try {
        if (!tlsDir.empty()) {
            const fakecloud::CertFiles certs = fakecloud::makeCertificates(tlsDir);
            options.certFile = certs.certFile;
            options.keyFile = certs.keyFile;
            std::cout << "authority: " << certs.caFile << "\n";
        }
        fakecloud::FakeCloud cloud(options);
        cloud.setRunDuration(std::chrono::seconds(runSeconds));
        if (!outputsDir.empty())
            cloud.loadOutputsDir(outputsDir);
        cloud.start();
        std::cout << "base: " << cloud.baseUrl() << "\n"
                  << "identity domain: " << cloud.domain() << "\n"
                  << "client id: " << options.clientId << "\n"
                  << "audience: " << options.audience << std::endl;
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        while (!g_stop) {
            if (!controlFile.empty())
                applyControl(cloud, controlFile);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        cloud.stop();
    } catch (const std::exception& e) {
        std::cerr << "vornia-fakecloud: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
