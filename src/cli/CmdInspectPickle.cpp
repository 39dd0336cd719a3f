// vornia-cli inspect pickle FILE: the file's value as one JSON document on standard output.
//
// None, bools, ints, floats, texts and lists are themselves; a dict with only text keys is an object
// (keys in order), any other dict {"__dict__": [[key, value], ...]}; a tuple {"__tuple__": [...]};
// bytes {"__bytes__": "<base64>"}; an array {"__ndarray__": {"dtype", "shape", "order", "data"}} with
// the elements in C order, or a "sha256" of its C-ordered bytes above 10000 elements; a NumPy scalar
// {"__scalar__": {"dtype", "value"}}. What JSON cannot hold as a number is tagged as well: ints beyond
// 64 bits {"__int__": "<decimal>"}, non-finite floats {"__float__": "nan" | "inf" | "-inf"}.

#include "CliCommand.h"
#include "Pickle.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QCryptographicHash>

#include <cmath>
#include <cstring>
#include <ostream>

namespace vorn::cli {

namespace {

using formats::PyArray;
using formats::PyDType;
using formats::PyValue;
using nlohmann::ordered_json;

constexpr std::int64_t MaxListedElements = 10000;

std::string base64(const std::uint8_t* p, std::size_t n) {
    return QByteArray(reinterpret_cast<const char*>(p), qsizetype(n)).toBase64().toStdString();
}

ordered_json floatJson(double d) {
    if (std::isnan(d))
        return {{"__float__", "nan"}};
    if (std::isinf(d))
        return {{"__float__", d > 0 ? "inf" : "-inf"}};
    return d;
}

ordered_json intJson(const PyValue& v) {
    if (v.fitsInt64())
        return v.asInt();
    const formats::Bytes b =
        v.intBytes(); // minimal two's complement: 9 bytes with a zero top byte fit 64 bits
    if (b.size() == 9 && b.back() == 0) {
        std::uint64_t u = 0;
        for (int i = 7; i >= 0; --i)
            u = (u << 8) | b[std::size_t(i)];
        return u;
    }
    return {{"__int__", v.intDecimal()}};
}

// Loads one element in the dtype's byte order into a native value of type T.
template <class T> T load(const std::uint8_t* p, const PyDType& dt) {
    std::uint8_t buf[sizeof(T)];
    std::memcpy(buf, p, sizeof(T));
    if (dt.isByteSwapped())
        std::reverse(buf, buf + sizeof(T));
    T v;
    std::memcpy(&v, buf, sizeof(T));
    return v;
}

ordered_json realElement(const PyDType& dt, const std::uint8_t* p) {
    // Kinds b, i, u and f of 2, 4 or 8 bytes go through the value type's own conversion.
    PyArray one;
    one.dtype = dt;
    one.data.assign(p, p + dt.itemSize);
    return floatJson(one.toDoubles().front());
}

ordered_json element(const PyDType& dt, const std::uint8_t* p) {
    switch (dt.kind) {
    case 'b':
        return *p != 0;
    case 'i':
        switch (dt.itemSize) {
        case 1:
            return std::int8_t(*p);
        case 2:
            return load<std::int16_t>(p, dt);
        case 4:
            return load<std::int32_t>(p, dt);
        default:
            return load<std::int64_t>(p, dt);
        }
    case 'u':
        switch (dt.itemSize) {
        case 1:
            return *p;
        case 2:
            return load<std::uint16_t>(p, dt);
        case 4:
            return load<std::uint32_t>(p, dt);
        default:
            return load<std::uint64_t>(p, dt);
        }
    case 'f':
        if (dt.itemSize <= 8)
            return realElement(dt, p);
        break; // extended precision: shown as its bytes
    case 'c':
        if (dt.itemSize <= 16) {
            const PyDType half{dt.byteOrder, 'f', dt.itemSize / 2};
            return ordered_json::array({realElement(half, p), realElement(half, p + half.itemSize)});
        }
        break;
    case 'U': {
        // UCS-4 text; NumPy drops trailing NULs.
        std::u32string s;
        for (int i = 0; i + 4 <= dt.itemSize; i += 4)
            s.push_back(load<char32_t>(p + i, dt));
        while (!s.empty() && s.back() == 0)
            s.pop_back();
        return QString::fromUcs4(s.data(), qsizetype(s.size())).toStdString();
    }
    case 'S': {
        int n = dt.itemSize;
        while (n > 0 && p[n - 1] == 0)
            --n;
        return {{"__bytes__", base64(p, std::size_t(n))}};
    }
    default:
        break;
    }
    return {{"__bytes__", base64(p, std::size_t(dt.itemSize))}};
}

ordered_json arrayJson(const PyArray& a) {
    ordered_json shape = ordered_json::array();
    for (auto e : a.shape)
        shape.push_back(e);
    ordered_json o{{"dtype", a.dtype.str()},
                   {"shape", shape},
                   {"order", a.fortranOrder && a.shape.size() > 1 ? "F" : "C"}};
    const formats::Bytes c = a.cOrderData();
    if (a.elementCount() > MaxListedElements) {
        o["sha256"] = QCryptographicHash::hash(QByteArrayView(c.data(), qsizetype(c.size())),
                                               QCryptographicHash::Sha256)
                          .toHex()
                          .toStdString();
    } else {
        ordered_json data = ordered_json::array();
        const std::size_t item = std::size_t(a.dtype.itemSize);
        for (std::int64_t i = 0; i < a.elementCount(); ++i) // items of zero bytes ("S0") are elements too
            data.push_back(element(a.dtype, c.data() + std::size_t(i) * item));
        o["data"] = std::move(data);
    }
    return {{"__ndarray__", std::move(o)}};
}

ordered_json toJson(const PyValue& v) {
    switch (v.kind()) {
    case PyValue::Kind::None:
        return nullptr;
    case PyValue::Kind::Bool:
        return v.asBool();
    case PyValue::Kind::Int:
        return intJson(v);
    case PyValue::Kind::Float:
        return floatJson(v.asFloat());
    case PyValue::Kind::Str:
        return v.asStr();
    case PyValue::Kind::Bytes:
        return {{"__bytes__", base64(v.asBytes().data(), v.asBytes().size())}};
    case PyValue::Kind::List: {
        ordered_json a = ordered_json::array();
        for (const PyValue& e : v.items())
            a.push_back(toJson(e));
        return a;
    }
    case PyValue::Kind::Tuple: {
        ordered_json a = ordered_json::array();
        for (const PyValue& e : v.items())
            a.push_back(toJson(e));
        return {{"__tuple__", std::move(a)}};
    }
    case PyValue::Kind::Dict: {
        const formats::PyDict& d = v.asDict();
        if (d.allKeysAreStr()) {
            ordered_json o = ordered_json::object();
            for (const auto& [k, e] : d)
                o[k.asStr()] = toJson(e);
            return o;
        }
        ordered_json pairs = ordered_json::array();
        for (const auto& [k, e] : d)
            pairs.push_back(ordered_json::array({toJson(k), toJson(e)}));
        return {{"__dict__", std::move(pairs)}};
    }
    case PyValue::Kind::Array:
        return arrayJson(v.asArray());
    case PyValue::Kind::Scalar: {
        const formats::PyScalar& s = v.asScalar();
        return {{"__scalar__", {{"dtype", s.dtype.str()}, {"value", element(s.dtype, s.data.data())}}}};
    }
    case PyValue::Kind::Opaque:
        break;
    }
    return nullptr; // the reader never gives these
}

int run(const QStringList& args, CliContext& ctx) {
    if (args.size() != 1) {
        ctx.err << "usage: vornia-cli inspect pickle FILE\n";
        return 2;
    }
    const std::string path = args.first().toStdString();
    PyValue value;
    try {
        value = formats::readPickleFile(path, formats::FileKind::InspectedPickle);
    } catch (const formats::PickleError& e) {
        ctx.err << "vornia-cli: cannot read " << e.what() << '\n';
        return 2;
    }
    // Texts are shown with non-ASCII escaped; the rare text Python lets through with lone surrogates is
    // shown with replacement characters.
    ctx.out << toJson(value).dump(-1, ' ', true, ordered_json::error_handler_t::replace) << '\n';
    return 0;
}

} // namespace

CliCommand makeInspectPickleCommand() {
    return {
        {"inspect", "pickle"}, "FILE", "print the value of a pickle file (calibration, timing) as JSON", run};
}

} // namespace vorn::cli
