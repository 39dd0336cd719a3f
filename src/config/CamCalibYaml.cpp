// The OpenCV FileStorage form of a camera calibration.
#include "CamCalibFiles.h"

#include "FileIo.h"
#include "YamlNesting.h"

#include <QFile>
#include <QFileInfo>

#include <opencv2/core/persistence.hpp>

#include <algorithm>

namespace {

// Our calibration files nest three levels deep (the file's map, a matrix, its data).
constexpr std::size_t MaxCalibYamlNesting = 64;

// A node that is present but is neither a map nor readable as a matrix, such as a plain number, is
// refused. A map holding a matrix without elements passes and comes back as an empty array, so
// callers test isEmpty themselves.
CalibArray readMatrixNode(const cv::FileNode& n, const char* name) {
    cv::Mat m;
    n >> m;
    if (m.empty() && !n.empty() && !n.isNone() && !n.isMap())
        throw CalibFormatError(std::string(name) + " is not a matrix");
    // Folds channels into columns so that one element is one number: a 4x1 matrix with two
    // channels becomes 4x2.
    if (m.channels() != 1)
        m = m.reshape(1);
    return CalibArray::fromMat(m);
}

// "ImgSizeWH": a 2x1 matrix as we write it, or a plain sequence of two numbers.
std::pair<int, int> readImageSize(const cv::FileNode& n) {
    std::vector<double> v;
    if (n.isSeq()) {
        for (const auto& e : n) {
            if (!e.isReal() && !e.isInt())
                throw CalibFormatError("ImgSizeWH holds something other than numbers");
            v.push_back(double(e));
        }
    } else if (n.isMap()) {
        const CalibArray a = readMatrixNode(n, "ImgSizeWH");
        v = a.values;
    } else {
        throw CalibFormatError("the file has no ImgSizeWH");
    }
    // Only the first two values count, and further ones are ignored.
    if (v.size() < 2)
        throw CalibFormatError("ImgSizeWH needs a width and a height");
    auto toInt = [](double d) {
        // Written as a negated range so that NaN, which fails both comparisons, is refused too.
        // The upper bound keeps the conversion within int, and a fraction is cut off: 1920.7 gives
        // 1920.
        if (!(d >= 0 && d <= 1e9))
            throw CalibFormatError("ImgSizeWH is out of range");
        return int(d);
    };
    return {toInt(v[0]), toInt(v[1])};
}

} // namespace

// Each failure inside the try block, OpenCV's own exceptions included, ends in the handler at the
// bottom, which turns it into the error text and an empty result. K and ImgSizeWH are required, RT
// and DistCoeffs optional.
std::optional<CamCalibData> readCalibYaml(const QString& path, QString* error) {
    try {
        if (!QFileInfo::exists(path))
            throw CalibFormatError("no such file");
        // OpenCV's reader recurses once per level of nesting and overflows the stack on a deep file:
        // the text is read here, within its size limit, checked for depth and handed over in memory.
        const std::string file = QFile::encodeName(path).toStdString();
        const std::string text = vorn::formats::readWholeFile(file, vorn::formats::FileKind::CalibYaml);
        if (vorn::formats::yamlNestingDepth(text, MaxCalibYamlNesting) > MaxCalibYamlNesting)
            throw CalibFormatError(file + ": nested deeper than " + std::to_string(MaxCalibYamlNesting) +
                                   " levels");
        // MEMORY makes OpenCV take the first argument as the content itself and not as a file
        // name.
        cv::FileStorage fs(text,
                           cv::FileStorage::READ | cv::FileStorage::MEMORY | cv::FileStorage::FORMAT_YAML);
        if (!fs.isOpened())
            throw CalibFormatError("not an OpenCV YAML file");
        CamCalibData d;
        const auto [w, h] = readImageSize(fs["ImgSizeWH"]);
        d.imgWidth = w;
        d.imgHeight = h;
        const cv::FileNode rt = fs["RT"];
        if (!rt.empty() && !rt.isNone()) {
            CalibArray a = readMatrixNode(rt, "RT");
            // The writer always writes RT, zeros standing for "no pose": an all-zero RT is no pose.
            const bool isPose =
                std::any_of(a.values.begin(), a.values.end(), [](double v) { return v != 0.0; });
            // Unless RT holds a nonzero value, d.Rt and d.hasRt stay as CamCalibData initialises
            // them.
            if (!a.isEmpty() && isPose) {
                d.Rt = a;
                d.hasRt = true;
            }
        }
        const cv::FileNode k = fs["K"];
        if (k.empty() || k.isNone())
            throw CalibFormatError("the file has no K");
        CalibArray ka = readMatrixNode(k, "K");
        // As for RT above and in the engine form: an all-zero K is no intrinsic calibration.
        d.hasK = std::any_of(ka.values.begin(), ka.values.end(), [](double v) { return v != 0.0; });
        if (!ka.isEmpty())
            d.K = ka;
        const cv::FileNode dc = fs["DistCoeffs"];
        if (dc.empty() || dc.isNone())
            d.distCoeffs = CalibArray{};
        else
            d.distCoeffs = readMatrixNode(dc, "DistCoeffs");
        // Runs once all fields are filled in, and inside the try block, so that an exception from
        // it is reported like the others.
        d.validateShapes();
        return d;
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromStdString(e.what());
        return std::nullopt;
    }
}

// The whole text is composed in memory before the target is touched, so a calibration that cannot
// be converted leaves an existing file as it was. Unlike the reader, this reports failures by
// throwing.
void writeCalibYaml(const QString& path, const CamCalibData& calib) {
    calib.validateShapes();
    std::string text;
    try {
        // With MEMORY no file called ".yaml" is created; the text collects in the storage until
        // releaseAndGetString.
        cv::FileStorage fs(".yaml",
                           cv::FileStorage::WRITE | cv::FileStorage::MEMORY | cv::FileStorage::FORMAT_YAML);
        const cv::Mat K = calib.K.toMat();
        const cv::Mat Rt = calib.Rt.toMat();
        // OpenCV multiplies only matrices of the same type, and K and Rt may differ in theirs, so
        // both are widened to 64 bits first. P goes back to 32 bits only if both factors were
        // Float32.
        cv::Mat P = calib.K.toMat(CV_64F) * calib.Rt.toMat(CV_64F);
        if (calib.K.type == CalibArray::Type::Float32 && calib.Rt.type == CalibArray::Type::Float32)
            P.convertTo(P, CV_32F);
        fs << "K" << K;
        // P is derived from K and RT, and readCalibYaml does not read it back.
        fs << "P" << P;
        fs << "RT" << Rt;
        // Without coefficients the key is left out, which readCalibYaml turns back into an empty
        // array.
        if (!calib.distCoeffs.isEmpty())
            fs << "DistCoeffs" << calib.distCoeffs.asColumn().toMat();
        // OpenCV stores a matrix as a map, so readImageSize takes its isMap branch for files
        // written here.
        fs << "ImgSizeWH" << (cv::Mat_<double>(2, 1) << calib.imgWidth, calib.imgHeight);
        if (calib.convexCaptureVolume && !calib.convexCaptureVolume->isEmpty())
            fs << "ConvexCaptureVolume" << calib.convexCaptureVolume->toMat();
        text = fs.releaseAndGetString();
    } catch (const cv::Exception& e) {
        throw CalibFormatError(std::string("cannot write the calibration: ") + e.what());
    }
    try {
        vorn::formats::writeFileAtomically(QFile::encodeName(path).toStdString(), text);
    } catch (const std::exception& e) {
        throw CalibFormatError(e.what());
    }
}

// Only the part after the last dot counts, in either case: "a.b.YAML" passes and "a.yml" does not.
bool isCalibFileName(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    return ext == QLatin1String("yaml") || ext == QLatin1String("pkl");
}

std::optional<CamCalibData> readCalibFile(const QString& path, QString* error) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("yaml"))
        return readCalibYaml(path, error);
    if (ext == QLatin1String("pkl"))
        return readCalibPkl(path, error);
    if (error)
        *error = QStringLiteral("not a calibration file");
    return std::nullopt;
}
