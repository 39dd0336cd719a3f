/*
 * Fetches a run's output over HTTP into a file and unpacks zip archives into a folder. Both jobs
 * write through QSaveFile, so a target path changes only when commit succeeds. The download's
 * callbacks record in local flags why they ended the transfer, and those flags are read before the
 * HTTP library's own result. Unpacking makes two passes: the first resolves and checks each
 * entry's path, the second writes from the list this produced.
 */
#include "CloudOutputFiles.h"

#include "CloudHttp.h"
#include "Log.h"
#include "Paths.h"
#include "VnCloudErrorCode.h"
#include "VornError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <zip.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace vorn::processing {

namespace {

using errors::Info;
using errors::VnCloudErrorCode;
using errors::VornError;

std::string text(const QString& s) {
    return s.toStdString();
}

} // namespace

int downloadTimeoutSeconds() {
    const QString value = qEnvironmentVariableIsSet("VORN_PRO_DOWNLOAD_TIMEOUT_MINUTES")
                              ? qEnvironmentVariable("VORN_PRO_DOWNLOAD_TIMEOUT_MINUTES")
                              : QStringLiteral("30");
    bool ok = false;
    const double minutes = value.trimmed().toDouble(&ok);
    // No time-out at all would fail every download at once.
    if (!ok || !std::isfinite(minutes) || minutes <= 0.0) {
        log::warning("Invalid timeout value from env variable {}. Default to 30 minutes", value);
        return 1800;
    }
    // Fractions of a minute count: 1.5 gives 90 seconds. The lower bound matters for tiny values:
    // 0.005 minutes is 0.3 seconds, which rounds to 0 and is raised to 1.
    return std::max(1, int(std::lround(60.0 * minutes)));
}

bool downloadOutputFile(const std::string& url, const QString& targetPath, const QString& fileName,
                        int timeoutSeconds, const std::function<bool()>& stopRequested) {
    const std::string name = text(fileName);
    // Builds the error for failures that have no HTTP status, so its data holds just the reason
    // and the file name.
    auto failure = [&](const std::string& reason) {
        return VornError(VnCloudErrorCode::VN_080_002_0003(), Info(), std::nullopt, std::nullopt,
                         Info{{"reason", reason}, {"file_name", name}});
    };
    cloud::HttpTarget target;
    try {
        target = cloud::parseHttpUrl(url);
    } catch (const std::exception&) {
        throw failure("the output's address is not an http(s) address");
    }
    ensureDir(QFileInfo(targetPath).absolutePath());
    QSaveFile out(targetPath);
    if (!out.open(QIODevice::WriteOnly))
        throw failure("cannot write " + text(targetPath) + ": " + text(out.errorString()));

    auto client = cloud::makeHttpClient(target, {timeoutSeconds, timeoutSeconds, timeoutSeconds});
    int status = 0;
    std::string reason;
    bool stopped = false;
    bool writeFailed = false;
    // Starts at the request, so a server that never sends any body is also measured as silent from
    // here.
    auto lastData = std::chrono::steady_clock::now();
    const httplib::Result res = client->Get(
        target.path,
        [&](const httplib::Response& r) {
            // Runs once the headers are in, before any body. Returning false for 400 and above
            // keeps the server's error page out of the file; status and reason are saved outside
            // because the cancelled request returns an error in place of a response.
            status = r.status;
            reason = r.reason;
            return r.status < 400;
        },
        [&](const char* data, size_t length) {
            lastData = std::chrono::steady_clock::now();
            if (stopRequested && stopRequested()) {
                stopped = true;
                return false;
            }
            if (out.write(data, qint64(length)) != qint64(length)) {
                writeFailed = true;
                return false;
            }
            return true;
        });
    // A callback that returns false makes the library report a failed request. The stop, write and
    // status cases must therefore be handled before the general !res check, which would otherwise
    // report them all as connection failures.
    if (stopped) {
        out.cancelWriting();
        return false;
    }
    if (writeFailed) {
        out.cancelWriting();
        throw failure("cannot write " + text(targetPath) + ": " + text(out.errorString()));
    }
    if (status >= 400) {
        out.cancelWriting();
        throw VornError(VnCloudErrorCode::VN_080_002_0003(), Info(), std::nullopt, std::nullopt,
                        Info{{"status_code", status},
                             {"reason", reason.empty() ? std::string("unknown") : reason},
                             {"file_name", name}});
    }
    if (!res) {
        out.cancelWriting();
        const httplib::Error error = res.error();
        // The library gives the same Read error for a time-out and for a dropped connection, so
        // the length of the silence decides. With 1800 seconds, a read error after at least 1620
        // seconds without data counts as a time-out, and an earlier one as a failure.
        const auto quiet = std::chrono::steady_clock::now() - lastData;
        if (error == httplib::Error::ConnectionTimeout ||
            (error == httplib::Error::Read && quiet >= std::chrono::seconds(timeoutSeconds) * 9 / 10))
            throw VornError(VnCloudErrorCode::VN_080_002_0004(), Info(), std::nullopt, std::nullopt,
                            Info{{"reason", "Timeouted after " + std::to_string(timeoutSeconds) + " seconds"},
                                 {"file_name", name}});
        throw VornError(VnCloudErrorCode::VN_080_002_0003(), Info(), std::nullopt, std::nullopt,
                        Info{{"status_code", "unknown"},
                             {"reason", cloud::describeHttpFailure(*client, error, target)},
                             {"file_name", name}});
    }
    if (!out.commit())
        throw failure("cannot write " + text(targetPath) + ": " + text(out.errorString()));
    log::info("Downloaded output file: {}", fileName);
    return true;
}

namespace {

// Discarding closes the archive without trying to write anything back, which suits one opened
// read-only.
struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};

// The entry's path split into its parts, or a reason why it may not be unpacked.
QStringList entryParts(const QString& name, QString* why) {
    if (name.isEmpty()) {
        *why = QStringLiteral("an entry without a name");
        return {};
    }
    // The colon test catches drive paths such as "C:x", which have no leading slash.
    if (name.startsWith(u'/') || name.startsWith(u'\\') || (name.size() > 1 && name.at(1) == u':')) {
        *why = QStringLiteral("the entry '%1' has an absolute path").arg(name);
        return {};
    }
    QString normal = name;
    // Backslashes become separators first, so "..\x" is caught below as well. "a\b/./c.txt" yields
    // a, b and c.txt.
    normal.replace(u'\\', u'/');
    QStringList parts;
    for (const QString& part : normal.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..")) {
            *why = QStringLiteral("the entry '%1' leaves its folder").arg(name);
            return {};
        }
        if (part != QLatin1String("."))
            parts << part;
    }
    // Names such as "./" leave no parts; the empty list is what tells the caller to refuse.
    if (parts.isEmpty())
        *why = QStringLiteral("the entry '%1' names no file").arg(name);
    return parts;
}

// The upper 16 bits of the attributes hold the Unix mode: 0xA1FF0000 gives 0xA1FF, whose type bits
// 0xA000 mean a symbolic link. Entries from other systems, or with unreadable attributes, count as
// no link.
bool isLinkEntry(zip_t* z, zip_uint64_t index) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(z, index, 0, &opsys, &attributes) != 0)
        return false;
    return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

} // namespace

// Any refusal happens in the first pass, before a file is written. A read or write error in the
// second pass also throws, but files committed before it stay in the folder.
int unzipInto(const QString& zipPath, const QString& folder) {
    const QFileInfo zipInfo(zipPath);
    // isFile follows links, so a link to a zip has to be ruled out separately.
    if (!zipInfo.isFile() || zipInfo.isSymLink())
        throw UnzipError("not a regular file: " + text(zipPath));
    int errorCode = 0;
    std::unique_ptr<zip_t, ZipCloser> z(
        zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &errorCode));
    if (!z) {
        zip_error_t error;
        zip_error_init_with_code(&error, errorCode);
        // Copied into a string because zip_error_fini releases the error's text.
        const std::string why = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw UnzipError(text(zipPath) + ": " + why);
    }
    const QString root = QDir(folder).absolutePath();
    struct Entry {
        zip_uint64_t index;
        QString path;
        bool dir;
    };
    std::vector<Entry> entries;
    const zip_int64_t n = zip_get_num_entries(z.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* raw = zip_get_name(z.get(), zip_uint64_t(i), 0);
        // A name that cannot be read becomes empty, which entryParts refuses.
        const QString name = raw ? QString::fromUtf8(raw) : QString();
        QString why;
        const QStringList parts = entryParts(name, &why);
        if (parts.isEmpty())
            throw UnzipError(text(zipPath) + ": refused: " + text(why));
        if (isLinkEntry(z.get(), zip_uint64_t(i)))
            throw UnzipError(text(zipPath) + ": refused: the entry '" + text(name) + "' is a link");
        // A link already in the folder would carry the file elsewhere.
        QString at = root;
        for (const QString& part : parts) {
            at += u'/' + part;
            if (QFileInfo(at).isSymLink())
                throw UnzipError(text(zipPath) + ": refused: the entry '" + text(name) +
                                 "' goes through a link in " + text(root));
        }
        const QString path = QDir::cleanPath(at);
        // The added slash stops a sibling from matching: with root /out/run, /out/run2/a shares
        // the prefix but not "/out/run/".
        if (!path.startsWith(root + u'/'))
            throw UnzipError(text(zipPath) + ": refused: the entry '" + text(name) + "' leaves its folder");
        // Whether it is a folder is read from the raw name, as splitting drops the trailing
        // separator.
        entries.push_back({zip_uint64_t(i), path, name.endsWith(u'/') || name.endsWith(u'\\')});
    }
    int written = 0;
    for (const Entry& e : entries) {
        if (e.dir) {
            ensureDir(e.path);
            continue;
        }
        ensureDir(QFileInfo(e.path).absolutePath());
        // Opened by index, since different names can lead to one path: "a/b" and "a/./b" are both
        // written, the later replaces the earlier, and the result counts two.
        zip_file_t* f = zip_fopen_index(z.get(), e.index, 0);
        if (!f)
            throw UnzipError(text(zipPath) + ": cannot read the entry for " + text(e.path) + ": " +
                             zip_strerror(z.get()));
        QSaveFile out(e.path);
        if (!out.open(QIODevice::WriteOnly)) {
            zip_fclose(f);
            throw UnzipError("cannot write " + text(e.path) + ": " + text(out.errorString()));
        }
        char buffer[1 << 16];
        for (;;) {
            const zip_int64_t got = zip_fread(f, buffer, sizeof buffer);
            if (got < 0) {
                // The message belongs to the open entry, so it is copied before zip_fclose.
                // Leaving without commit makes QSaveFile drop its temporary file.
                const std::string why = zip_file_strerror(f);
                zip_fclose(f);
                throw UnzipError(text(zipPath) + ": cannot read the entry for " + text(e.path) + ": " + why);
            }
            if (got == 0)
                break;
            if (out.write(buffer, got) != got) {
                zip_fclose(f);
                throw UnzipError("cannot write " + text(e.path) + ": " + text(out.errorString()));
            }
        }
        zip_fclose(f);
        if (!out.commit())
            throw UnzipError("cannot write " + text(e.path) + ": " + text(out.errorString()));
        ++written;
    }
    return written;
}

} // namespace vorn::processing
