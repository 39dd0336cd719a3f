#include "CameraModelCatalogue.h"

#include "Log.h"

#include <QFile>
#include <QFileInfo>

#include <libfyaml.h>

#include <cmath>
#include <memory>

namespace {

struct DocDeleter {
    void operator()(fy_document* d) const { fy_document_destroy(d); }
};

std::optional<QString> scalarText(fy_node* n) {
    if (!n || !fy_node_is_scalar(n))
        return std::nullopt;
    size_t len = 0;
    const char* s = fy_node_get_scalar(n, &len);
    return s ? QString::fromUtf8(s, qsizetype(len)) : QString();
}

double number(fy_node* n, const char* what) {
    const auto t = scalarText(n);
    bool ok = false;
    const double v = t ? t->trimmed().toDouble(&ok) : 0.0;
    if (!ok || !std::isfinite(v))
        throw CameraCatalogueError(std::string(what) + " holds something other than a number");
    return v;
}

// Numbers of a sequence, nested sequences flattened in order.
void numbers(fy_node* n, std::vector<double>& out, const char* what) {
    if (n && fy_node_is_sequence(n)) {
        void* it = nullptr;
        while (fy_node* e = fy_node_sequence_iterate(n, &it))
            numbers(e, out, what);
        return;
    }
    out.push_back(number(n, what));
}

std::optional<bool> boolean(fy_node* n, const char* what) {
    if (!n)
        return std::nullopt;
    const auto t = scalarText(n);
    const QString v = t ? t->trimmed().toLower() : QString();
    if (v == "true" || v == "yes" || v == "on")
        return true;
    if (v == "false" || v == "no" || v == "off")
        return false;
    throw CameraCatalogueError(std::string(what) + " is not true or false");
}

CameraModel readEntry(const QString& key, fy_node* v) {
    if (!fy_node_is_mapping(v))
        throw CameraCatalogueError("the entry is not a mapping");
    auto member = [&](const char* name) { return fy_node_mapping_lookup_by_string(v, name, FY_NT); };
    CameraModel m;
    m.cameraType = key;
    m.name = scalarText(member("name")).value_or(key);
    m.displayName = scalarText(member("displayName")).value_or(m.name);
    fy_node* k = member("K");
    if (!k || !fy_node_is_sequence(k))
        throw CameraCatalogueError("K is missing or not a sequence");
    std::vector<double> kv;
    numbers(k, kv, "K");
    if (kv.size() != 9)
        throw CameraCatalogueError("K does not hold 3x3 numbers");
    m.intrinsic = kv;
    fy_node* res = member("resolution");
    if (!res || !fy_node_is_sequence(res) || fy_node_sequence_item_count(res) < 2)
        throw CameraCatalogueError("resolution needs a width and a height");
    const double w = number(fy_node_sequence_get_by_index(res, 0), "resolution");
    const double h = number(fy_node_sequence_get_by_index(res, 1), "resolution");
    if (w < 0 || h < 0 || w > 1e6 || h > 1e6 || w != std::floor(w) || h != std::floor(h))
        throw CameraCatalogueError("resolution is not a pair of pixel counts");
    m.width = int(w);
    m.height = int(h);
    m.isLocal = boolean(member("isLocal"), "isLocal").value_or(false);
    m.isCloud = boolean(member("isCloud"), "isCloud").value_or(false);
    return m;
}

} // namespace

std::vector<CameraModel> readPredefinedCameraModels(const QString& path) {
    if (!QFileInfo(path).isFile())
        throw CameraCatalogueError("the camera model catalogue " + path.toStdString() + " does not exist");
    fy_parse_cfg cfg{};
    cfg.flags = FYPCF_QUIET;
    std::unique_ptr<fy_document, DocDeleter> doc(
        fy_document_build_from_file(&cfg, QFile::encodeName(path).constData()));
    if (!doc)
        throw CameraCatalogueError("the camera model catalogue " + path.toStdString() + " is not valid YAML");
    fy_node* root = fy_document_root(doc.get());
    if (!root || !fy_node_is_mapping(root))
        throw CameraCatalogueError("the camera model catalogue " + path.toStdString() + " is not a mapping");
    std::vector<CameraModel> models;
    void* it = nullptr;
    while (fy_node_pair* p = fy_node_mapping_iterate(root, &it)) {
        const QString key = scalarText(fy_node_pair_key(p)).value_or(QString());
        try {
            if (key.isEmpty())
                throw CameraCatalogueError("the key is empty or not a text");
            models.push_back(readEntry(key, fy_node_pair_value(p)));
        } catch (const CameraCatalogueError& e) {
            vorn::log::error("Camera model '{}' in {} is not valid and was left out: {}", key, path,
                             e.what());
        }
    }
    return models;
}
