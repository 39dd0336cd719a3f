#pragma once
// The shared storage behind PyValue. Private to the formats library (the value type and the pickle
// reader); nothing outside src/formats includes it.

#include "PyValue.h"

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
    // Str: std::string; Bytes and big Int: Bytes; List and Tuple: items; Dict; Array; Scalar; Opaque.
    std::variant<std::string, Bytes, std::vector<PyValue>, PyDict, PyArray, PyScalar, Opaque> data;

    Node(Kind k, decltype(data) d)
        : kind(k)
        , data(std::move(d)) {}
    Node(const Node&) = default;
    Node& operator=(const Node&) = delete;
    ~Node();

    // Moves the nodes of all direct children into out, leaving this node's containers empty.
    void takeChildren(std::vector<std::shared_ptr<Node>>& out);
    std::vector<PyValue>* itemsPtr() { return std::get_if<std::vector<PyValue>>(&data); }
    PyDict* dictPtr() { return std::get_if<PyDict>(&data); }
};

} // namespace vorn::formats
