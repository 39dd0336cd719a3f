// The engine's pickled form of a camera calibration: a dict whose matrices are NumPy arrays.
#include "CamCalibFiles.h"

#include "Pickle.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

using namespace vorn::formats;

namespace {

PyDType dtypeOf(CalibArray::Type t) {
    return t == CalibArray::Type::Float32 ? PyDType::of<float>() : PyDType::of<double>();
}

// An empty shape has two meanings here. With a value it is a 0-d array; without one it must become
// {0}, because in NumPy a shape of no dimensions stands for one element.
PyValue toNdArray(const CalibArray& a) {
    std::vector<std::int64_t> shape = a.shape;
    if (shape.empty() && !a.values.empty())
        shape = {}; // a 0-d array
    else if (shape.empty())
        shape = {0};
    return PyValue(PyArray::fromDoubles(dtypeOf(a.type), shape, a.values));
}

// Nested Python lists of floats following the array's shape.
PyValue toPyList(const CalibArray& a) {
    // A 0-d value becomes a bare number, not a list of one. Python floats carry no element type,
    // so the array's own type is lost in this form.
    if (a.shape.empty())
        return a.values.empty() ? PyValue::list() : PyValue(a.values[0]);
    std::size_t pos = 0;
    std::function<PyValue(std::size_t)> build = [&](std::size_t depth) {
        std::vector<PyValue> items;
        for (std::int64_t i = 0; i < a.shape[depth]; ++i)
            items.push_back(depth + 1 == a.shape.size() ? PyValue(a.values[pos++]) : build(depth + 1));
        return PyValue::list(std::move(items));
    };
    return build(0);
}

CalibArray fromPyArray(const PyArray& arr, const std::string& key) {
    // In NumPy's codes these are floats, signed and unsigned integers and booleans; text and
    // object arrays are refused.
    if (arr.dtype.kind != 'f' && arr.dtype.kind != 'i' && arr.dtype.kind != 'u' && arr.dtype.kind != 'b')
        throw CalibFormatError(key + " is not a numeric array");
    CalibArray a;
    // Only a 4-byte float is marked 32-bit; integers, booleans and other float sizes are marked
    // 64-bit.
    a.type = arr.dtype.kind == 'f' && arr.dtype.itemSize == 4 ? CalibArray::Type::Float32
                                                              : CalibArray::Type::Float64;
    a.shape = arr.shape;
    a.values = arr.toDoubles();
    return a;
}

// A plain (nested) list or tuple of numbers, or a NumPy scalar or number; 64-bit as Python's floats.
void collect(const PyValue& v, std::vector<std::int64_t>& shape, std::size_t depth, std::vector<double>& out,
             const std::string& key) {
    // The first list met at a depth fixes the length for that depth. For [[1, 2], [3, 4]] the
    // outer list adds 2 to the shape, the first row adds another 2, and the second row only has to
    // match it.
    if (v.isList() || v.isTuple()) {
        const auto& items = v.items();
        if (depth == shape.size())
            shape.push_back(std::int64_t(items.size()));
        else if (shape[depth] != std::int64_t(items.size()))
            throw CalibFormatError(key + ": lists of unequal length");
        for (const PyValue& e : items)
            collect(e, shape, depth + 1, out, key);
        return;
    }
    if (v.isArray()) {
        // Lists of arrays (rows) happen in hand-made files: take the array's own shape below this depth.
        const CalibArray a = fromPyArray(v.asArray(), key);
        std::size_t d = depth;
        // In a list of 3 arrays with 4 values each, the list has put 3 in the shape, the first
        // array adds 4 and the other two must agree.
        for (std::int64_t s : a.shape) {
            if (d == shape.size())
                shape.push_back(s);
            else if (shape[d] != s)
                throw CalibFormatError(key + ": rows of unequal length");
            ++d;
        }
        out.insert(out.end(), a.values.begin(), a.values.end());
        return;
    }
    // A boolean is not taken as 0 or 1. The depth test catches a number standing where a list is
    // due: in [[1, 2], 3] the 3 sits at depth 1 while the shape already has two entries.
    const std::optional<double> d = v.isBool() ? std::nullopt : v.toDouble();
    if (!d || depth != shape.size())
        throw CalibFormatError(key + " holds something other than numbers");
    out.push_back(*d);
}

// Shows a pickled dict to CamCalibData::fromMapSource, as JsonCalibMapSource does for a JSON
// object. It holds a reference only, so the dict must outlive it, and entries set later are seen
// too.
class PyCalibMapSource : public CalibMapSource {
public:
    explicit PyCalibMapSource(const PyDict& d)
        : m_d(d) {}

    std::vector<std::string> keys() const override {
        std::vector<std::string> out;
        for (const auto& [k, v] : m_d)
            if (k.isStr())
                out.push_back(k.asStr());
        return out;
    }
    std::optional<QString> text(const std::string& key) const override {
        const PyValue* v = find(key);
        if (!v)
            return std::nullopt;
        if (v->isStr())
            return QString::fromStdString(v->asStr());
        if (v->isBytes())
            return QString::fromUtf8(reinterpret_cast<const char*>(v->asBytes().data()),
                                     qsizetype(v->asBytes().size()));
        if (v->isArray() && v->asArray().dtype.kind == 'U' && v->asArray().elementCount() == 1) {
            // A 0-d NumPy text (UCS-4).
            const Bytes& b = v->asArray().data;
            QString s;
            // Four bytes make one character, low byte first: a text starting with "c" begins 63 00
            // 00 00 in hex. NumPy pads with zeros, so the first zero character ends the text.
            for (std::size_t i = 0; i + 3 < b.size(); i += 4) {
                const char32_t c = char32_t(b[i]) | char32_t(b[i + 1]) << 8 | char32_t(b[i + 2]) << 16 |
                                   char32_t(b[i + 3]) << 24;
                if (c == 0)
                    break;
                s += QString::fromUcs4(&c, 1);
            }
            return s;
        }
        throw CalibFormatError(key + " is not a text");
    }
    std::optional<std::int64_t> integer(const std::string& key) const override {
        const PyValue* v = find(key);
        if (!v)
            return std::nullopt;
        // Tried in turn: an integer, a float without a fraction such as 1080.0, then an array of
        // exactly one such value.
        if (auto i = v->toInt64())
            return i;
        if (auto d = v->toDouble(); d && std::isfinite(*d) && *d == std::floor(*d) && std::fabs(*d) < 9.0e15)
            return std::int64_t(*d);
        if (v->isArray() && v->asArray().elementCount() == 1) {
            const double d = v->asArray().toDoubles().at(0);
            if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
                return std::int64_t(d);
        }
        throw CalibFormatError(key + " is not a whole number");
    }
    std::optional<bool> boolean(const std::string& key) const override {
        const PyValue* v = find(key);
        if (!v)
            return std::nullopt;
        if (auto i = v->toInt64())
            return *i != 0;
        throw CalibFormatError(key + " is not a boolean");
    }
    std::optional<CalibArray> array(const std::string& key) const override {
        const PyValue* v = find(key);
        if (!v)
            return std::nullopt;
        if (v->isArray())
            return fromPyArray(v->asArray(), key);
        CalibArray a;
        // A lone number leaves the shape empty and so becomes a 0-d value; lists fill the shape as
        // collect() walks them.
        a.type = CalibArray::Type::Float64;
        collect(*v, a.shape, 0, a.values, key);
        return a;
    }
    // fromMapSource uses this to find the typed twin of a capture volume stored as a plain list.
    bool holdsTypedArray(const std::string& key) const override {
        const PyValue* v = find(key);
        return v && v->isArray();
    }

private:
    const PyValue* find(const std::string& key) const {
        const PyValue* v = m_d.find(std::string_view(key));
        // None counts as absent, so the getters answer nullopt for it instead of complaining about
        // its kind.
        return v && !v->isNone() ? v : nullptr;
    }
    const PyDict& m_d;
};

} // namespace

// Completes the dict in memory before the shared map rules see it: Rt from R and t, both flags
// from the matrices' contents, the image size from the frame. The file itself stays as it is. All
// steps run inside one try, so a failure in any of them ends as nullopt with its text in error,
// when that is given.
std::optional<CamCalibData> readCalibPkl(const QString& path, QString* error) {
    try {
        if (!QFileInfo::exists(path))
            throw CalibFormatError("no such file");
        PyValue root =
            readPickleFile(QFile::encodeName(path).toStdString(), vorn::formats::FileKind::CalibPickle);
        if (!root.isDict())
            throw CalibFormatError("the file does not hold a map but a " + root.typeName());
        PyDict& d = root.dictMut();
        // The engine's own files may hold the pose as R and t only.
        if (!d.contains("Rt") && d.contains("R") && d.contains("t")) {
            const PyCalibMapSource src(d);
            const CalibArray R = *src.array("R");
            const CalibArray t = *src.array("t");
            // Only the number of values is tested, so t may be flat or a 3 x 1 column.
            if (R.values.size() != 9 || t.values.size() != 3)
                throw CalibFormatError("R must be 3x3 and t hold 3 values");
            // The joined pose is 32-bit only when both parts are; one 64-bit part makes the whole
            // 64-bit, so no digits are dropped.
            CalibArray rt =
                CalibArray::zeros(3, 4,
                                  R.type == CalibArray::Type::Float32 && t.type == CalibArray::Type::Float32
                                      ? CalibArray::Type::Float32
                                      : CalibArray::Type::Float64);
            // Row r of Rt takes three values of R and then one of t: t[1] lands at index 1 * 4 + 3
            // = 7.
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c)
                    rt.values[std::size_t(r * 4 + c)] = R.values[std::size_t(r * 3 + c)];
                rt.values[std::size_t(r * 4 + 3)] = t.values[std::size_t(r)];
            }
            d.set("Rt", toNdArray(rt));
        }
        // The flags follow what the file holds, whatever it says. Our own writer always writes both
        // matrices, zeros standing for "none": an all-zero matrix is never a calibration, so it does not
        // count as held (else an intrinsic-only set would come back as extrinsic after a restart).
        const auto holds = [&](const char* key) {
            if (!d.contains(key))
                return false;
            const std::optional<CalibArray> a = PyCalibMapSource(d).array(key);
            return a && std::any_of(a->values.begin(), a->values.end(), [](double v) { return v != 0.0; });
        };
        // Comes after Rt may have been joined from R and t, so a pose stored only in that form
        // counts as held.
        const bool hasRt = holds("Rt");
        const bool hasK = holds("K");
        d.set("hasRt", hasRt);
        d.set("hasK", hasK);
        // With either size missing, both are taken from the frame, replacing the one that was
        // there.
        if (!d.contains("imgWidth") || !d.contains("imgHeight")) {
            const PyValue* frame = d.find(std::string_view("frame"));
            if (!frame || !frame->isArray() || frame->asArray().shape.size() < 2)
                throw CalibFormatError("the file has no image size and no frame image to take it from");
            // Image arrays count rows first: a frame of shape {1080, 1920, 3} gives width 1920 and
            // height 1080.
            const auto& shape = frame->asArray().shape;
            d.set("imgWidth", PyValue(static_cast<long long>(shape[1])));
            d.set("imgHeight", PyValue(static_cast<long long>(shape[0])));
        }
        // A dict with neither Rt nor the pair R and t got this far and is refused here, as the map
        // rules demand Rt.
        return CamCalibData::fromMapSource(PyCalibMapSource(d));
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromStdString(e.what());
        return std::nullopt;
    }
}

void writeCalibPkl(const QString& path, const CamCalibData& calib) {
    // Checked before anything is built, so a matrix of the wrong shape never reaches the file.
    calib.validateShapes();
    PyValue root = PyValue::dict();
    PyDict& d = root.dictMut();
    d.set("deviceId", calib.deviceId.toStdString());
    d.set("cameraId", calib.cameraId.toStdString());
    d.set("imgWidth", calib.imgWidth);
    d.set("imgHeight", calib.imgHeight);
    // K and Rt are stored as typed arrays and keep their element type; distCoeffs goes out as a
    // plain list and reads back as 64-bit.
    d.set("K", toNdArray(calib.K));
    d.set("distCoeffs", toPyList(calib.distCoeffs));
    d.set("Rt", toNdArray(calib.Rt));
    d.set("hasK", calib.hasK);
    d.set("hasRt", calib.hasRt);
    if (calib.convexCaptureVolume)
        d.set("convexCaptureVolume", toPyList(*calib.convexCaptureVolume));
    if (calib.calibKeypoints)
        d.set("calibKeypoints", toPyList(*calib.calibKeypoints));
    // The pose once more as the engine also reads it: R (3x3) and t (3 values).
    CalibArray R = CalibArray::zeros(3, 3, calib.Rt.type);
    CalibArray t = CalibArray::zeros(3, 1, calib.Rt.type);
    // zeros() gives two dimensions; this makes t a flat array of three, not a 3 x 1 column.
    t.shape = {3};
    // The reverse of the join in readCalibPkl: columns 0 to 2 are R and column 3 is t. That reader
    // does not look at R and t as long as Rt is there, so both forms must come from the same
    // matrix.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            R.values[std::size_t(r * 3 + c)] = calib.Rt.at(r, c);
        t.values[std::size_t(r)] = calib.Rt.at(r, 3);
    }
    d.set("R", toNdArray(R));
    d.set("t", toNdArray(t));
    // The same points as the plain list above, now typed. fromMapSource ignores letter case in
    // this key, sees both as one volume and can take the element type from this array, which the
    // list cannot carry.
    if (calib.convexCaptureVolume)
        d.set("ConvexCaptureVolume", toNdArray(*calib.convexCaptureVolume));
    try {
        writePickleFile(QFile::encodeName(path).toStdString(), root);
    } catch (const std::exception& e) {
        // Errors of the pickle writer leave as CalibFormatError with their text, the type
        // validateShapes() throws too, so callers can catch one type for both.
        throw CalibFormatError(e.what());
    }
}
