// libFuzzer target for the pickle reader. Any input must either fail with a PickleError or give a value
// that the writer turns into a stream which reads back to a value that writes the very same bytes.
// Arrays found on the way are converted, so that shape and data checks are exercised too.

#include "Pickle.h"

#include <cstdint>
#include <cstdlib>

using namespace vorn::formats;

namespace {

void touch(const PyValue& v, int depth) {
    if (depth > 2000)
        __builtin_trap(); // the reader promised to stop far earlier
    switch (v.kind()) {
    case PyValue::Kind::List:
    case PyValue::Kind::Tuple:
        for (const PyValue& e : v.items())
            touch(e, depth + 1);
        break;
    case PyValue::Kind::Dict:
        for (const auto& [k, e] : v.asDict()) {
            touch(k, depth + 1);
            touch(e, depth + 1);
        }
        break;
    case PyValue::Kind::Array: {
        const PyArray& a = v.asArray();
        if (a.cOrderData().size() != a.data.size())
            __builtin_trap();
        try {
            if (a.toDoubles().size() != std::size_t(a.elementCount()))
                __builtin_trap();
        } catch (const PyValueError&) {
            // kinds without a real-number view (complex, text, raw)
        }
        break;
    }
    case PyValue::Kind::Int:
        (void)v.intDecimal();
        break;
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A smaller expansion allowance than the default keeps the write-and-read-back check fast; the
    // limit's logic is the same.
    PickleLimits limits;
    limits.maxExpansion = 1 << 20;
    PyValue v;
    try {
        v = readPickle(data, size, limits);
    } catch (const PickleError&) {
        return 0;
    }
    touch(v, 0);
    for (int protocol : {2, 4}) {
        const Bytes once = writePickle(v, {protocol});
        const Bytes twice = writePickle(readPickle(once.data(), once.size()), {protocol});
        if (once != twice)
            __builtin_trap();
    }
    return 0;
}
