#pragma once
// The shared storage behind PyValue. Private to the formats library (the value type and the pickle
// reader); nothing outside src/formats includes it.

#include "PyValue.h"

#include <atomic>
#include <variant>

namespace vorn::formats {

// Objects that only live while a pickle is read: references to the few callables the reader knows, and
// NumPy dtype objects. They never reach a caller: the reader rejects a result that still holds one.
struct PyValue::Opaque {
    enum class Type { Global, DType };
    Type type = Type::Global;
    int global = 0;   // which known callable (PickleReader's table)
    std::string name; // "module.name", for messages
    PyDType dtype;
};

struct PyValue::Node {
    Kind kind = Kind::None;
    // Set by the reader on an array made by numpy's _reconstruct until its state (BUILD) arrives.
    bool pending = false;
    // Nesting depth of containers as the reader last computed it (1 for a flat list).
    int depth = 1;
    // The reader's measure of a container's size with shared parts counted each time they are used:
    // one per value plus the bytes of texts, bytes and arrays (see PickleLimits::maxExpansion).
    std::uint64_t weight = 1;
    // The reader's walk over the finished value: 0 not seen, 1 on the current path, 2 done (then depth
    // and weight hold the subtree's true figures).
    std::uint8_t visit = 0;
    // Str: std::string; Bytes and big Int: Bytes; List and Tuple: items; Dict; Array; Scalar; Opaque.
    std::variant<std::string, Bytes, std::vector<PyValue>, PyDict, PyArray, PyScalar, Opaque> data;

    Node(Kind k, decltype(data) d)
        : kind(k)
        , data(std::move(d)) {
        ++s_live;
    }
    Node(const Node& o)
        : kind(o.kind)
        , pending(o.pending)
        , depth(o.depth)
        , weight(o.weight)
        , visit(0)
        , data(o.data) {
        ++s_live;
    }
    Node& operator=(const Node&) = delete;
    ~Node();

    // Moves the nodes of all direct children into out, leaving this node's containers empty.
    void takeChildren(std::vector<std::shared_ptr<Node>>& out);

    static inline std::atomic<long> s_live{0}; // nodes alive in the process (PyValue::liveNodes)

    std::vector<PyValue>* itemsPtr() { return std::get_if<std::vector<PyValue>>(&data); }
    PyDict* dictPtr() { return std::get_if<PyDict>(&data); }
};

} // namespace vorn::formats
