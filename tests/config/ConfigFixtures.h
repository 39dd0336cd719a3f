#pragma once
// Calibration files as other programs write them, for the config tests.

#include "TestEnv.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vorn::test {

// One OpenCV FileStorage matrix node of doubles.
inline QByteArray cvMatrix(const char* name, int rows, int cols, const QList<double>& v) {
    QStringList items;
    for (double d : v)
        items << QString::number(d, 'g', 17);
    return QByteArray(name) + ": !!opencv-matrix\n   rows: " + QByteArray::number(rows) +
           "\n   cols: " + QByteArray::number(cols) + "\n   dt: d\n   data: [ " + items.join(", ").toUtf8() +
           " ]\n";
}

// An intrinsic calibration file as OpenCV writes it (no RT node unless given).
inline QByteArray cvCalibYaml(int w, int h, double f, bool withRt = false) {
    QByteArray y = "%YAML:1.0\n---\n";
    y += cvMatrix("K", 3, 3, {f, 0, w / 2.0, 0, f, h / 2.0, 0, 0, 1});
    if (withRt)
        y += cvMatrix("RT", 3, 4, {1, 0, 0, 0.5, 0, 1, 0, -0.25, 0, 0, 1, 3});
    y += cvMatrix("DistCoeffs", 5, 1, {-0.1, 0.01, 0, 0, 0.001});
    y += cvMatrix("ImgSizeWH", 2, 1, {double(w), double(h)});
    return y;
}

// Runs a Python script and fails the calling test (returning false) unless it exits with 0.
inline bool python(const QString& script, const QStringList& args = {}, QByteArray* out = nullptr) {
    QByteArray o, e;
    const int rc = runPython(script, args, &o, &e);
    if (out)
        *out = o;
    if (rc != 0) {
        qWarning("python failed (%d):\n%s\n%s", rc, o.constData(), e.constData());
        return false;
    }
    return true;
}

// Small model files that declare far more than they hold, written by h5py.
inline const char* kHostileH5 = R"(
import sys, h5py, numpy as np
path, kind = sys.argv[1], sys.argv[2]
with h5py.File(path, "w", libver="latest") as f:
    g = f.create_group("CameraModel")
    g.attrs["name"] = "hostile"
    g.attrs["resolution"] = np.array([0, 0])
    if kind == "names":
        g.attrs["name"] = np.array(["name%d" % i for i in range(64)], dtype=h5py.string_dtype())
    if kind == "fixed names":
        g.attrs["displayName"] = np.array([b"name%02d" % i for i in range(64)], dtype="S6")
    if kind == "many ints":
        g.attrs["resolution"] = np.arange(5000, dtype=np.int64)
    if kind == "huge dataset":
        g.create_dataset("intrinsic", shape=(1000000000,), dtype="f8", chunks=(4096,))
    else:
        g.create_dataset("intrinsic", data=np.eye(3, dtype=np.float32))
    if kind == "datasets over budget":
        cc = g.create_group("cameraCalibs")
        for cam in ("cam01", "cam02", "cam03"):
            c = cc.create_group(cam)
            for name in ("K", "distCoeffs", "Rt"):
                c.create_dataset(name, shape=(2 * 1024 * 1024,), dtype="f8", chunks=(4096,))
)";

} // namespace vorn::test
