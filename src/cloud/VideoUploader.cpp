/*
 * Sends one video to the cloud: opens it, obtains a file record, then streams the file to the
 * record's address in a single PUT. The HTTP client pulls the body piece by piece through a
 * FileReader, which reports progress as it reads. Success is told through the completion callback,
 * while failures leave upload() as exceptions, so the caller has to report those. The timeout is
 * the one value shared by uploads on different threads.
 */
#include "VideoUploader.h"

#include "CloudHttp.h"
#include "Log.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::cloud {
namespace {

// Atomic because uploads on several threads read it. Each upload takes its value once, so a change
// reaches only later ones.
std::atomic<int> g_timeoutSeconds{60};

// The file opened for reading without blocking; a regular file only.
class OpenFile {
public:
    explicit OpenFile(const QString& path) {
        const QByteArray native = QFile::encodeName(path);
        // Without O_NONBLOCK, opening a named pipe that has no writer would hang here, before the
        // file type can be tested. O_CLOEXEC keeps the descriptor out of programs the process
        // starts.
        m_fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0)
            throw std::runtime_error("Cannot open " + native.toStdString() + ": " + std::strerror(errno));
        struct stat st {};
        // A destructor does not run for an object whose constructor throws, so the descriptor is
        // closed by hand on this path.
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(m_fd);
            throw std::runtime_error("Not a regular file: " + native.toStdString());
        }
        m_size = std::uint64_t(st.st_size);
    }
    ~OpenFile() { ::close(m_fd); }
    int fd() const { return m_fd; }
    std::uint64_t size() const { return m_size; }

private:
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

} // namespace

std::string UploadFailure::text() const {
    switch (m_kind) {
    case Proxy:
        return "ProxyError";
    case Ssl:
        return "SSLError";
    case Http:
        return "HTTPError";
    case Connection:
        return "ConnectionError";
    case Timeout:
        return "Connection timeout";
    }
    // The switch covers every Kind; only a value outside the enum gets here.
    return "ConnectionError";
}

FileReader::FileReader(int fd, int progressOffset, UploadProgressCallback progress, std::uint64_t totalSize,
                       QString videoId)
    : m_fd(fd)
    , m_offset(progressOffset)
    , m_progress(std::move(progress))
    , m_total(totalSize)
    , m_videoId(std::move(videoId)) {}

// Progress counts bytes taken from disk, not bytes the server has confirmed. A signal that
// interrupts the read is no error, and the read is simply repeated.
std::size_t FileReader::read(char* buffer, std::size_t n) {
    ssize_t got;
    do {
        got = ::read(m_fd, buffer, n);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        throw std::runtime_error(std::string("Reading the video failed: ") + std::strerror(errno));
    m_read += std::uint64_t(got);
    if (m_progress) {
        // Multiplying first keeps the integer division exact enough: 50 of 200 bytes gives 25,
        // reported as 28 with an offset of 3. From 97 percent on the sum is capped at 100. An
        // empty file counts as 100 and avoids a division by zero.
        const std::uint64_t pct = m_total > 0 ? m_read * 100 / m_total : 100;
        m_progress(m_videoId, int(std::min<std::uint64_t>(pct + std::uint64_t(m_offset), 100)));
    }
    return std::size_t(got);
}

BaseVideoUploader::BaseVideoUploader(QString filePath, std::string name, QString videoId,
                                     UploadProgressCallback progress, UploadCompletionCallback completion)
    : m_filePath(std::move(filePath))
    , m_name(std::move(name))
    , m_videoId(std::move(videoId))
    , m_progress(std::move(progress))
    , m_completion(std::move(completion)) {}

void BaseVideoUploader::reportProgress() {
    reportProgress(m_totalSize > 0 ? int(m_bytesUploaded * 100 / m_totalSize) : 0);
}

void BaseVideoUploader::reportProgress(int percent) {
    if (m_progress)
        m_progress(m_videoId, percent);
}

// The id is passed only if the record holds it as a string; before a record exists the JSON is
// null and the callback gets no id.
void BaseVideoUploader::reportCompletion(bool success, const std::exception* error) {
    if (!m_completion)
        return;
    std::optional<std::string> id;
    if (m_fileRecord.is_object() && m_fileRecord.contains("id") && m_fileRecord["id"].is_string())
        id = m_fileRecord["id"].get<std::string>();
    m_completion(m_videoId, success, id, error);
}

SinglePartVideoUploader::SinglePartVideoUploader(QString filePath, std::string name, QString videoId,
                                                 FileRecordCreator creator, UploadProgressCallback progress,
                                                 UploadCompletionCallback completion)
    : BaseVideoUploader(std::move(filePath), std::move(name), std::move(videoId), std::move(progress),
                        std::move(completion))
    , m_creator(std::move(creator)) {}

void SinglePartVideoUploader::setTimeoutSeconds(int seconds) {
    g_timeoutSeconds = seconds;
}

int SinglePartVideoUploader::timeoutSeconds() {
    return g_timeoutSeconds;
}

void SinglePartVideoUploader::upload() {
    OpenFile file(m_filePath);
    m_totalSize = file.size();
    // The steps before the transfer report 1, 2 and 3. The callback may throw here to stop the
    // upload, and at 1 that happens before a file record is requested.
    reportProgress(1);

    m_fileRecord = m_creator("mp4", m_name);
    // A missing key yields the empty default and is refused below; a value that is not a string
    // makes value() itself throw.
    const std::string fileId = m_fileRecord.value("id", std::string());
    const std::string address = m_fileRecord.value("presigned_url", std::string());
    if (fileId.empty() || address.empty())
        throw std::runtime_error("The file record has no id or upload address");
    reportProgress(2);
    log::info("Created file {} for video {}", fileId, m_videoId.toStdString());

    reportProgress(3);
    const HttpTarget target = parseHttpUrl(address);
    const int timeout = g_timeoutSeconds;
    auto client = makeHttpClient(target, {timeout, timeout, timeout});

    // The progress callback may raise the stop error; it must not unwind through the HTTP client, so it
    // is kept here and raised again once the client has given up the request.
    std::exception_ptr raised;
    // The offset of 3 continues from the last step reported above, so progress does not fall back
    // when the body starts.
    FileReader reader(
        file.fd(), 3,
        [this](const QString& id, int pct) {
            if (m_progress)
                m_progress(id, pct);
        },
        m_totalSize, m_videoId);
    std::vector<char> buffer(kReadSize);
    auto lastWrite = std::chrono::steady_clock::now();
    // The size measured at opening is announced as the body's length. The offset is ignored
    // because the descriptor keeps its own position, so the body can be read only once and in
    // order.
    const httplib::Result res = client->Put(
        target.path, {}, std::size_t(m_totalSize),
        [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            (void)offset;
            try {
                // A file of 2.5 MiB is read as 1, 1 and 0.5 MiB. Limiting the read to the length
                // still wanted keeps a file that has grown from exceeding the announced size.
                const std::size_t n = reader.read(buffer.data(), std::min(length, buffer.size()));
                if (n == 0)
                    throw std::runtime_error("The video ended before its size");
                if (!sink.write(buffer.data(), n))
                    return false;
                // Counted only once the client has accepted the piece; both values decide below
                // whether a failed read was a timeout.
                m_bytesUploaded = reader.bytesRead();
                lastWrite = std::chrono::steady_clock::now();
                return true;
            } catch (...) {
                raised = std::current_exception();
                return false;
            }
        },
        "application/octet-stream");
    // Must come before the test of the result: the client sees only a cancelled request, which
    // would otherwise be reported as a connection failure.
    if (raised)
        std::rethrow_exception(raised);
    if (!res) {
        using httplib::Error;
        const std::string detail = describeHttpFailure(*client, res.error(), target);
        switch (res.error()) {
        case Error::SSLConnection:
        case Error::SSLLoadingCerts:
        case Error::SSLServerVerification:
            throw UploadFailure(UploadFailure::Ssl, detail);
        case Error::Read: {
            // The answer did not come within the wait for data, or the connection broke.
            const auto waited = std::chrono::steady_clock::now() - lastWrite;
            // Only silence after the complete body counts as a timeout. With 60 seconds set, a
            // wait of 59.8 or more is a timeout and one of 5 is a broken connection; the 200 ms
            // allow for a timer that ends slightly early.
            if (m_bytesUploaded == m_totalSize &&
                waited >= std::chrono::seconds(timeout) - std::chrono::milliseconds(200))
                throw UploadFailure(UploadFailure::Timeout, detail);
            throw UploadFailure(UploadFailure::Connection, detail);
        }
        default:
            throw UploadFailure(UploadFailure::Connection, detail);
        }
    }
    // The message names the host alone, since the rest of a pre-signed address grants access to
    // whoever holds it.
    if (res->status >= 400)
        throw UploadFailure(UploadFailure::Http, "The upload address of " + target.host + " answered HTTP " +
                                                     std::to_string(res->status));
    reportCompletion(true, nullptr);
}

} // namespace vorn::cloud
