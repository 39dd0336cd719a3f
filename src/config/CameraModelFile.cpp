// The HDF5 file of one user camera model.
#include "CameraModel.h"

#include "CamCalibHdf5.h"
#include "FileIo.h"
#include "H5Util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <filesystem>

using namespace vorn;

namespace {

// Expects the caller to hold the HDF5 lock, and lets H5::Exception pass through for
// readCameraModelFile to translate.
CameraModel readModel(const QString& path) {
    if (!QFileInfo::exists(path))
        throw CalibFormatError("no such file: " + path.toStdString());
    try {
        vorn::formats::checkRegularFile(QFile::encodeName(path).toStdString(),
                                        vorn::formats::FileKind::CameraModelFile);
    } catch (const vorn::formats::FileError& e) {
        throw CalibFormatError(e.what());
    }
    // A single budget is handed to the intrinsic matrix and to every camera group, so it covers
    // the file's arrays together and does not start afresh for each camera.
    h5::ReadBudget budget;
    H5::H5File file(QFile::encodeName(path).constData(), H5F_ACC_RDONLY);
    if (!h5::hasChild(file.openGroup("/"), "CameraModel"))
        throw CalibFormatError("the file has no group CameraModel");
    H5::Group g = file.openGroup("CameraModel");
    CameraModel m;
    m.cameraType = h5::readText(g, "cameraType").value_or(QString());
    m.name = h5::readText(g, "name").value_or(QString());
    m.displayName = h5::readText(g, "displayName").value_or(m.name);
    if (m.name.isEmpty())
        throw CalibFormatError("the model has no name");
    // A file without a resolution gives 0 x 0, the value user models carry.
    const auto res = h5::readInts(g, "resolution").value_or(std::vector<std::int64_t>{0, 0});
    if (res.size() < 2 || res[0] < 0 || res[1] < 0 || res[0] > 1000000 || res[1] > 1000000)
        throw CalibFormatError("resolution needs a width and a height");
    m.width = int(res[0]);
    m.height = int(res[1]);
    m.isLocal = h5::readBool(g, "isLocal").value_or(false);
    m.isCloud = h5::readBool(g, "isCloud").value_or(false);
    const auto k = h5::readArray(g, "intrinsic", &budget);
    if (!k)
        throw CalibFormatError("the model has no dataset intrinsic");
    if (k->values.size() != 9)
        throw CalibFormatError("intrinsic is not a 3x3 matrix");
    m.intrinsic = k->values;
    if (h5::hasChild(g, "cameraCalibs")) {
        H5::Group calibs = g.openGroup("cameraCalibs");
        for (hsize_t i = 0; i < calibs.getNumObjs(); ++i) {
            const std::string id = calibs.getObjnameByIdx(i);
            // Children that are not groups are skipped, without an error.
            if (calibs.childObjType(id) != H5O_TYPE_GROUP)
                continue;
            try {
                m.cameraCalibs[QString::fromStdString(id)] = readCalibH5Group(calibs.openGroup(id), &budget);
            } catch (const CalibFormatError& e) {
                // Adds the camera id, which the inner message lacks, so that the user can tell
                // which calibration is at fault.
                throw CalibFormatError("camera " + id + ": " + e.what());
            }
        }
    }
    return m;
}

} // namespace

CameraModel readCameraModelFile(const QString& path) {
    // Taken outside the try block, so the lock is still held while the file and group handles of
    // readModel close, and while the handler reads the exception.
    auto lock = h5::h5Lock();
    try {
        return readModel(path);
    } catch (const H5::Exception& e) {
        throw CalibFormatError("not a camera model file (" + e.getDetailMsg() + ")");
    }
}

void writeCameraModelFile(const QString& path, const CameraModel& model) {
    const QFileInfo target(path);
    // HDF5 writes in place: build the file under a temporary name beside the target and rename it.
    QTemporaryFile tmp(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    if (!tmp.open())
        throw CalibFormatError("cannot create a file in " + target.absolutePath().toStdString());
    // Closing a QTemporaryFile keeps both the file and its name, so HDF5 can reopen it by name and
    // truncate it.
    tmp.close();
    {
        // This scope ends before the rename, so that the handles are closed and the lock is
        // released by then.
        auto lock = h5::h5Lock();
        try {
            H5::H5File file(QFile::encodeName(tmp.fileName()).constData(), H5F_ACC_TRUNC);
            H5::Group g = file.createGroup("CameraModel");
            h5::writeText(g, "cameraType", model.cameraType);
            h5::writeText(g, "name", model.name);
            h5::writeText(g, "displayName", model.displayName);
            h5::writeInts(g, "resolution", {model.width, model.height});
            h5::writeBool(g, "isLocal", model.isLocal);
            h5::writeBool(g, "isCloud", model.isCloud);
            CalibArray k;
            k.shape = {3, 3};
            k.values = model.intrinsic;
            // Makes the number of values agree with the 3x3 shape: a shorter list is padded with
            // zeros and a longer one is cut.
            k.values.resize(9, 0.0);
            k.type = CalibArray::Type::Float32;
            h5::writeArray(g, "intrinsic", k);
            H5::Group calibs = g.createGroup("cameraCalibs");
            for (const auto& [id, calib] : model.cameraCalibs) {
                // HDF5 reads "/" as a path separator and "." as the current group, so "a/b" would
                // mean b inside a and not one camera. The exception passes the handler below, and
                // the temporary file is removed as tmp is destroyed.
                if (id.isEmpty() || id == QLatin1String(".") || id.contains('/'))
                    throw CalibFormatError("a camera id cannot name a group: '" + id.toStdString() + "'");
                H5::Group cg = calibs.createGroup(id.toStdString());
                writeCalibH5Group(cg, calib);
            }
            // The groups g and calibs are still open here, and by default HDF5 keeps a file open
            // until its last object is closed. That happens as the try block ends.
            file.close();
        } catch (const H5::Exception& e) {
            throw CalibFormatError("cannot write " + path.toStdString() + ": " + e.getDetailMsg());
        }
    }
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(tmp.fileName()).toStdString(),
                            QFile::encodeName(path).toStdString(), ec);
    if (ec)
        throw CalibFormatError("cannot write " + path.toStdString() + ": " + ec.message());
    // Only after a successful rename may the automatic removal be switched off. On the throwing
    // paths above it stays on, and the destructor of tmp deletes the unfinished file.
    tmp.setAutoRemove(false);
}
