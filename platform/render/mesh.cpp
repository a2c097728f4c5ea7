// Sections: vertex streams and indices; normals and bounds; combining; the JSON form.
#include "platform/render/mesh.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/base/log.h"
#include "platform/runtime/codec_math.h"
#include "platform/scene/scene_io.h"

namespace pf {

// The shared path for all streams but the positions. The length is checked against the current
// vertices, so positions have to be set first. An empty `src` is accepted and removes the stream;
// a rejected one leaves the old data in place.
template <class T>
bool Mesh::setStream(std::vector<T>& dst, std::vector<T>&& src, const char* what) {
    if (!src.empty() && src.size() != vertices_.size()) {
        logError(std::string("Mesh '") + name() + "': " + what + " has " + std::to_string(src.size()) +
                 " entries for " + std::to_string(vertices_.size()) + " vertices; ignored");
        return false;
    }
    dst = std::move(src);
    touch();
    return true;
}

// Streams that are present are cut or padded to the new count, while empty ones stay empty, which
// keeps the rule of no entries or one per vertex. Triangles are not checked here: after shortening
// the positions, indices may point past the end, and indicesValid() reports that until the
// triangles are replaced or the positions grow again.
void Mesh::setVertices(std::vector<Vec3> v) {
    const size_t n = v.size();
    vertices_ = std::move(v);
    if (!normals_.empty()) normals_.resize(n);
    if (!tangents_.empty()) tangents_.resize(n);
    if (!colors_.empty()) colors_.resize(n, Color::white());
    if (!uv_.empty()) uv_.resize(n);
    recalculateBounds();
    touch();
}

bool Mesh::setNormals(std::vector<Vec3> n) {
    return setStream(normals_, std::move(n), "normals");
}
bool Mesh::setTangents(std::vector<Vec4> t) {
    return setStream(tangents_, std::move(t), "tangents");
}
bool Mesh::setColors(std::vector<Color> c) {
    return setStream(colors_, std::move(c), "colors");
}
bool Mesh::setUV(std::vector<Vec2> uv) {
    return setStream(uv_, std::move(uv), "uv");
}

// subMeshes_ and maxIndex_ are parallel and must be resized together. A new sub-mesh gets -1, the
// value for "no indices", and a negative count is treated as 0.
void Mesh::setSubMeshCount(int count) {
    count = std::max(count, 0);
    subMeshes_.resize(static_cast<size_t>(count));
    maxIndex_.resize(static_cast<size_t>(count), -1);
    touch();
}

const std::vector<uint32_t>& Mesh::triangles(int subMesh) const {
    // The function returns a reference, so the empty result needs storage that outlives the call.
    static const std::vector<uint32_t> kEmpty;
    if (subMesh < 0 || subMesh >= subMeshCount()) {
        logOnce(LogLevel::Error, "mesh-submesh:" + name(),
                "Mesh '" + name() + "': no sub-mesh " + std::to_string(subMesh) + " (it has " +
                    std::to_string(subMeshCount()) + ")");
        return kEmpty;
    }
    return subMeshes_[static_cast<size_t>(subMesh)];
}

std::vector<uint32_t> Mesh::triangles() const {
    std::vector<uint32_t> all;
    for (auto& s : subMeshes_) all.insert(all.end(), s.begin(), s.end());
    return all;
}

// Must run after each change to subMeshes_[i], since indicesValid() looks only at the stored
// maximum. 64 bits leave room for -1 next to the full range of uint32_t.
void Mesh::computeMaxIndex(size_t i) {
    int64_t m = -1;
    for (uint32_t x : subMeshes_[i]) m = std::max<int64_t>(m, x);
    maxIndex_[i] = m;
}

// All checks come before the first write, so a rejected call leaves the mesh as it was. Vertices
// must already be set, because each index is compared with their current count.
bool Mesh::setTriangles(std::vector<uint32_t> indices, int subMesh) {
    if (subMesh < 0) {
        logError("Mesh '" + name() + "': negative sub-mesh index " + std::to_string(subMesh));
        return false;
    }
    if (indices.size() % 3 != 0) {
        logError("Mesh '" + name() + "': " + std::to_string(indices.size()) +
                 " triangle indices is not a multiple of 3; ignored");
        return false;
    }
    for (uint32_t i : indices)
        if (i >= vertices_.size()) {
            logError("Mesh '" + name() + "': triangle index " + std::to_string(i) + " is not a vertex (" +
                     std::to_string(vertices_.size()) + " vertices); ignored");
            return false;
        }
    // Writing past the end creates the sub-meshes in between as empty ones: index 3 on a mesh with
    // one sub-mesh gives four, with 1 and 2 empty.
    if (subMesh >= subMeshCount()) setSubMeshCount(subMesh + 1);
    subMeshes_[static_cast<size_t>(subMesh)] = std::move(indices);
    computeMaxIndex(static_cast<size_t>(subMesh));
    // The box covers all positions, used by a triangle or not, and replaces one given through
    // setBounds().
    recalculateBounds();
    touch();
    return true;
}

// Sets the old lists aside, starts over with a single empty sub-mesh and lets the two-argument
// version do the checking. If that refuses the indices, the swaps put the old sub-meshes and their
// maxima back.
bool Mesh::setTriangles(std::vector<uint32_t> indices) {
    std::vector<std::vector<uint32_t>> keep;
    keep.swap(subMeshes_);
    std::vector<int64_t> keepMax;
    keepMax.swap(maxIndex_);
    subMeshes_.resize(1);
    maxIndex_.resize(1, -1);
    if (!setTriangles(std::move(indices), 0)) {
        subMeshes_.swap(keep);
        maxIndex_.swap(keepMax);
        return false;
    }
    return true;
}

int Mesh::triangleCount() const {
    size_t n = 0;
    for (auto& s : subMeshes_) n += s.size();
    return static_cast<int>(n / 3);
}

// Compares one stored maximum per sub-mesh instead of walking all indices, so it is cheap to ask
// often. A maximum of 7 is valid with 8 vertices and invalid once they are cut to 6; an empty
// sub-mesh, at -1, passes even without vertices.
bool Mesh::indicesValid() const {
    for (int64_t m : maxIndex_)
        if (m >= static_cast<int64_t>(vertices_.size())) return false;
    return true;
}

void Mesh::recalculateNormals() {
    std::vector<Vec3> n(vertices_.size());
    // With indices out of range the faces are not read at all, and each vertex gets a zero normal,
    // so the stream still has the right length.
    if (indicesValid()) {
        for (auto& s : subMeshes_)
            for (size_t i = 0; i + 2 < s.size(); i += 3) {
                const Vec3 a = vertices_[s[i]], b = vertices_[s[i + 1]], c = vertices_[s[i + 2]];
                // For a = (0,0,0), b = (0,1,0), c = (1,0,0) this gives (0,0,-1): the triangle
                // faces -z and, with area 0.5, adds a vector of length 1.
                const Vec3 face = cross(b - a, c - a);  // length is twice the area: area weighting
                n[s[i]] += face;
                n[s[i + 1]] += face;
                n[s[i + 2]] += face;
            }
    }
    for (Vec3& v : n) v = v.normalized();
    normals_ = std::move(n);
    touch();
}

void Mesh::recalculateBounds() {
    if (vertices_.empty()) {
        bounds_ = Bounds();
        return;
    }
    // Starting from the first vertex rather than from zero keeps the origin out of the box when
    // the mesh lies away from it.
    Vec3 lo = vertices_[0], hi = vertices_[0];
    for (const Vec3& v : vertices_) {
        lo = componentMin(lo, v);
        hi = componentMax(hi, v);
    }
    bounds_ = Bounds::fromMinMax(lo, hi);
}

// The given box lasts until setVertices(), setTriangles() or recalculateBounds() computes a new
// one.
void Mesh::setBounds(const Bounds& b) {
    bounds_ = b;
}

void Mesh::clear() {
    vertices_.clear();
    normals_.clear();
    tangents_.clear();
    colors_.clear();
    uv_.clear();
    subMeshes_.clear();
    maxIndex_.clear();
    bounds_ = Bounds();
    touch();
}

std::shared_ptr<Mesh> Mesh::copy() const {
    return std::make_shared<Mesh>(*this);
}

// Taking absolute values stops terms of opposite sign from cancelling. Half-sizes (1, 1, 1) turned
// 45 degrees about z become about (1.414, 1.414, 1), the box around the turned box, so it can be
// larger than the shape inside.
Bounds transformBounds(const Bounds& local, const Mat4& m) {
    // Centre moves as a point; each world half-size is the sum of |matrix| times the local half-sizes.
    const Vec3 c = m.multiplyPoint3x4(local.center);
    const Vec3 e = local.extents;
    Vec3 ext;
    for (int r = 0; r < 3; ++r)
        ext[r] = std::abs(m(r, 0)) * e.x + std::abs(m(r, 1)) * e.y + std::abs(m(r, 2)) * e.z;
    Bounds b;
    b.center = c;
    b.extents = ext;
    return b;
}

// Works in two passes. The first drops unusable pieces and finds out which streams the rest have;
// the second copies vertices and triangles. Knowing the streams beforehand lets each copied vertex
// add one entry to each stream in use, so their lengths always match. The result is never null:
// with no usable piece it is an empty mesh.
std::shared_ptr<Mesh> Mesh::combine(const std::vector<CombineInstance>& pieces, bool mergeSubMeshes,
                                    bool useMatrices) {
    auto out = std::make_shared<Mesh>();
    out->setName("Combined Mesh");
    bool anyNormals = false, anyTangents = false, anyColors = false, anyUV = false;
    std::vector<const CombineInstance*> valid;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const CombineInstance& p = pieces[i];
        if (!p.mesh) {
            logWarning("Mesh::combine: piece " + std::to_string(i) + " has no mesh; skipped");
            continue;
        }
        if (p.subMeshIndex < 0 || p.subMeshIndex >= p.mesh->subMeshCount()) {
            logWarning("Mesh::combine: piece " + std::to_string(i) + " names sub-mesh " +
                       std::to_string(p.subMeshIndex) + " of '" + p.mesh->name() + "', which has " +
                       std::to_string(p.mesh->subMeshCount()) + "; skipped");
            continue;
        }
        // The second pass reads vertices by index without checking, so a mesh with indices past
        // its vertices has to be stopped here.
        if (!p.mesh->indicesValid()) {
            logWarning("Mesh::combine: piece " + std::to_string(i) + " ('" + p.mesh->name() +
                       "') has indices past its vertices; skipped");
            continue;
        }
        // Points into `pieces`, which stays unchanged for the whole call.
        valid.push_back(&p);
        anyNormals = anyNormals || !p.mesh->normals_.empty();
        anyTangents = anyTangents || !p.mesh->tangents_.empty();
        anyColors = anyColors || !p.mesh->colors_.empty();
        anyUV = anyUV || !p.mesh->uv_.empty();
    }

    std::vector<Vec3> v, n;
    std::vector<Vec4> t;
    std::vector<Color> col;
    std::vector<Vec2> uv;
    // Sub-meshes are numbered by usable piece, not by position in `pieces`: if piece 1 of 0, 1, 2
    // is skipped, piece 2 becomes sub-mesh 1. Merging yields one sub-mesh, or none without usable
    // pieces.
    std::vector<std::vector<uint32_t>> subs(mergeSubMeshes ? (valid.empty() ? 0 : 1) : valid.size());
    for (size_t k = 0; k < valid.size(); ++k) {
        const CombineInstance& p = *valid[k];
        const Mesh& m = *p.mesh;
        const Mat4 xf = useMatrices ? p.transform : Mat4::identity();
        // Normals go through the inverse transpose so non-uniform scales keep them perpendicular.
        const Mat4 nxf = xf.inverse().transpose();
        // A negative determinant, as from a scale of (-1, 1, 1), turns the winding around;
        // swapping two corners of each triangle below restores it.
        const bool mirrored = useMatrices && xf.determinant() < 0;
        // Maps a source index to its index in the result. It starts empty for each piece, since
        // the same index in two pieces means two separately transformed vertices.
        std::unordered_map<uint32_t, uint32_t> remap;
        auto& dst = subs[mergeSubMeshes ? 0 : k];
        const auto& src = m.subMeshes_[static_cast<size_t>(p.subMeshIndex)];
        // Copies a vertex at first use and returns the earlier copy afterwards, which preserves
        // sharing within a piece. With 8 vertices already in v, source indices 10, 11, 12, 10, 12,
        // 13 become 8, 9, 10, 8, 10, 11.
        auto vertexOf = [&](uint32_t i) {
            // v.size() is read before the push below, so it is exactly the slot the new vertex
            // will take.
            auto [it, fresh] = remap.emplace(i, static_cast<uint32_t>(v.size()));
            if (!fresh) return it->second;
            v.push_back(xf.multiplyPoint3x4(m.vertices_[i]));
            if (anyNormals)
                n.push_back(m.normals_.empty() ? Vec3{} : nxf.multiplyVector(m.normals_[i]).normalized());
            if (anyTangents) {
                Vec4 tg = m.tangents_.empty() ? Vec4{} : m.tangents_[i];
                // Tangents lie in the surface and so move with the plain matrix, unlike normals; w
                // is carried over unchanged.
                t.push_back(Vec4(xf.multiplyVector(tg.xyz()).normalized(), tg.w));
            }
            if (anyColors) col.push_back(m.colors_.empty() ? Color::white() : m.colors_[i]);
            if (anyUV) uv.push_back(m.uv_.empty() ? Vec2{} : m.uv_[i]);
            return it->second;
        };
        for (size_t i = 0; i + 2 < src.size(); i += 3) {
            uint32_t a = vertexOf(src[i]), b = vertexOf(src[i + 1]), c = vertexOf(src[i + 2]);
            if (mirrored) std::swap(b, c);
            dst.insert(dst.end(), {a, b, c});
        }
    }
    // The members are filled directly, not through the setters, so the index maxima and the bounds
    // have to be computed by hand afterwards.
    out->vertices_ = std::move(v);
    out->normals_ = std::move(n);
    out->tangents_ = std::move(t);
    out->colors_ = std::move(col);
    out->uv_ = std::move(uv);
    out->subMeshes_ = std::move(subs);
    out->maxIndex_.assign(out->subMeshes_.size(), -1);
    for (size_t i = 0; i < out->subMeshes_.size(); ++i) out->computeMaxIndex(i);
    out->recalculateBounds();
    out->touch();
    return out;
}

namespace {

// An absent key counts as success and leaves `out` untouched; only a value that cannot be read is
// an error.
template <class T>
bool readList(const Json& j, const char* key, std::vector<T>& out, std::string& error) {
    if (!j.contains(key)) return true;
    ReadCtx ctx;
    if (!Codec<std::vector<T>>::read(j[key], out, ctx)) {
        error = std::string("field '") + key + "': " + ctx.error;
        return false;
    }
    return true;
}

// The match is exact and case-sensitive. `out` is written only when the function returns true.
bool primitiveByName(const std::string& s, PrimitiveType& out) {
    static const std::pair<const char*, PrimitiveType> kNames[] = {
        {"box", PrimitiveType::Box},         {"sphere", PrimitiveType::Sphere},
        {"capsule", PrimitiveType::Capsule}, {"cylinder", PrimitiveType::Cylinder},
        {"plane", PrimitiveType::Plane},     {"quad", PrimitiveType::Quad}};
    for (auto& [n, t] : kNames)
        if (s == n) {
            out = t;
            return true;
        }
    return false;
}

}  // namespace

// Reads everything into local lists and checks them before creating the mesh, so errors never
// leave a partly filled one. The checks mirror those of setStream() and setTriangles(), but report
// through `error` instead of the log.
std::shared_ptr<Mesh> Mesh::fromJson(const Json& j, std::string& error) {
    if (!j.is_object()) {
        error = std::string("expected an object, got ") + jsonTypeName(j);
        return nullptr;
    }
    if (j.contains("primitive")) {
        PrimitiveType type;
        // The type test has to come first, because get<std::string>() throws on a value that is
        // not a string.
        if (!j["primitive"].is_string() || !primitiveByName(j["primitive"].get<std::string>(), type)) {
            error = "field 'primitive': expected one of box, sphere, capsule, cylinder, plane, quad";
            return nullptr;
        }
        if (j.size() != 1) {
            error = "a primitive mesh takes no other fields";
            return nullptr;
        }
        return primitive(type);
    }
    static const char* const kKeys[] = {"vertices", "normals", "tangents", "colors", "uv", "subMeshes"};
    for (auto& [key, value] : j.items()) {
        bool known = false;
        for (const char* k : kKeys) known = known || key == k;
        if (!known) {
            error = "unknown key '" + key + "'";
            return nullptr;
        }
    }
    std::vector<Vec3> v, n;
    std::vector<Vec4> t;
    std::vector<Color> c;
    std::vector<Vec2> uv;
    std::vector<std::vector<uint32_t>> subs;
    if (!readList(j, "vertices", v, error) || !readList(j, "normals", n, error) ||
        !readList(j, "tangents", t, error) || !readList(j, "colors", c, error) ||
        !readList(j, "uv", uv, error) || !readList(j, "subMeshes", subs, error))
        return nullptr;
    // A count of zero passes, as a stream may be left out or given as an empty list.
    auto check = [&](size_t count, const char* what) {
        if (count != 0 && count != v.size()) {
            error = std::string("field '") + what + "': " + std::to_string(count) + " entries for " +
                    std::to_string(v.size()) + " vertices";
            return false;
        }
        return true;
    };
    if (!check(n.size(), "normals") || !check(t.size(), "tangents") || !check(c.size(), "colors") ||
        !check(uv.size(), "uv"))
        return nullptr;
    // The message names the sub-mesh by its position in the list, so a bad entry can be found in a
    // long file.
    for (size_t s = 0; s < subs.size(); ++s) {
        if (subs[s].size() % 3 != 0) {
            error = "field 'subMeshes': [" + std::to_string(s) + "] has " + std::to_string(subs[s].size()) +
                    " indices, not a multiple of 3";
            return nullptr;
        }
        for (uint32_t i : subs[s])
            if (i >= v.size()) {
                error = "field 'subMeshes': [" + std::to_string(s) + "] index " + std::to_string(i) +
                        " is not a vertex";
                return nullptr;
            }
    }
    auto m = std::make_shared<Mesh>();
    m->vertices_ = std::move(v);
    m->tangents_ = std::move(t);
    m->colors_ = std::move(c);
    m->uv_ = std::move(uv);
    m->subMeshes_ = std::move(subs);
    // The maxima must be in place before normals are computed, because recalculateNormals() asks
    // indicesValid() first.
    m->maxIndex_.assign(m->subMeshes_.size(), -1);
    for (size_t i = 0; i < m->subMeshes_.size(); ++i) m->computeMaxIndex(i);
    // An empty "normals" list is treated like a missing one and also leads to computed normals.
    if (n.empty())
        m->recalculateNormals();
    else
        m->normals_ = std::move(n);
    m->recalculateBounds();
    return m;
}

std::shared_ptr<Mesh> Mesh::loadFile(const std::string& path, std::string& error) {
    Json j;
    if (auto err = readJsonFile(path, j)) {
        error = *err;
        return nullptr;
    }
    auto m = fromJson(j, error);
    // Adds the file name only to errors about the content; a message from readJsonFile() is passed
    // on as it came.
    if (!m) error = path + ": " + error;
    return m;
}

}  // namespace pf
