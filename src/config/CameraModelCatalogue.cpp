/*
 * Turns the YAML catalogue of camera models into CameraModel values. The file is loaded into an
 * ordered JSON tree, and each member of its top-level mapping goes through readEntry, which checks
 * and converts the fields with the small typed getters. Failures have two levels: a
 * CameraCatalogueError from one entry costs only that entry, while a failed load or a wrong top
 * level ends the whole read.
 */
#include "CameraModelCatalogue.h"

#include "Log.h"
#include "YamlDocument.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

using json = nlohmann::ordered_json;

namespace {

// A missing key and an explicit null both give nothing, so the caller can supply a default with
// value_or; a value of another type throws and so rejects the entry.
std::optional<QString> text(const json& entry, const char* key) {
    auto it = entry.find(key);
    if (it == entry.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw CameraCatalogueError(std::string(key) + " is not a text");
    return QString::fromStdString(it->get<std::string>());
}

std::optional<bool> boolean(const json& entry, const char* key) {
    auto it = entry.find(key);
    if (it == entry.end() || it->is_null())
        return std::nullopt;
    if (!it->is_boolean())
        throw CameraCatalogueError(std::string(key) + " is not true or false");
    return it->get<bool>();
}

// Numbers of a sequence, nested sequences flattened in order.
void numbers(const json& j, std::vector<double>& out, const char* what) {
    // Recursion makes the layout irrelevant: three rows of three numbers and one flat list of nine
    // give the same nine values in row order.
    if (j.is_array()) {
        for (const json& e : j)
            numbers(e, out, what);
        return;
    }
    if (!j.is_number())
        throw CameraCatalogueError(std::string(what) + " holds something other than a number");
    out.push_back(j.get<double>());
}

CameraModel readEntry(const QString& key, const json& v) {
    if (!v.is_object())
        throw CameraCatalogueError("the entry is not a mapping");
    CameraModel m;
    m.cameraType = key;
    // The fallbacks chain: without a name the key is used, and without a displayName whatever name
    // resulted, so the order of these two lines matters.
    m.name = text(v, "name").value_or(key);
    m.displayName = text(v, "displayName").value_or(m.name);
    auto k = v.find("K");
    if (k == v.end() || !k->is_array())
        throw CameraCatalogueError("K is missing or not a sequence");
    std::vector<double> kv;
    numbers(*k, kv, "K");
    if (kv.size() != 9)
        throw CameraCatalogueError("K does not hold 3x3 numbers");
    m.intrinsic = kv;
    auto res = v.find("resolution");
    if (res == v.end() || !res->is_array() || res->size() < 2 || !(*res)[0].is_number_integer() ||
        !(*res)[1].is_number_integer())
        throw CameraCatalogueError("resolution needs a width and a height");
    // Read as 64-bit so that the range is checked before the values are narrowed to int.
    const std::int64_t w = (*res)[0].get<std::int64_t>(), h = (*res)[1].get<std::int64_t>();
    if (w < 0 || h < 0 || w > 1000000 || h > 1000000)
        throw CameraCatalogueError("resolution is not a pair of pixel counts");
    m.width = int(w);
    m.height = int(h);
    m.isLocal = boolean(v, "isLocal").value_or(false);
    m.isCloud = boolean(v, "isCloud").value_or(false);
    return m;
}

} // namespace

std::vector<CameraModel> readPredefinedCameraModels(const QString& path) {
    if (!QFileInfo::exists(path))
        throw CameraCatalogueError("the camera model catalogue " + path.toStdString() + " does not exist");
    json root;
    try {
        root = vorn::formats::YamlDocument::load(QFile::encodeName(path).toStdString(),
                                                 vorn::formats::FileKind::CameraModelCatalogue)
                   .get(vorn::formats::YamlPath(std::vector<std::string>{}));
    } catch (const std::exception& e) {
        throw CameraCatalogueError("the camera model catalogue cannot be read: " + std::string(e.what()));
    }
    if (!root.is_object())
        throw CameraCatalogueError("the camera model catalogue " + path.toStdString() + " is not a mapping");
    std::vector<CameraModel> models;
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        try {
            // Thrown inside the try block so that an empty key is logged and skipped like other
            // bad entries.
            if (key.isEmpty())
                throw CameraCatalogueError("the key is empty");
            models.push_back(readEntry(key, it.value()));
        } catch (const CameraCatalogueError& e) {
            vorn::log::error("Camera model '{}' in {} is not valid and was left out: {}", key, path,
                             e.what());
        }
    }
    return models;
}
