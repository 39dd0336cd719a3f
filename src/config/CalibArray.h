#pragma once
// A small numeric array as calibration files hold them: a shape (1-D or 2-D, rarely more), the elements
// in row-major order and the element type the file gave them, so that what we read in 32 bits is
// written back in 32 bits. A value type: copies never share elements (unlike cv::Mat).

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A calibration value that is missing, of the wrong kind or of the wrong shape.
class CalibFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CalibArray {
    enum class Type { Float32, Float64 };

    std::vector<std::int64_t> shape; // empty: no elements
    std::vector<double> values;      // row-major
    Type type = Type::Float32;

    static CalibArray zeros(std::int64_t rows, std::int64_t cols, Type type = Type::Float32);
    static CalibArray identity3(Type type = Type::Float32);
    // Any 2-D matrix; CV_32F keeps 32 bits, every other depth reads as 64 bits.
    static CalibArray fromMat(const cv::Mat& m);
    // A number, a list of numbers or a list of equally long lists of numbers (64-bit, as Python's floats).
    // Throws CalibFormatError for anything else.
    static CalibArray fromNestedList(const nlohmann::ordered_json& j);

    bool isEmpty() const { return values.empty(); }
    // The 2-D view: a 1-D array of n is n x 1; more dimensions fold into the columns.
    std::int64_t rows() const;
    std::int64_t cols() const;
    double at(std::int64_t r, std::int64_t c) const { return values[std::size_t(r * cols() + c)]; }
    bool hasShape(std::int64_t r, std::int64_t c) const;

    // The 2-D view as a matrix of the given depth (CV_32F or CV_64F); an empty matrix when empty.
    cv::Mat toMat(int depth) const;
    // The 2-D view in the array's own element type.
    cv::Mat toMat() const { return toMat(type == Type::Float32 ? CV_32F : CV_64F); }
    // Nested lists following the shape (a 1-D array is a flat list).
    nlohmann::ordered_json toNestedList() const;
    // The same elements as an n x 1 column.
    CalibArray asColumn() const;

    bool operator==(const CalibArray& o) const = default;
};

// "float32" / "float64".
std::string calibArrayTypeName(CalibArray::Type t);
