#pragma once
// Bringing a cloud run's outputs home: one pre-signed GET into a file, and the unpacking of a downloaded
// zip into its folder. Neither ever names the pre-signed address (its query carries the signature).

#include <QString>

#include <functional>
#include <stdexcept>

namespace vorn::processing {

// The download time-out in seconds: 60 x the minutes in VORN_PRO_DOWNLOAD_TIMEOUT_MINUTES (default 30).
// A value that is not a number logs and gives 1800.
int downloadTimeoutSeconds();

// GETs url into targetPath (its folder is made), through a temporary file renamed at the end, so that a
// failed or stopped download leaves no file. timeoutSeconds bounds the connection and each wait for
// data. stopRequested is asked between pieces of the body; when it says yes the download ends and
// returns false. Throws VornError VN_080_002_0004 (time-out) or VN_080_002_0003 (anything else), with
// the data of the file's name and the reason.
bool downloadOutputFile(const std::string& url, const QString& targetPath, const QString& fileName,
                        int timeoutSeconds, const std::function<bool()>& stopRequested);

class UnzipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Unpacks every entry of the zip into folder. The whole archive is checked first: an entry whose path is
// absolute, holds "..", is a link, or would land outside folder (also through a link already there)
// refuses the archive and nothing is written. Each file goes through a temporary file and a rename.
// Returns the number of files written; throws UnzipError naming the archive and the entry.
int unzipInto(const QString& zipPath, const QString& folder);

} // namespace vorn::processing
