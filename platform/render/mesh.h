// Triangle meshes: vertex streams (positions, normals, 4-component tangents, colours, one UV set) and
// sub-meshes of 32-bit triangle indices. Front faces wind clockwise seen from the front, in the game's
// left-handed frame: a face's normal is cross(b - a, c - a).
//
// Every stream other than the positions is either empty or exactly one entry per vertex. Writing the
// positions with a new count resizes the other streams (new entries zero, colours white); writing another
// stream with a wrong count is logged and ignored. Writing positions or triangles recomputes the bounds.
//
// Asset kind "mesh", a JSON file: {"primitive": "box"} for a built-in shape, or
//   {"vertices": [[x, y, z], ...], "normals": [...], "tangents": [[x, y, z, w], ...], "colors": [...],
//    "uv": [[u, v], ...], "subMeshes": [[i0, i1, i2, ...], ...]}
// with normals recalculated when left out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/math/bounds.h"
#include "platform/math/color.h"
#include "platform/math/mat4.h"
#include "platform/math/vector.h"
#include "platform/render/render_resource.h"
#include "platform/runtime/codec.h"
#include "platform/scene/asset_library.h"

namespace pf {

class Mesh;

// Built-in shapes, centred on the origin: a box of side 1; a sphere of diameter 1 (24 segments, 16 rings);
// capsule and cylinder of height 2 and radius 0.5 along y; a plane of 10 x 10 in x-z facing +y, with 10 x 10
// quads; a quad of 1 x 1 in x-y facing -z (toward a camera that looks along +z).
enum class PrimitiveType { Box, Sphere, Capsule, Cylinder, Plane, Quad };

// One input of a merge: the triangles of one sub-mesh, moved by `transform`.
struct CombineInstance {
    std::shared_ptr<const Mesh> mesh;
    int subMeshIndex = 0;
    Mat4 transform;
};

class Mesh : public Asset, public RenderResource {
  public:
    static constexpr const char* kKind = "mesh";
    const char* kind() const override { return kKind; }

    int vertexCount() const { return static_cast<int>(vertices_.size()); }
    const std::vector<Vec3>& vertices() const { return vertices_; }
    void setVertices(std::vector<Vec3> v);
    const std::vector<Vec3>& normals() const { return normals_; }
    bool setNormals(std::vector<Vec3> n);
    const std::vector<Vec4>& tangents() const { return tangents_; }
    bool setTangents(std::vector<Vec4> t);
    const std::vector<Color>& colors() const { return colors_; }
    bool setColors(std::vector<Color> c);
    const std::vector<Vec2>& uv() const { return uv_; }
    bool setUV(std::vector<Vec2> uv);

    int subMeshCount() const { return static_cast<int>(subMeshes_.size()); }
    // Extra sub-meshes start empty; fewer drops the last ones.
    void setSubMeshCount(int count);
    // Empty (logged once) for an index out of range.
    const std::vector<uint32_t>& triangles(int subMesh) const;
    // Every sub-mesh's indices in order.
    std::vector<uint32_t> triangles() const;
    // Rejected (logged) when the count is not a multiple of 3 or an index is not a vertex.
    bool setTriangles(std::vector<uint32_t> indices, int subMesh);
    // The whole mesh as one sub-mesh.
    bool setTriangles(std::vector<uint32_t> indices);
    // Triangles over all sub-meshes.
    int triangleCount() const;
    // False when some index does not name a vertex any more (positions were shortened afterwards); the
    // renderers skip such a mesh.
    bool indicesValid() const;

    // Smooth normals: per vertex, the area-weighted sum of the faces using it, normalised (vertices shared
    // only by index; a vertex no triangle uses gets zero).
    void recalculateNormals();
    // The box around all positions; the default (empty) box without vertices.
    void recalculateBounds();
    const Bounds& bounds() const { return bounds_; }
    void setBounds(const Bounds& b);

    void clear();
    // Same name and data, a new identity.
    std::shared_ptr<Mesh> copy() const;

    // One mesh from many: each instance's sub-mesh, transformed (normals by the inverse transpose, a
    // mirroring matrix flips the winding back to clockwise). With mergeSubMeshes all triangles form one
    // sub-mesh, else each instance becomes its own sub-mesh in order. Only the vertices an instance uses
    // are copied. A stream any instance has is filled for every instance (zero normals and tangents, white
    // colours, zero UVs where an instance lacks it). Null meshes and bad sub-mesh indices are logged and
    // skipped.
    static std::shared_ptr<Mesh> combine(const std::vector<CombineInstance>& pieces,
                                         bool mergeSubMeshes = true, bool useMatrices = true);
    // A fresh copy of a built-in shape each call, named after it ("Box", "Sphere", ...).
    static std::shared_ptr<Mesh> primitive(PrimitiveType type);

    static std::shared_ptr<Mesh> fromJson(const Json& j, std::string& error);
    static std::shared_ptr<Mesh> loadFile(const std::string& path, std::string& error);

  private:
    template <class T>
    bool setStream(std::vector<T>& dst, std::vector<T>&& src, const char* what);
    void computeMaxIndex(size_t subMesh);

    std::vector<Vec3> vertices_;
    std::vector<Vec3> normals_;
    std::vector<Vec4> tangents_;
    std::vector<Color> colors_;
    std::vector<Vec2> uv_;
    std::vector<std::vector<uint32_t>> subMeshes_;
    std::vector<int64_t> maxIndex_;  // per sub-mesh, -1 when empty
    Bounds bounds_;
};

// The box around a local box moved by a matrix (exact for the eight corners).
Bounds transformBounds(const Bounds& local, const Mat4& m);

}  // namespace pf
