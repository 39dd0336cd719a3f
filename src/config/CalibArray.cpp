/*
 * Moves calibration numbers between OpenCV matrices, nested JSON lists and one flat row-major
 * vector of doubles with a shape beside it. The elements are doubles whatever the type says; the
 * type is only a label next to them. Reading refuses input that does not form a regular grid. The
 * recursive reader and writer visit elements in the same order, so the nesting of a list survives
 * a round trip.
 */
#include "CalibArray.h"

#include <functional>

CalibArray CalibArray::zeros(std::int64_t rows, std::int64_t cols, Type type) {
    CalibArray a;
    a.shape = {rows, cols};
    a.values.assign(std::size_t(rows * cols), 0.0);
    a.type = type;
    return a;
}

CalibArray CalibArray::identity3(Type type) {
    CalibArray a = zeros(3, 3, type);
    // Indices 0, 4 and 8 are the diagonal of a 3x3 array stored row by row.
    a.values[0] = a.values[4] = a.values[8] = 1.0;
    return a;
}

CalibArray CalibArray::fromMat(const cv::Mat& m) {
    CalibArray a;
    a.type = m.depth() == CV_32F ? Type::Float32 : Type::Float64;
    if (m.empty())
        return a;
    if (m.dims != 2 || m.channels() != 1)
        throw CalibFormatError("expected a 2-D single-channel matrix");
    cv::Mat d;
    m.convertTo(d, CV_64F);
    a.shape = {d.rows, d.cols};
    a.values.reserve(std::size_t(d.total()));
    for (int r = 0; r < d.rows; ++r)
        for (int c = 0; c < d.cols; ++c)
            a.values.push_back(d.at<double>(r, c));
    return a;
}

CalibArray CalibArray::fromNestedList(const nlohmann::ordered_json& j) {
    CalibArray a;
    a.type = Type::Float64;
    if (j.is_number()) {
        a.values = {j.get<double>()};
        return a; // a 0-d value: no shape, one element
    }
    if (!j.is_array())
        throw CalibFormatError("expected a number or a list of numbers");
    // The shape is taken from the first element at every depth; every other element must match it.
    std::vector<std::int64_t> shape;
    // [[1, 2, 3], [4, 5, 6]] gives shape {2, 3}. An empty list ends the descent, as it has no
    // first element to follow: [] gives {0}.
    for (const nlohmann::ordered_json* p = &j; p->is_array(); p = &(*p)[0]) {
        shape.push_back(std::int64_t(p->size()));
        if (p->empty())
            break;
    }
    std::function<void(const nlohmann::ordered_json&, std::size_t)> walk =
        [&](const nlohmann::ordered_json& n, std::size_t depth) {
            // Below the last known depth only a number fits; a list here nests deeper than the
            // first branch did.
            if (depth == shape.size()) {
                if (!n.is_number())
                    throw CalibFormatError("expected numbers in a list");
                a.values.push_back(n.get<double>());
                return;
            }
            if (!n.is_array() || std::int64_t(n.size()) != shape[depth])
                throw CalibFormatError("lists of unequal length");
            for (const auto& e : n)
                walk(e, depth + 1);
        };
    walk(j, 0);
    a.shape = shape;
    return a;
}

std::int64_t CalibArray::rows() const {
    if (shape.empty())
        return values.empty() ? 0 : 1;
    return shape[0];
}

std::int64_t CalibArray::cols() const {
    if (shape.size() < 2)
        return values.empty() ? 0 : 1;
    // Shape {2, 3, 4} folds into 12 columns, so at(1, 0) is element 12 of the values.
    std::int64_t c = 1;
    for (std::size_t i = 1; i < shape.size(); ++i)
        c *= shape[i];
    return c;
}

bool CalibArray::hasShape(std::int64_t r, std::int64_t c) const {
    return shape.size() == 2 && shape[0] == r && shape[1] == c;
}

cv::Mat CalibArray::toMat(int depth) const {
    if (values.empty())
        return cv::Mat();
    cv::Mat m(int(rows()), int(cols()), CV_64F);
    for (int r = 0; r < m.rows; ++r)
        for (int c = 0; c < m.cols; ++c)
            m.at<double>(r, c) = at(r, c);
    if (depth == CV_64F)
        return m;
    cv::Mat out;
    m.convertTo(out, depth);
    return out;
}

nlohmann::ordered_json CalibArray::toNestedList() const {
    // No shape means either no elements, written as [], or one 0-d value, written as a bare
    // number.
    if (shape.empty())
        return values.empty() ? nlohmann::ordered_json::array() : nlohmann::ordered_json(values[0]);
    // Shared by all levels of the recursion, so the flat values are handed out one after another
    // in row-major order.
    std::size_t pos = 0;
    std::function<nlohmann::ordered_json(std::size_t)> build = [&](std::size_t depth) {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (std::int64_t i = 0; i < shape[depth]; ++i) {
            if (depth + 1 == shape.size())
                out.push_back(values[pos++]);
            else
                out.push_back(build(depth + 1));
        }
        return out;
    };
    return build(0);
}

CalibArray CalibArray::asColumn() const {
    CalibArray a = *this;
    // Only the shape changes: {5} and {1, 5} both become {5, 1}.
    a.shape = {std::int64_t(values.size()), 1};
    return a;
}

std::string calibArrayTypeName(CalibArray::Type t) {
    return t == CalibArray::Type::Float32 ? "float32" : "float64";
}
