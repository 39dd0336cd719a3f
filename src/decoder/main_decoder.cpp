// vornia-decoder: the video decoder process the player starts. It is given its end of the command
// channel, the wake descriptor and the shared area as inherited descriptors, and the log folder:
//   vornia-decoder --channel-fd N --wake-fd N --shared-fd N [--log-dir DIR]

#include "DecoderTransport.h"
#include "Log.h"
#include "SyncVideoDecoderService.h"

#include <QByteArray>
#include <QDir>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace {

int fdArgument(const char* text) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!text[0] || *end || v < 3 || v > 65535)
        return -1;
    // Only descriptors that are really open, and of the expected kind, are taken.
    if (fcntl(int(v), F_GETFD) < 0)
        return -1;
    return int(v);
}

int usage(const char* message) {
    vorn::log::error("Error starting the video decoder service: {}", message);
    vorn::log::info("the VideoDecoderService process exitted");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // A closed channel is noticed on reading; a write to it must not kill the process.
    std::signal(SIGPIPE, SIG_IGN);
    int channel = -1, wakeFd = -1, shared = -1;
    std::string logDir;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--channel-fd" && hasValue)
            channel = fdArgument(argv[++i]);
        else if (a == "--wake-fd" && hasValue)
            wakeFd = fdArgument(argv[++i]);
        else if (a == "--shared-fd" && hasValue)
            shared = fdArgument(argv[++i]);
        else if (a == "--log-dir" && hasValue)
            logDir = argv[++i];
        else
            return usage(("unknown argument " + a).c_str());
    }
    if (!logDir.empty())
        vorn::log::setup(logDir, "vorn_desktop_decode_");
    if (channel < 0 || wakeFd < 0 || shared < 0)
        return usage("the command channel, the wake descriptor and the shared area must be given");
    int type = 0;
    socklen_t len = sizeof type;
    if (getsockopt(channel, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_SEQPACKET)
        return usage("the command channel is not a packet socket");
    // None of the three goes on to other processes.
    for (int fd : {channel, wakeFd, shared})
        fcntl(fd, F_SETFD, FD_CLOEXEC);

    int rc = 0;
    try {
        vorn::decoder::SharedArea area;
        if (!area.attach(shared))
            return usage(area.errorString().toUtf8().constData());
        vorn::decoder::SyncVideoDecoderService service(area, channel, wakeFd);
        service.start();
    } catch (const std::exception& e) {
        vorn::log::error("Error starting the video decoder service: {}", e.what());
        rc = 1;
    }
    vorn::log::info("the VideoDecoderService process exitted");
    return rc;
}
