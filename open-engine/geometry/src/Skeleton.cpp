/*
 * Turns an actor's per-frame joint poses into a binary glTF with an animated skeleton, and reads
 * the table that renames its bones. Each pose becomes body points, each bone between two points
 * becomes a world rotation, and medians over the take fix the bone offsets and lengths. Rotations
 * are then made relative to the parent bone, gaps are filled from neighbouring frames, and the
 * result is written as nodes, boxes and animation channels. The bone table drives each of these
 * steps, and its order matters because parents must be handled before their children.
 */
#include "Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include <nlohmann/json.hpp>
#include <tiny_gltf.h>

namespace vgeo {

namespace {

// Points of the body the bones run between, derived from the 17 joints of one frame.
enum Point {
    HipMid,
    Spine25,
    Spine50,
    Spine75,
    ShoMid,
    NeckTop,
    HeadTop,
    PLSho,
    PLElb,
    PLWri,
    PLHandTip,
    PRSho,
    PRElb,
    PRWri,
    PRHandTip,
    PLHip,
    PLKnee,
    PLAnk,
    PLFootTip,
    PLToeEnd,
    PRHip,
    PRKnee,
    PRAnk,
    PRFootTip,
    PRToeEnd,
    // Stays last, because it sizes the Points array.
    PointCount
};

// One row of the skeleton: the bone runs from head to tail and is posed relative to its parent
// row.
struct BoneDef {
    const char* name;
    int parent; // index in kBones, -1 for the root
    Point head, tail;
};

// A parent's row must come before its children's, since actorGlb reads the parent's length and
// node index while handling the child. A child need not start at its parent's tail: LeftUpLeg
// hangs from Hips but starts at the left hip, which is why offsets are measured separately.
const BoneDef kBones[] = {
    {"Hips", -1, HipMid, Spine25},       {"Spine", 0, Spine25, Spine50},
    {"Spine1", 1, Spine50, Spine75},     {"Spine2", 2, Spine75, ShoMid},
    {"Neck", 3, ShoMid, NeckTop},        {"Head", 4, NeckTop, HeadTop},
    {"LeftShoulder", 3, ShoMid, PLSho},  {"LeftArm", 6, PLSho, PLElb},
    {"LeftForeArm", 7, PLElb, PLWri},    {"LeftHand", 8, PLWri, PLHandTip},
    {"RightShoulder", 3, ShoMid, PRSho}, {"RightArm", 10, PRSho, PRElb},
    {"RightForeArm", 11, PRElb, PRWri},  {"RightHand", 12, PRWri, PRHandTip},
    {"LeftUpLeg", 0, PLHip, PLKnee},     {"LeftLeg", 14, PLKnee, PLAnk},
    {"LeftFoot", 15, PLAnk, PLFootTip},  {"LeftToeBase", 16, PLFootTip, PLToeEnd},
    {"RightUpLeg", 0, PRHip, PRKnee},    {"RightLeg", 18, PRKnee, PRAnk},
    {"RightFoot", 19, PRAnk, PRFootTip}, {"RightToeBase", 20, PRFootTip, PRToeEnd},
};
constexpr int kBoneCount = sizeof(kBones) / sizeof(kBones[0]);

using Points = std::array<std::optional<cv::Vec3d>, PointCount>;

// Divides by the norm, so the vector must not have zero length.
cv::Vec3d unit(const cv::Vec3d& v) {
    return v / cv::norm(v);
}

// Points and directions of one frame in world axes, with z up. left and forward are unit vectors
// square to the spine and are set together or not at all.
struct BodyFrame {
    Points p;
    std::optional<cv::Vec3d> left, forward;
};

// Leaves a point empty when a joint it depends on is missing, so later steps see a gap rather than
// an invented position. The torso comes first because the feet need its forward direction.
BodyFrame derive(const Pose& J) {
    BodyFrame b;
    auto& p = b.p;
    auto mid = [&](Joint a, Joint c) -> std::optional<cv::Vec3d> {
        if (J[a] && J[c])
            return 0.5 * (*J[a] + *J[c]);
        return std::nullopt;
    };
    p[HipMid] = mid(LHip, RHip);
    p[ShoMid] = mid(LShoulder, RShoulder);
    // The spine has no joints of its own, so its points are spaced evenly on the straight line
    // from hips to shoulders.
    if (p[HipMid] && p[ShoMid]) {
        const cv::Vec3d d = *p[ShoMid] - *p[HipMid];
        p[Spine25] = *p[HipMid] + 0.25 * d;
        p[Spine50] = *p[HipMid] + 0.5 * d;
        p[Spine75] = *p[HipMid] + 0.75 * d;
        // Adding the hip and shoulder lines averages out twist between them, with the wider line
        // counting for more.
        cv::Vec3d left(0, 0, 0);
        if (J[LHip] && J[RHip])
            left += *J[LHip] - *J[RHip];
        if (J[LShoulder] && J[RShoulder])
            left += *J[LShoulder] - *J[RShoulder];
        const cv::Vec3d up = unit(d);
        // Removes the part along the spine, so a tilted shoulder line still gives a direction
        // square to it.
        left -= left.dot(up) * up;
        if (cv::norm(left) > 1e-6) {
            b.left = unit(left);
            // With left = (0, 1, 0) and up = (0, 0, 1) the cross product is (1, 0, 0), the way the
            // body faces; swapping the operands would turn the feet backwards.
            b.forward = unit(b.left->cross(up));
        }
    }
    // The midpoint of the ears is preferred as the head's centre; the nose stands in when either
    // ear is missing.
    std::optional<cv::Vec3d> head = mid(LEar, REar);
    if (!head)
        head = J[Nose];
    // With the head centre 0.3 above the shoulders, the neck ends at 0.15 and the head at 0.45, so
    // the centre lies in the middle of the Head bone.
    if (p[ShoMid] && head) {
        p[NeckTop] = *p[ShoMid] + 0.5 * (*head - *p[ShoMid]);
        p[HeadTop] = *head + (*head - *p[NeckTop]);
    }
    // Copies three arm joints independently, then extends the forearm by 30% for the hand: a 0.25
    // forearm gives a 0.075 hand in the same direction. Without the elbow or wrist there is no
    // hand tip.
    auto limb = [&](Joint a, Joint b2, Joint c, Point pa, Point pb, Point pc, Point tip) {
        p[pa] = J[a];
        p[pb] = J[b2];
        p[pc] = J[c];
        if (J[b2] && J[c])
            p[tip] = *J[c] + 0.3 * (*J[c] - *J[b2]);
    };
    limb(LShoulder, LElbow, LWrist, PLSho, PLElb, PLWri, PLHandTip);
    limb(RShoulder, RElbow, RWrist, PRSho, PRElb, PRWri, PRHandTip);
    auto leg = [&](Joint hip, Joint knee, Joint ankle, Point ph, Point pk, Point pa, Point tip, Point end) {
        p[ph] = J[hip];
        p[pk] = J[knee];
        p[pa] = J[ankle];
        // There are no toe joints, so the foot is built from the shank and the body's facing. A
        // shank of 0.4 puts the foot tip 0.18 forward and 0.06 further along the shin, and the toe
        // end another 0.06 forward.
        if (J[ankle] && J[knee] && b.forward) {
            const double shank = cv::norm(*J[knee] - *J[ankle]);
            const cv::Vec3d down = unit(*J[ankle] - *J[knee]);
            p[tip] = *J[ankle] + 0.45 * shank * *b.forward + 0.15 * shank * down;
            p[end] = *p[tip] + 0.15 * shank * *b.forward;
        }
    };
    leg(LHip, LKnee, LAnkle, PLHip, PLKnee, PLAnk, PLFootTip, PLToeEnd);
    leg(RHip, RKnee, RAnkle, PRHip, PRKnee, PRAnk, PRFootTip, PRToeEnd);
    return b;
}

// A bone's frame in the world: y along the bone, x towards the body's left as far as it can.
std::optional<cv::Matx33d> boneFrame(const BodyFrame& b, const BoneDef& def) {
    // Testing left is enough for forward too, as derive sets both together.
    if (!b.p[def.head] || !b.p[def.tail] || !b.left)
        return std::nullopt;
    const cv::Vec3d d = *b.p[def.tail] - *b.p[def.head];
    // Points this close together give no usable direction, so the frame counts as a gap.
    if (cv::norm(d) < 1e-6)
        return std::nullopt;
    const cv::Vec3d y = unit(d);
    // Takes away the part of left that runs along the bone, leaving x square to y.
    cv::Vec3d x = *b.left - b.left->dot(y) * y;
    // The remaining length is the sine of the angle between bone and left, so 0.3 means within
    // about 17 degrees of that axis. An arm held straight out sideways leaves almost nothing to
    // normalise, so the forward direction is used instead.
    if (cv::norm(x) < 0.3) {
        x = *b.forward - b.forward->dot(y) * y;
        x = -x; // keeps the frame turning the same way as the arm rises past the body's left
    }
    x = unit(x);
    // x cross y completes a right-handed frame. The axes become the matrix columns, so it takes
    // bone coordinates to world ones, and its transpose is its inverse.
    const cv::Vec3d z = x.cross(y);
    return cv::Matx33d(x[0], y[0], z[0], x[1], y[1], z[1], x[2], y[2], z[2]);
}

cv::Vec4d quaternion(const cv::Matx33d& m) {
    // (x, y, z, w) of a rotation matrix, the numerically stable branch.
    const double tr = m(0, 0) + m(1, 1) + m(2, 2);
    cv::Vec4d q;
    // Here s is four times w, so the identity, with trace 3, gives s = 4 and w = 1. The other
    // branches do the same with the largest of x, y and z, which keeps the divisor away from zero:
    // a half turn about x has trace -1 but still gets s = 4.
    if (tr > 0) {
        const double s = 2 * std::sqrt(tr + 1);
        q = {(m(2, 1) - m(1, 2)) / s, (m(0, 2) - m(2, 0)) / s, (m(1, 0) - m(0, 1)) / s, 0.25 * s};
    } else if (m(0, 0) > m(1, 1) && m(0, 0) > m(2, 2)) {
        const double s = 2 * std::sqrt(1 + m(0, 0) - m(1, 1) - m(2, 2));
        q = {0.25 * s, (m(0, 1) + m(1, 0)) / s, (m(0, 2) + m(2, 0)) / s, (m(2, 1) - m(1, 2)) / s};
    } else if (m(1, 1) > m(2, 2)) {
        const double s = 2 * std::sqrt(1 + m(1, 1) - m(0, 0) - m(2, 2));
        q = {(m(0, 1) + m(1, 0)) / s, 0.25 * s, (m(1, 2) + m(2, 1)) / s, (m(0, 2) - m(2, 0)) / s};
    } else {
        const double s = 2 * std::sqrt(1 + m(2, 2) - m(0, 0) - m(1, 1));
        q = {(m(0, 2) + m(2, 0)) / s, (m(1, 2) + m(2, 1)) / s, 0.25 * s, (m(1, 0) - m(0, 1)) / s};
    }
    // Removes rounding drift, as glTF rotations must be unit quaternions.
    return q / cv::norm(q);
}

// Interpolates between unit quaternions at a steady turning rate, with t from 0 to 1.
cv::Vec4d slerp(cv::Vec4d a, cv::Vec4d b, double t) {
    double d = a.dot(b);
    // q and -q are the same rotation, so flipping one makes the blend take the shorter way round.
    if (d < 0) {
        b = -b;
        d = -d;
    }
    // For nearly equal rotations sin(th) approaches zero, so a normalised straight blend replaces
    // the division by it.
    if (d > 0.9995)
        return (a + t * (b - a)) / cv::norm(a + t * (b - a));
    const double th = std::acos(d);
    return (std::sin((1 - t) * th) * a + std::sin(t * th) * b) / std::sin(th);
}

// Fills the empty entries in place, so for a non-empty vector each element holds a value
// afterwards. Inner gaps are blended with mix, gaps at the ends repeat the nearest known value,
// and fallback is used only when nothing is known.
template <typename T, typename Mix>
void fillGaps(std::vector<std::optional<T>>& v, const T& fallback, Mix mix) {
    int prev = -1;
    const int n = static_cast<int>(v.size());
    // Runs one step past the end so that index n closes a trailing gap. Only entries behind i are
    // written, so a filled value is never mistaken for a measured one.
    for (int i = 0; i <= n; ++i) {
        if (i < n && !v[i])
            continue;
        // With known values at 2 and 6, entries 3, 4 and 5 are mixed with weights 0.25, 0.5 and
        // 0.75.
        for (int g = prev + 1; g < i; ++g) {
            if (prev < 0 && i >= n)
                v[g] = fallback;
            else if (prev < 0)
                v[g] = *v[i];
            else if (i >= n)
                v[g] = *v[prev];
            else
                v[g] = mix(*v[prev], *v[i], double(g - prev) / (i - prev));
        }
        prev = i;
    }
}

// glTF's axes (y up) from the world's (z up).
const cv::Matx33d kToGltf(1, 0, 0, 0, 0, 1, 0, -1, 0);

// Appends data to buffer 0, which must already exist, and describes each block with its own view
// and accessor. Both methods return the accessor's index, which is how the mesh and animation
// refer to the data.
struct BufferWriter {
    tinygltf::Model& model;
    // count is the number of elements, not floats: 24 positions are 72 floats. A target of 0
    // leaves the view's target unset, as suits animation data, which is not vertex or index data.
    int add(const std::vector<float>& values, int type, int count, int target = 0, bool bounds = false) {
        auto& data = model.buffers[0].data;
        // glTF wants offsets aligned to the component size, and a block of 16-bit indices may end
        // off a 4-byte boundary.
        while (data.size() % 4)
            data.push_back(0);
        tinygltf::BufferView view;
        view.buffer = 0;
        view.byteOffset = data.size();
        view.byteLength = values.size() * sizeof(float);
        if (target)
            view.target = target;
        const auto* bytes = reinterpret_cast<const unsigned char*>(values.data());
        data.insert(data.end(), bytes, bytes + view.byteLength);
        model.bufferViews.push_back(view);
        tinygltf::Accessor acc;
        acc.bufferView = static_cast<int>(model.bufferViews.size()) - 1;
        acc.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
        acc.count = count;
        acc.type = type;
        if (bounds) {
            // Components per element, so i % k below cycles through x, y and z. count must not be
            // zero when bounds are asked for.
            const int k = static_cast<int>(values.size()) / count;
            acc.minValues.assign(k, 1e30);
            acc.maxValues.assign(k, -1e30);
            for (std::size_t i = 0; i < values.size(); ++i) {
                acc.minValues[i % k] = std::min<double>(acc.minValues[i % k], values[i]);
                acc.maxValues[i % k] = std::max<double>(acc.maxValues[i % k], values[i]);
            }
        }
        model.accessors.push_back(acc);
        return static_cast<int>(model.accessors.size()) - 1;
    }
    // Sixteen-bit indices limit a mesh to vertex numbers that fit in an unsigned short.
    int addIndices(const std::vector<unsigned short>& idx) {
        auto& data = model.buffers[0].data;
        while (data.size() % 4)
            data.push_back(0);
        tinygltf::BufferView view;
        view.buffer = 0;
        view.byteOffset = data.size();
        view.byteLength = idx.size() * sizeof(unsigned short);
        view.target = TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER;
        const auto* bytes = reinterpret_cast<const unsigned char*>(idx.data());
        data.insert(data.end(), bytes, bytes + view.byteLength);
        model.bufferViews.push_back(view);
        tinygltf::Accessor acc;
        acc.bufferView = static_cast<int>(model.bufferViews.size()) - 1;
        acc.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
        acc.count = idx.size();
        acc.type = TINYGLTF_TYPE_SCALAR;
        model.accessors.push_back(acc);
        return static_cast<int>(model.accessors.size()) - 1;
    }
};

// Adds one box and its material and returns the mesh index, which the bones share through their
// own scales.
int addBoxMesh(tinygltf::Model& model, BufferWriter& w) {
    // A unit box standing on its base, y from 0 to 1, so a scale of (a, length, a) lines it up with a bone.
    std::vector<float> pos, nrm;
    std::vector<unsigned short> idx;
    // Each row holds a face's normal and two edge directions whose cross product is that normal,
    // so the triangles wind counterclockwise seen from outside. Swapping the two edges would turn
    // the face inwards.
    const int faces[6][3][3] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                                {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                                {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
    // Corners are not shared between faces because their normals differ, which gives 24 vertices
    // and 36 indices.
    for (const auto& f : faces) {
        const auto base = static_cast<unsigned short>(pos.size() / 3);
        for (auto [su, sv] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
            for (int i = 0; i < 3; ++i) {
                // The first corner of the +x face comes out as (0.5, -0.5, -0.5), and lifting y by
                // 0.5 puts it on the base at (0.5, 0, -0.5).
                float c = 0.5f * f[0][i] + 0.5f * su * f[1][i] + 0.5f * sv * f[2][i];
                pos.push_back(i == 1 ? c + 0.5f : c);
                nrm.push_back(static_cast<float>(f[0][i]));
            }
        }
        for (int k : {0, 1, 2, 0, 2, 3})
            idx.push_back(static_cast<unsigned short>(base + k));
    }
    const int p =
        w.add(pos, TINYGLTF_TYPE_VEC3, static_cast<int>(pos.size() / 3), TINYGLTF_TARGET_ARRAY_BUFFER, true);
    const int n =
        w.add(nrm, TINYGLTF_TYPE_VEC3, static_cast<int>(nrm.size() / 3), TINYGLTF_TARGET_ARRAY_BUFFER);
    const int i = w.addIndices(idx);
    tinygltf::Material mat;
    mat.name = "actor";
    mat.pbrMetallicRoughness.baseColorFactor = {0.85, 0.35, 0.2, 1.0};
    // glTF takes a missing metallic factor as 1, so it is set to 0 explicitly.
    mat.pbrMetallicRoughness.metallicFactor = 0.0;
    mat.pbrMetallicRoughness.roughnessFactor = 0.8;
    model.materials.push_back(mat);
    tinygltf::Primitive prim;
    prim.attributes["POSITION"] = p;
    prim.attributes["NORMAL"] = n;
    prim.indices = i;
    prim.material = static_cast<int>(model.materials.size()) - 1;
    prim.mode = TINYGLTF_MODE_TRIANGLES;
    tinygltf::Mesh mesh;
    mesh.name = "bone_box";
    mesh.primitives.push_back(prim);
    model.meshes.push_back(mesh);
    return static_cast<int>(model.meshes.size()) - 1;
}

// Takes a copy because nth_element reorders it. For an even count it returns the upper middle
// value: {1, 2, 3, 4} gives 3.
double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

} // namespace

// Built once from the bone table on first use; readBoneMapping accepts only these names as
// sources.
const std::vector<std::string>& sourceBones() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const auto& b : kBones)
            v.emplace_back(b.name);
        return v;
    }();
    return names;
}

// Reads either format into the same map and throws BadInput at the first bad entry. Bones left out
// are allowed, and actorGlb keeps their own names.
BoneMapping readBoneMapping(const std::string& path) {
    const std::string text = readSmallFile(path, 1u << 20);
    BoneMapping m;
    const auto& known = sourceBones();
    // Both formats pass through here, so unknown sources, empty targets and repeated sources are
    // refused alike.
    auto add = [&](const std::string& source, const std::string& target) {
        if (std::find(known.begin(), known.end(), source) == known.end())
            throw GeoError(ErrorCode::BadInput, path + ": unknown source bone \"" + source + "\"");
        if (target.empty())
            throw GeoError(ErrorCode::BadInput, path + ": source bone \"" + source + "\" has no target");
        if (m.targetOf.count(source))
            throw GeoError(ErrorCode::BadInput, path + ": source bone \"" + source + "\" mapped twice");
        m.targetOf[source] = target;
    };
    // A rig folder's mapping_body.csv as it stands, or the same as JSON.
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    // A first visible character of '{' selects JSON. A blank file goes the CSV way and ends in the
    // empty mapping error.
    if (start == std::string::npos || text[start] != '{') {
        std::istringstream in(text);
        std::string line;
        bool header = true;
        int number = 0;
        while (std::getline(in, line)) {
            // Blank lines are counted too, so the number in an error matches the line in the file.
            ++number;
            // getline leaves the carriage return of Windows line endings, which would otherwise
            // become part of the target name.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.find_first_not_of(" \t") == std::string::npos)
                continue;
            const auto comma = line.find(',');
            auto trim = [](std::string v) {
                const auto a = v.find_first_not_of(" \t"), b = v.find_last_not_of(" \t");
                return a == std::string::npos ? std::string() : v.substr(a, b - a + 1);
            };
            // Quoting is not supported: a row has exactly one comma and no quote marks, so
            // "Hips,pelvis" passes and "Hips,pelvis,1" does not.
            if (comma == std::string::npos || line.find(',', comma + 1) != std::string::npos ||
                line.find('"') != std::string::npos)
                throw GeoError(ErrorCode::BadInput, path + ", line " + std::to_string(number) +
                                                        ": not \"source_bone,target_bone\"");
            const std::string source = trim(line.substr(0, comma)), target = trim(line.substr(comma + 1));
            if (header) {
                if (source != "source_bone" || target != "target_bone")
                    throw GeoError(ErrorCode::BadInput,
                                   path + ": a bone mapping begins with \"source_bone,target_bone\"");
                header = false;
                continue;
            }
            add(source, target);
        }
        if (header)
            throw GeoError(ErrorCode::BadInput, path + ": an empty bone mapping");
        return m;
    }
    nlohmann::json root;
    try {
        root = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        throw GeoError(ErrorCode::BadInput, "Malformed JSON in " + path + ": " + e.what());
    }
    if (!root.is_object() || !root.contains("bones") || !root["bones"].is_array())
        throw GeoError(ErrorCode::BadInput, path + ": no \"bones\" list");
    // The rig name is optional, and one that is not a string is ignored.
    if (root.contains("rig") && root["rig"].is_string())
        m.rig = root["rig"].get<std::string>();
    for (const auto& b : root["bones"]) {
        if (!b.is_object() || !b.contains("source") || !b["source"].is_string() || !b.contains("target") ||
            !b["target"].is_string())
            throw GeoError(ErrorCode::BadInput, path + ": a bone without \"source\" and \"target\" names");
        add(b["source"].get<std::string>(), b["target"].get<std::string>());
    }
    return m;
}

// Builds the take in memory and returns the encoded bytes. Bone lengths and offsets stay constant
// over the take; only the rotations and the root's position are animated.
std::string actorGlb(const Actor& actor, double fps, long durationMs, const BoneMapping& mapping,
                     const std::string& name) {
    const int n = static_cast<int>(actor.frames.size());
    if (n == 0)
        throw GeoError(ErrorCode::NoPerson, "Actor " + name + " has no frames");
    std::vector<BodyFrame> body(n);
    for (int f = 0; f < n; ++f)
        body[f] = derive(actor.frames[f]);

    // Global frames of every bone where the frame shows it.
    std::vector<std::vector<std::optional<cv::Matx33d>>> G(kBoneCount,
                                                           std::vector<std::optional<cv::Matx33d>>(n));
    for (int b = 0; b < kBoneCount; ++b)
        for (int f = 0; f < n; ++f)
            G[b][f] = boneFrame(body[f], kBones[b]);
    // Fixed proportions: each bone's head in its parent's frame and its length, as medians.
    std::vector<cv::Vec3d> offset(kBoneCount, cv::Vec3d(0, 0, 0));
    // The default length serves bones whose two ends are never seen together.
    std::vector<double> length(kBoneCount, 0.05);
    for (int b = 0; b < kBoneCount; ++b) {
        std::vector<double> len, ox, oy, oz;
        const BoneDef& d = kBones[b];
        for (int f = 0; f < n; ++f) {
            const auto& p = body[f].p;
            if (p[d.head] && p[d.tail])
                len.push_back(cv::norm(*p[d.tail] - *p[d.head]));
            if (d.parent >= 0 && G[d.parent][f] && p[d.head] && p[kBones[d.parent].head]) {
                // The transpose turns the world vector into the parent's axes, where y runs along
                // the parent bone. With level hips and an upright spine, a left hip 0.1 from the
                // middle gives about (0.1, 0, 0).
                const cv::Vec3d o = G[d.parent][f]->t() * (*p[d.head] - *p[kBones[d.parent].head]);
                ox.push_back(o[0]);
                oy.push_back(o[1]);
                oz.push_back(o[2]);
            }
        }
        // The median keeps a few bad frames from changing the proportions, and the floor keeps a
        // box from collapsing.
        if (!len.empty())
            length[b] = std::max(0.01, median(len));
        // An offset that was never measured puts the bone at its parent's tail, whose length is
        // already known because parents come first.
        if (!ox.empty())
            offset[b] = {median(ox), median(oy), median(oz)};
        else if (d.parent >= 0)
            offset[b] = {0, length[d.parent], 0};
    }
    // Local rotations (parent frame to bone frame), gaps filled from the neighbouring frames.
    std::vector<std::vector<std::optional<cv::Vec4d>>> Q(kBoneCount,
                                                         std::vector<std::optional<cv::Vec4d>>(n));
    for (int b = 0; b < kBoneCount; ++b) {
        const int p = kBones[b].parent;
        for (int f = 0; f < n; ++f) {
            if (!G[b][f])
                continue;
            // Only the root needs the change to glTF axes. In a child's relative rotation it would
            // cancel, since the same matrix would apply to parent and child. A child seen while
            // its parent is not stays a gap.
            if (p < 0)
                Q[b][f] = quaternion(kToGltf * *G[b][f]);
            else if (G[p][f])
                Q[b][f] = quaternion(G[p][f]->t() * *G[b][f]);
        }
        // From here on each frame has a rotation, so the dereferences below hold. A bone never
        // seen gets the identity and lines up with its parent.
        fillGaps(Q[b], cv::Vec4d(0, 0, 0, 1), slerp);
        // Flips signs so neighbouring keys never lie on opposite sides, which could send the
        // interpolation the long way round. It works forwards, comparing with the already
        // corrected previous frame.
        for (int f = 1; f < n; ++f)
            if (Q[b][f]->dot(*Q[b][f - 1]) < 0)
                Q[b][f] = -*Q[b][f];
    }
    // The hip midpoint carries the whole body's movement. The axis change sends (1, 2, 3) to (1,
    // 3, -2).
    std::vector<std::optional<cv::Vec3d>> root(n);
    for (int f = 0; f < n; ++f)
        if (body[f].p[HipMid])
            root[f] = kToGltf * *body[f].p[HipMid];
    // Checked before filling, so the zero fallback below never becomes a made-up position.
    if (std::none_of(root.begin(), root.end(), [](const auto& r) { return r.has_value(); }))
        throw GeoError(ErrorCode::NoPerson, "Actor " + name + ": the hips are never seen");
    fillGaps(root, cv::Vec3d(0, 0, 0),
             [](const cv::Vec3d& a, const cv::Vec3d& b, double t) { return (1 - t) * a + t * b; });

    // Key frames: one per frame, from 0 to exactly the take's duration.
    const double end = durationMs / 1000.0;
    std::vector<float> times;
    std::vector<int> frameOf;
    // At 30 fps and 1000 ms with enough frames, this writes frames 0 to 29 and the line after the
    // loop adds frame 30 at 1.0 s. The small margin prevents two keys at almost the same time, as
    // key times must increase.
    for (int f = 0; f < n && f / fps < end - 1e-6; ++f) {
        times.push_back(static_cast<float>(f / fps));
        frameOf.push_back(f);
    }
    times.push_back(static_cast<float>(end));
    // If the take outlasts the frames, the last pose is held to the end. This key is added even
    // for a zero duration, so frameOf[0] exists.
    frameOf.push_back(std::min(n - 1, static_cast<int>(std::lround(end * fps))));

    tinygltf::Model model;
    model.asset.version = "2.0";
    model.asset.generator = "vorn-open-geometry";
    model.buffers.emplace_back();
    BufferWriter w{model};
    const int box = addBoxMesh(model, w);
    // The rotation and translation channels share these times; glTF requires min and max on
    // animation input.
    const int timeAcc = w.add(times, TINYGLTF_TYPE_SCALAR, static_cast<int>(times.size()), 0, true);
    tinygltf::Animation anim;
    anim.name = "take";
    // values must hold one element per key time, since the accessor's count is taken from times.
    auto channel = [&](int node, const char* path, const std::vector<float>& values, int type) {
        tinygltf::AnimationSampler s;
        s.input = timeAcc;
        s.output = w.add(values, type, static_cast<int>(times.size()));
        s.interpolation = "LINEAR";
        anim.samplers.push_back(s);
        tinygltf::AnimationChannel c;
        c.sampler = static_cast<int>(anim.samplers.size()) - 1;
        c.target_node = node;
        c.target_path = path;
        anim.channels.push_back(c);
    };
    // Node numbers differ from bone numbers because each bone also adds a box node: bone 3 is node
    // 6.
    std::vector<int> nodeOf(kBoneCount);
    for (int b = 0; b < kBoneCount; ++b) {
        tinygltf::Node node;
        const auto it = mapping.targetOf.find(kBones[b].name);
        node.name = it != mapping.targetOf.end() ? it->second : kBones[b].name;
        // The resting pose is the first key frame, so a viewer that plays no animation still shows
        // the actor in place.
        const cv::Vec3d tr = kBones[b].parent < 0 ? *root[frameOf[0]] : offset[b];
        node.translation = {tr[0], tr[1], tr[2]};
        const cv::Vec4d q0 = *Q[b][frameOf[0]];
        node.rotation = {q0[0], q0[1], q0[2], q0[3]};
        model.nodes.push_back(node);
        nodeOf[b] = static_cast<int>(model.nodes.size()) - 1;
        // The parent's node already exists because of the table order. The link goes through
        // model.nodes, since node itself was copied in.
        if (kBones[b].parent >= 0)
            model.nodes[nodeOf[kBones[b].parent]].children.push_back(nodeOf[b]);
        // The visible part: a box along the bone, following the bone's node.
        tinygltf::Node part;
        // The box has its own node because a scale on the bone's node would be inherited by the
        // child bones.
        part.name = node.name + "_box";
        part.mesh = box;
        const bool head = std::strcmp(kBones[b].name, "Head") == 0;
        // Limbs are 40% of their length thick, up to 0.06: a 0.4 thigh gets 0.06 and a 0.075 hand
        // gets 0.03. The head skips the cap, so 0.3 long gives 0.18.
        const double thick = head ? 0.6 * length[b] : std::min(0.06, 0.4 * length[b]);
        part.scale = {thick, length[b], thick};
        model.nodes.push_back(part);
        model.nodes[nodeOf[b]].children.push_back(static_cast<int>(model.nodes.size()) - 1);

        std::vector<float> rot;
        // Writes x, y, z, w, the component order glTF uses, for each key's chosen frame.
        for (int f : frameOf)
            for (int k = 0; k < 4; ++k)
                rot.push_back(static_cast<float>((*Q[b][f])[k]));
        channel(nodeOf[b], "rotation", rot, TINYGLTF_TYPE_VEC4);
    }
    std::vector<float> trans;
    for (int f : frameOf)
        for (int k = 0; k < 3; ++k)
            trans.push_back(static_cast<float>((*root[f])[k]));
    // Only the root gets a translation channel; the other bones keep their fixed offsets.
    channel(nodeOf[0], "translation", trans, TINYGLTF_TYPE_VEC3);
    model.animations.push_back(anim);
    model.buffers[0].name = name;

    // Carries the actor's name above the skeleton, so the root bone can keep its mapped name.
    tinygltf::Node top;
    top.name = name;
    top.children = {nodeOf[0]};
    model.nodes.push_back(top);
    tinygltf::Scene scene;
    scene.name = name;
    scene.nodes = {static_cast<int>(model.nodes.size()) - 1};
    model.scenes.push_back(scene);
    model.defaultScene = 0;

    std::ostringstream out;
    tinygltf::TinyGLTF gltf;
    // The last two arguments turn pretty printing off and binary output on, giving GLB rather than
    // JSON text.
    if (!gltf.WriteGltfSceneToStream(&model, out, false, true))
        throw std::runtime_error("Cannot encode the animation of " + name);
    return out.str();
}

} // namespace vgeo
