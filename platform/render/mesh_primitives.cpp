// The built-in shapes. Triangles are emitted through a helper that orders each one clockwise seen from
// outside, so the winding rule holds by construction for every shape.
#include <cmath>
#include <cstdint>
#include <functional>

#include "platform/render/mesh.h"

namespace pf {
namespace {

struct Builder {
    std::vector<Vec3> v, n;
    std::vector<Vec2> uv;
    std::vector<uint32_t> idx;

    uint32_t add(Vec3 p, Vec3 normal, Vec2 t) {
        v.push_back(p);
        n.push_back(normal);
        uv.push_back(t);
        return static_cast<uint32_t>(v.size() - 1);
    }
    // Orders a, b, c so that cross(b - a, c - a) points along `outward` (clockwise seen from outside).
    // Degenerate triangles are dropped.
    void tri(uint32_t a, uint32_t b, uint32_t c, Vec3 outward) {
        Vec3 f = cross(v[b] - v[a], v[c] - v[a]);
        if (f.sqrLength() < 1e-14f) return;
        if (dot(f, outward) < 0) std::swap(b, c);
        idx.insert(idx.end(), {a, b, c});
    }
    // A quad of four corners in ring order; its outward side is the vertices' normals' mean.
    void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        Vec3 out = n[a] + n[b] + n[c] + n[d];
        tri(a, b, c, out);
        tri(a, c, d, out);
    }
    std::shared_ptr<Mesh> finish(const char* name) {
        // Pole rows keep one vertex per grid column but only some of them end up in a triangle.
        std::vector<uint32_t> remap(v.size(), UINT32_MAX);
        std::vector<Vec3> pv, pn;
        std::vector<Vec2> puv;
        for (uint32_t& i : idx) {
            if (remap[i] == UINT32_MAX) {
                remap[i] = static_cast<uint32_t>(pv.size());
                pv.push_back(v[i]);
                pn.push_back(n[i]);
                puv.push_back(uv[i]);
            }
            i = remap[i];
        }
        v = std::move(pv);
        n = std::move(pn);
        uv = std::move(puv);
        auto m = std::make_shared<Mesh>();
        m->setName(name);
        m->setVertices(std::move(v));
        m->setNormals(std::move(n));
        m->setUV(std::move(uv));
        m->setTriangles(std::move(idx));
        return m;
    }
};

// A surface of revolution about the y axis: `rings` bands from the top (t = 0) to the bottom (t = 1) of a
// profile, where pointAt(t) gives (radius, height) as x and y and normalAt(t, direction in x-z) the surface
// normal. Texture v runs from vTop at the top to vBottom at the bottom.
void lathe(Builder& b, int segments, int rings, float vBottom, float vTop,
           const std::function<Vec3(float)>& pointAt, const std::function<Vec3(float, Vec3)>& normalAt) {
    const uint32_t base = static_cast<uint32_t>(b.v.size());
    for (int r = 0; r <= rings; ++r) {
        const float t = static_cast<float>(r) / static_cast<float>(rings);  // 0 top, 1 bottom
        const Vec3 profile = pointAt(t);                                    // x = radius, y = height
        for (int s = 0; s <= segments; ++s) {
            const float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
            const Vec3 dir{std::sin(a), 0, std::cos(a)};
            b.add({dir.x * profile.x, profile.y, dir.z * profile.x}, normalAt(t, dir),
                  {static_cast<float>(s) / static_cast<float>(segments), vTop + (vBottom - vTop) * t});
        }
    }
    const uint32_t row = static_cast<uint32_t>(segments + 1);
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            uint32_t a = base + static_cast<uint32_t>(r) * row + static_cast<uint32_t>(s);
            b.quad(a, a + 1, a + 1 + row, a + row);
        }
}

std::shared_ptr<Mesh> box() {
    Builder b;
    const Vec3 axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vec3& nrm : axes) {
        // Two in-face directions; corners go round the face.
        Vec3 u = std::abs(nrm.y) > 0.5f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
        Vec3 w = cross(nrm, u);
        const Vec3 c = nrm * 0.5f;
        uint32_t i0 = b.add(c - u * 0.5f - w * 0.5f, nrm, {0, 0});
        uint32_t i1 = b.add(c + u * 0.5f - w * 0.5f, nrm, {1, 0});
        uint32_t i2 = b.add(c + u * 0.5f + w * 0.5f, nrm, {1, 1});
        uint32_t i3 = b.add(c - u * 0.5f + w * 0.5f, nrm, {0, 1});
        b.quad(i0, i1, i2, i3);
    }
    return b.finish("Box");
}

std::shared_ptr<Mesh> sphere() {
    Builder b;
    lathe(
        b, 24, 16, 0, 1,
        [](float t) {
            const float phi = kPi * t;
            return Vec3{0.5f * std::sin(phi), 0.5f * std::cos(phi), 0};
        },
        [](float t, Vec3 dir) {
            const float phi = kPi * t;
            return Vec3{dir.x * std::sin(phi), std::cos(phi), dir.z * std::sin(phi)};
        });
    return b.finish("Sphere");
}

std::shared_ptr<Mesh> capsule() {
    Builder b;
    const float r = 0.5f, half = 0.5f;  // cylinder part spans y in [-half, half]
    const int cap = 8, segments = 24;
    // Top cap, side, bottom cap, as one profile: t in [0, 1] runs top pole to bottom pole.
    auto capPart = [&](float from, float to, float yShift, float vFrom, float vTo) {
        lathe(
            b, segments, cap, vTo, vFrom,
            [=](float t) {
                const float phi = from + (to - from) * t;
                return Vec3{r * std::sin(phi), r * std::cos(phi) + yShift, 0};
            },
            [=](float t, Vec3 dir) {
                const float phi = from + (to - from) * t;
                return Vec3{dir.x * std::sin(phi), std::cos(phi), dir.z * std::sin(phi)};
            });
    };
    capPart(0, kPi / 2, half, 1.0f, 0.75f);
    lathe(
        b, segments, 1, 0.25f, 0.75f,
        [=](float t) {
            return Vec3{r, half - 2 * half * t, 0};
        },
        [](float, Vec3 dir) { return dir; });
    capPart(kPi / 2, kPi, -half, 0.25f, 0.0f);
    return b.finish("Capsule");
}

std::shared_ptr<Mesh> cylinder() {
    Builder b;
    const float r = 0.5f, half = 1.0f;
    const int segments = 24;
    lathe(
        b, segments, 1, 0, 1,
        [=](float t) {
            return Vec3{r, half - 2 * half * t, 0};
        },
        [](float, Vec3 dir) { return dir; });
    for (float side : {1.0f, -1.0f}) {
        const Vec3 nrm{0, side, 0};
        uint32_t centre = b.add({0, side * half, 0}, nrm, {0.5f, 0.5f});
        uint32_t first = static_cast<uint32_t>(b.v.size());
        for (int s = 0; s <= segments; ++s) {
            const float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
            b.add({r * std::sin(a), side * half, r * std::cos(a)}, nrm,
                  {0.5f + 0.5f * std::sin(a), 0.5f + 0.5f * std::cos(a)});
        }
        for (int s = 0; s < segments; ++s)
            b.tri(centre, first + static_cast<uint32_t>(s), first + static_cast<uint32_t>(s) + 1, nrm);
    }
    return b.finish("Cylinder");
}

std::shared_ptr<Mesh> plane() {
    Builder b;
    const int cells = 10;
    const float size = 10.0f;
    for (int z = 0; z <= cells; ++z)
        for (int x = 0; x <= cells; ++x) {
            const float u = static_cast<float>(x) / cells, w = static_cast<float>(z) / cells;
            b.add({(u - 0.5f) * size, 0, (w - 0.5f) * size}, {0, 1, 0}, {u, w});
        }
    const uint32_t row = cells + 1;
    for (uint32_t z = 0; z < cells; ++z)
        for (uint32_t x = 0; x < cells; ++x) {
            uint32_t a = z * row + x;
            b.quad(a, a + 1, a + 1 + row, a + row);
        }
    return b.finish("Plane");
}

std::shared_ptr<Mesh> quad() {
    Builder b;
    const Vec3 nrm{0, 0, -1};
    uint32_t a = b.add({-0.5f, -0.5f, 0}, nrm, {0, 0});
    uint32_t c = b.add({0.5f, -0.5f, 0}, nrm, {1, 0});
    uint32_t d = b.add({0.5f, 0.5f, 0}, nrm, {1, 1});
    uint32_t e = b.add({-0.5f, 0.5f, 0}, nrm, {0, 1});
    b.quad(a, c, d, e);
    return b.finish("Quad");
}

}  // namespace

std::shared_ptr<Mesh> Mesh::primitive(PrimitiveType type) {
    switch (type) {
        case PrimitiveType::Box:
            return box();
        case PrimitiveType::Sphere:
            return sphere();
        case PrimitiveType::Capsule:
            return capsule();
        case PrimitiveType::Cylinder:
            return cylinder();
        case PrimitiveType::Plane:
            return plane();
        case PrimitiveType::Quad:
            return quad();
    }
    return box();
}

}  // namespace pf
