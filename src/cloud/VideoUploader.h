#pragma once
// One video's upload: ask the API for a file record and its pre-signed address, then send the whole file
// there with one HTTP PUT whose body is read from disk as the client sends it.

#include <nlohmann/json.hpp>

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace vorn::cloud {

// Raised inside an upload when its stop was requested.
class McUploadStopException : public std::runtime_error {
public:
    McUploadStopException()
        : std::runtime_error("Upload aborted") {}
};

// A failed upload, by what went wrong; the text is what the uploader records and shows.
class UploadFailure : public std::runtime_error {
public:
    enum Kind { Proxy, Ssl, Http, Connection, Timeout };
    UploadFailure(Kind kind, const std::string& detail)
        : std::runtime_error(detail)
        , m_kind(kind) {}
    Kind kind() const { return m_kind; }
    // "ProxyError", "SSLError", "HTTPError", "ConnectionError", "Connection timeout".
    std::string text() const;

private:
    Kind m_kind;
};

using UploadProgressCallback = std::function<void(const QString& videoId, int progress)>;
// success, the file record's id (nothing without a record), the error (nothing on success).
using UploadCompletionCallback =
    std::function<void(const QString& videoId, bool success, const std::optional<std::string>& cloudFileId,
                       const std::exception* error)>;
// Makes the file record: (file type, name) -> the answer with "id" and "presigned_url".
using FileRecordCreator = std::function<nlohmann::json(const std::string& fileType, const std::string& name)>;

// Wraps an open file for the HTTP body: each read reports min(read ÷ total × 100 + offset, 100).
class FileReader {
public:
    FileReader(int fd, int progressOffset, UploadProgressCallback progress, std::uint64_t totalSize,
               QString videoId);
    // Reads up to n bytes at the file's position; 0 at the end. Throws std::runtime_error on a read error.
    std::size_t read(char* buffer, std::size_t n);
    std::uint64_t size() const { return m_total; }
    std::uint64_t bytesRead() const { return m_read; }

private:
    int m_fd;
    int m_offset;
    UploadProgressCallback m_progress;
    std::uint64_t m_total;
    std::uint64_t m_read = 0;
    QString m_videoId;
};

class BaseVideoUploader {
public:
    BaseVideoUploader(QString filePath, std::string name, QString videoId,
                      UploadProgressCallback progress = {}, UploadCompletionCallback completion = {});
    virtual ~BaseVideoUploader() = default;
    virtual void upload() = 0;

    std::uint64_t totalSize() const { return m_totalSize; }
    std::uint64_t bytesUploaded() const { return m_bytesUploaded; }
    const nlohmann::json& fileRecord() const { return m_fileRecord; }

protected:
    void reportProgress(); // bytes uploaded ÷ total × 100
    void reportProgress(int percent);
    void reportCompletion(bool success, const std::exception* error);

    QString m_filePath;
    std::string m_name;
    QString m_videoId;
    UploadProgressCallback m_progress;
    UploadCompletionCallback m_completion;
    std::uint64_t m_totalSize = 0;
    std::uint64_t m_bytesUploaded = 0;
    nlohmann::json m_fileRecord; // null until created
};

class SinglePartVideoUploader : public BaseVideoUploader {
public:
    SinglePartVideoUploader(QString filePath, std::string name, QString videoId, FileRecordCreator creator,
                            UploadProgressCallback progress = {}, UploadCompletionCallback completion = {});
    // Throws UploadFailure, McUploadStopException (from the callbacks) or the file record's failure.
    void upload() override;

    // The connection and each wait for data (60 s; tests shorten it). Process-wide.
    static void setTimeoutSeconds(int seconds);
    static int timeoutSeconds();
    // Bytes per read of the body.
    static constexpr std::size_t kReadSize = 1 << 20;

private:
    FileRecordCreator m_creator;
};

} // namespace vorn::cloud
