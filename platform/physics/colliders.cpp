/*
 * Answers geometric questions about the collider shapes: world bounds, whether a point is inside,
 * and the nearest surface point. The base class switches on kind() and casts to the concrete
 * shape, so a new kind needs a case in each of those methods. Tests run in local space where a
 * scale does no harm and in world space where distances must be metres. Capsules go through one
 * shared helper, which keeps bounds, containment and nearest point consistent. Enabling and
 * disabling a collider adds it to and removes it from the physics world. The shapes supply their
 * local bounds and the validation messages.
 */
#include "platform/physics/colliders.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/joints.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/wheel_collider.h"

namespace pf {

namespace {
bool finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
// The finite test is needed as well, since infinity would pass the comparisons with 0.
bool positive(Vec3 v) {
    return finite(v) && v.x > 0 && v.y > 0 && v.z > 0;
}

// The projection is clamped to the ends. A segment of zero length, as a capsule no longer than its
// caps has, yields a.
Vec3 closestOnSegment(Vec3 a, Vec3 b, Vec3 p) {
    Vec3 ab = b - a;
    float l = dot(ab, ab);
    float t = l > 0 ? std::clamp(dot(p - a, ab) / l, 0.f, 1.f) : 0.f;
    return a + ab * t;
}

// Checks the corner and edge regions in turn and returns from the first that holds p; what remains
// projects inside the face.
Vec3 closestOnTriangle(Vec3 p, Vec3 a, Vec3 b, Vec3 c) {
    // Ericson's region test.
    Vec3 ab = b - a, ac = c - a, ap = p - a;
    float d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return a;
    Vec3 bp = p - b;
    float d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return b;
    // vc, vb and va are unnormalised weights of c, b and a; one at or below 0 puts the projection
    // on or beyond the opposite edge.
    float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    Vec3 cp = p - c;
    float d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return c;
    float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    // Dividing by the sum makes the weights add up to 1. For a (0,0,0), b (1,0,0), c (0,0,1) and p
    // (0.25,2,0.25), va is 0.5, vb and vc are 0.25, and the result is (0.25,0,0.25).
    float denom = 1.f / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

// The capsule's segment (world) and radius (metres) as the physics builds it: the radius scales by the
// larger cross axis, the end-to-end height by the capsule's own axis, never below the two caps.
float capsuleSegment(const CapsuleCollider& c, Vec3& a, Vec3& b) {
    const Transform& t = c.transform();
    Vec3 s = t.lossyScale();
    float sa[3] = {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
    int ax = std::clamp(c.direction, 0, 2);
    // The modulo picks the two axes other than the capsule's own: for direction 1 these are z and
    // x.
    float r = c.radius * std::max(sa[(ax + 1) % 3], sa[(ax + 2) % 3]);
    // Half the distance between the cap centres: height 2 and radius 0.5 at scale 1 give 0.5. A
    // height below the diameter gives 0, and the capsule becomes a sphere.
    float half = std::max(0.f, c.height * sa[ax] * 0.5f - r);
    Vec3 axis = t.transformDirection(ax == 0 ? Vec3::right() : ax == 2 ? Vec3::forward() : Vec3::up());
    Vec3 mid = t.transformPoint(c.center);
    a = mid - axis * half;
    b = mid + axis * half;
    return r;
}
}  // namespace

// ---- Collider ----

void Collider::reflect(TypeBuilder<Collider>& t) {
    t.PF_FIELD(isTrigger).PF_FIELD(material);
}

// The search starts at the collider's own object and goes up, so the nearest body wins. Null means
// no body on the object or its ancestors.
Rigidbody* Collider::attachedRigidbody() const {
    for (const Transform* t = &transform(); t; t = t->parent())
        if (auto* rb = t->object().getComponent<Rigidbody>()) return rb;
    return nullptr;
}

// For a compound body this is the object with the body, not the child that carries the shape.
Object& Collider::hitObject() const {
    Rigidbody* rb = attachedRigidbody();
    return rb ? rb->object() : object();
}

// An unset material reads "Default (Instance)".
std::string Collider::materialName() const {
    return (material ? material->name() : std::string("Default")) + " (Instance)";
}

Bounds Collider::bounds() const {
    // Round shapes keep their roundness under a scale (the radius takes the largest axis): box the shape
    // itself rather than its scaled local box.
    if (kind() == ColliderKind::Sphere) {
        auto& sp = static_cast<const SphereCollider&>(*this);
        Vec3 s = transform().lossyScale();
        float r = sp.radius * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
        return Bounds(transform().transformPoint(sp.center), Vec3::one() * (2 * r));
    }
    if (kind() == ColliderKind::Capsule) {
        Vec3 a, b;
        float r = capsuleSegment(static_cast<const CapsuleCollider&>(*this), a, b);
        Bounds out = Bounds::fromMinMax(componentMin(a, b), componentMax(a, b));
        // The box so far holds only the cap centres, so it is widened by the diameter to take in
        // the caps.
        out.expand(2 * r);
        return out;
    }
    Bounds lb = localBounds();
    Vec3 mn = lb.min(), mx = lb.max();
    const Transform& t = transform();
    // Starts at a real corner; an empty box at the origin would pull the origin into the result.
    Bounds out(t.transformPoint(mn), {});
    for (int i = 0; i < 8; ++i) {
        // The bits of i select the corner: i = 5 takes max x, min y, max z. All eight are needed,
        // because under a rotation any of them can be the extreme one.
        Vec3 corner{i & 1 ? mx.x : mn.x, i & 2 ? mx.y : mn.y, i & 4 ? mx.z : mn.z};
        out.encapsulate(t.transformPoint(corner));
    }
    return out;
}

// The comparisons are strict, so a point exactly on the surface of a box, sphere or capsule is
// outside.
bool Collider::contains(Vec3 p) const {
    const Transform& t = transform();
    Vec3 s = t.lossyScale();
    // A scale of zero on an axis flattens the shape and leaves no inverse transform to test with.
    if (s.x == 0 || s.y == 0 || s.z == 0) return false;
    Vec3 lp = t.inverseTransformPoint(p);
    switch (kind()) {
        case ColliderKind::Box: {
            auto& b = static_cast<const BoxCollider&>(*this);
            Vec3 d = lp - b.center;
            return std::fabs(d.x) < b.size.x * 0.5f && std::fabs(d.y) < b.size.y * 0.5f &&
                   std::fabs(d.z) < b.size.z * 0.5f;
        }
        case ColliderKind::Sphere: {
            auto& sp = static_cast<const SphereCollider&>(*this);
            // The radius scales by the largest axis; test in world units.
            float m = std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
            Vec3 c = t.transformPoint(sp.center);
            return (p - c).length() < sp.radius * m;
        }
        case ColliderKind::Capsule: {
            Vec3 a, b;
            float r = capsuleSegment(static_cast<const CapsuleCollider&>(*this), a, b);
            return (p - closestOnSegment(a, b, p)).length() < r;
        }
        case ColliderKind::Terrain: {
            auto& tc = static_cast<const TerrainCollider&>(*this);
            // Inside means over the footprint, below the surface in world height, and less than
            // one local unit under the terrain's base.
            return lp.x > 0 && lp.z > 0 && lp.x < tc.size.x && lp.z < tc.size.z && p.y < tc.sampleHeight(p) &&
                   lp.y > -1.f;
        }
        // A mesh is treated as a surface without an inside, whatever its convex flag says.
        case ColliderKind::Mesh:
            return false;
    }
    return false;
}

// The result lies on the surface even when p is inside, so callers that need to tell the two apart
// must also ask contains. It is empty for a mesh without a usable triangle and for a terrain
// without width or length.
std::optional<Vec3> Collider::closestPoint(Vec3 p) const {
    const Transform& t = transform();
    switch (kind()) {
        case ColliderKind::Box: {
            auto& b = static_cast<const BoxCollider&>(*this);
            Vec3 lp = t.inverseTransformPoint(p) - b.center;
            Vec3 h = b.size * 0.5f;
            Vec3 q{std::clamp(lp.x, -h.x, h.x), std::clamp(lp.y, -h.y, h.y), std::clamp(lp.z, -h.z, h.z)};
            // The clamp changed nothing, so the point is inside or on a face.
            if (q == lp) {
                // Inside: push out through the nearest face, nearest in world metres under a scale.
                Vec3 s = t.lossyScale();
                // For a unit box scaled by (10,1,1) and a local offset of (0.4,0.2,0) the gaps are
                // 1, 0.3 and 0.5 m. The y face wins, though x looks nearest in local units.
                float dx = (h.x - std::fabs(lp.x)) * std::fabs(s.x),
                      dy = (h.y - std::fabs(lp.y)) * std::fabs(s.y),
                      dz = (h.z - std::fabs(lp.z)) * std::fabs(s.z);
                if (dx <= dy && dx <= dz)
                    q.x = lp.x < 0 ? -h.x : h.x;
                else if (dy <= dz)
                    q.y = lp.y < 0 ? -h.y : h.y;
                else
                    q.z = lp.z < 0 ? -h.z : h.z;
            }
            return t.transformPoint(q + b.center);
        }
        case ColliderKind::Sphere: {
            auto& sp = static_cast<const SphereCollider&>(*this);
            Vec3 s = t.lossyScale();
            float r = sp.radius * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
            Vec3 c = t.transformPoint(sp.center);
            Vec3 d = (p - c).normalized();
            // The centre has no direction of its own, and every surface point is equally near, so
            // up is picked.
            if (d.sqrLength() == 0) d = Vec3::up();
            return c + d * r;
        }
        case ColliderKind::Capsule: {
            auto& cap = static_cast<const CapsuleCollider&>(*this);
            Vec3 a, b;
            float r = capsuleSegment(cap, a, b);
            Vec3 on = closestOnSegment(a, b, p);
            Vec3 d = (p - on).normalized();
            // A point on the axis needs a direction across it: right for a capsule along y, up for
            // one along x or z.
            if (d.sqrLength() == 0) d = t.transformDirection(cap.direction == 1 ? Vec3::right() : Vec3::up());
            return on + d * r;
        }
        case ColliderKind::Mesh: {
            auto& m = static_cast<const MeshCollider&>(*this);
            std::optional<Vec3> best;
            float bestD = INFINITY;
            // The i + 2 bound leaves out an incomplete triangle at the end of the list.
            for (size_t i = 0; i + 2 < m.triangles.size(); i += 3) {
                auto at = [&](size_t k) { return static_cast<size_t>(m.triangles[i + k]); };
                // A negative index becomes a huge size_t in the cast, so this one test rejects it
                // too.
                if (at(0) >= m.vertices.size() || at(1) >= m.vertices.size() || at(2) >= m.vertices.size())
                    continue;
                // The corners go to world space first, as a nearest point found in local space can
                // be wrong under an uneven scale.
                Vec3 q = closestOnTriangle(p, t.transformPoint(m.vertices[at(0)]),
                                           t.transformPoint(m.vertices[at(1)]),
                                           t.transformPoint(m.vertices[at(2)]));
                float d = (q - p).sqrLength();
                if (d < bestD) {
                    bestD = d;
                    best = q;
                }
            }
            return best;
        }
        case ColliderKind::Terrain: {
            // On the surface's triangles (split as sampleHeight's), not straight down: on a slope the
            // nearest point lies uphill.
            auto& tc = static_cast<const TerrainCollider&>(*this);
            int n = std::max(tc.resolution, 2);
            // n samples span n - 1 cells: a size of 100 with resolution 5 gives cells of 25.
            float cw = tc.size.x / static_cast<float>(n - 1), cl = tc.size.z / static_cast<float>(n - 1);
            // Written as a negation so that NaN is refused as well.
            if (!(cw > 0) || !(cl > 0)) return std::nullopt;
            auto vertex = [&](int x, int z) {
                size_t i = static_cast<size_t>(z) * n + x;
                // Samples are stored row by row along x. A missing one counts as 0, so a terrain
                // with empty heights is flat.
                float h = i < tc.heights.size() ? tc.heights[i] : 0.f;
                return t.transformPoint(
                    {static_cast<float>(x) * cw, h * tc.size.y, static_cast<float>(z) * cl});
            };
            auto cellOf = [&](float v, float w) {
                // Points off the terrain go to the border cell. With cells of 25 and n = 5, 60
                // falls in cell 2, -10 in 0 and 130 in 3. Clamping before the cast keeps the value
                // within int range.
                return static_cast<int>(std::clamp(std::floor(v / w), 0.f, static_cast<float>(n - 2)));
            };
            std::optional<Vec3> best;
            float bestD = INFINITY;
            auto tryCell = [&](int x, int z) {
                Vec3 a = vertex(x, z), b = vertex(x + 1, z), c = vertex(x, z + 1), d = vertex(x + 1, z + 1);
                for (Vec3 q : {closestOnTriangle(p, a, b, c), closestOnTriangle(p, b, d, c)}) {
                    float dist = (q - p).sqrLength();
                    if (dist < bestD) {
                        bestD = dist;
                        best = q;
                    }
                }
            };
            // The cell under the point bounds the search: no cell farther off than its answer can be nearer.
            Vec3 lp = t.inverseTransformPoint(p);
            int cx = cellOf(lp.x, cw), cz = cellOf(lp.z, cl);
            tryCell(cx, cz);
            Vec3 s = t.lossyScale();
            // A nearer point must lie within r of p, so only cells overlapping that square are
            // tried. With r = 30, scale 1 and cells of 25, local x 60 spans 30..90, which is cells
            // 1 to 3.
            float r = std::sqrt(bestD);
            // Dividing by the scale turns metres into local units; at scale 0 the full width is
            // searched instead.
            float rx = std::fabs(s.x) > 0 ? r / std::fabs(s.x) : tc.size.x;
            float rz = std::fabs(s.z) > 0 ? r / std::fabs(s.z) : tc.size.z;
            int x0 = cellOf(lp.x - rx, cw), x1 = cellOf(lp.x + rx, cw);
            int z0 = cellOf(lp.z - rz, cl), z1 = cellOf(lp.z + rz, cl);
            for (int z = z0; z <= z1; ++z)
                for (int x = x0; x <= x1; ++x)
                    if (x != cx || z != cz) tryCell(x, z);
            return best;
        }
    }
    return std::nullopt;
}

void Collider::onEnable() {
    PhysicsWorld::install(world()).addCollider(*this);
}
void Collider::onDisable() {
    // Only looks the physics world up, where enabling installs it, so a collider going away does
    // not bring one into being.
    if (auto* p = PhysicsWorld::of(world())) p->removeCollider(*this);
}

// ---- shapes ----

void BoxCollider::reflect(TypeBuilder<BoxCollider>& t) {
    t.base<Collider>().PF_FIELD(center).PF_FIELD(size);
}
// Like the other validate methods, returns the first problem found, or an empty string when there
// is none.
std::string BoxCollider::validate() const {
    if (!finite(center)) return "center must be finite";
    if (!positive(size)) return "size must be positive and finite";
    return {};
}

void SphereCollider::reflect(TypeBuilder<SphereCollider>& t) {
    t.base<Collider>().PF_FIELD(center).PF_FIELD(radius);
}
std::string SphereCollider::validate() const {
    if (!finite(center)) return "center must be finite";
    if (!std::isfinite(radius) || radius <= 0) return "radius must be positive and finite";
    return {};
}

void CapsuleCollider::reflect(TypeBuilder<CapsuleCollider>& t) {
    t.base<Collider>().PF_FIELD(center).PF_FIELD(radius).PF_FIELD(height).PF_FIELD(direction);
}
std::string CapsuleCollider::validate() const {
    if (!finite(center)) return "center must be finite";
    if (!std::isfinite(radius) || radius <= 0) return "radius must be positive and finite";
    if (!std::isfinite(height) || height <= 0) return "height must be positive and finite";
    if (direction < 0 || direction > 2) return "direction must be 0, 1 or 2";
    return {};
}
Bounds CapsuleCollider::localBounds() const {
    Vec3 s = Vec3::one() * (2 * radius);
    // A height below the diameter still leaves the full sphere: radius 0.5 and height 0.4 give 1.
    float h = std::max(height, 2 * radius);
    if (direction == 0)
        s.x = h;
    else if (direction == 2)
        s.z = h;
    else
        s.y = h;
    return Bounds(center, s);
}

void MeshCollider::reflect(TypeBuilder<MeshCollider>& t) {
    t.base<Collider>().PF_FIELD(vertices).PF_FIELD(triangles).PF_FIELD(uvs).PF_FIELD(convex);
}
std::string MeshCollider::validate() const {
    if (triangles.size() < 3) return "the mesh has no triangles";
    if (triangles.size() % 3 != 0) return "triangles must come in threes";
    for (int i : triangles)
        if (i < 0 || static_cast<size_t>(i) >= vertices.size()) return "a triangle index is out of range";
    for (Vec3 v : vertices)
        if (!finite(v)) return "vertices must be finite";
    return {};
}
Bounds MeshCollider::localBounds() const {
    if (vertices.empty()) return {};
    // Seeded with a vertex so that the origin is not included unless the mesh reaches it.
    Bounds b(vertices[0], {});
    for (Vec3 v : vertices) b.encapsulate(v);
    return b;
}
void MeshCollider::setMesh(std::vector<Vec3> v, std::vector<int> tris) {
    vertices = std::move(v);
    triangles = std::move(tris);
    // The version marks the mesh as changed; assigning vertices or triangles directly leaves it as
    // it was.
    ++meshVersion;
}

void TerrainCollider::reflect(TypeBuilder<TerrainCollider>& t) {
    t.base<Collider>()
        .PF_FIELD(resolution)
        .PF_FIELD(size)
        .PF_FIELD(heights)
        .PF_FIELD(alphamapResolution)
        .PF_FIELD(alphamapLayers)
        .PF_FIELD(alphamaps);
}
std::string TerrainCollider::validate() const {
    if (resolution < 2) return "resolution must be at least 2";
    // A vertical size of 0 is allowed and means flat terrain. The max lets it through positive(),
    // and the later tests still refuse negative or non-finite values.
    if (!positive(Vec3{size.x, std::max(size.y, 1e-6f), size.z}) || !std::isfinite(size.y) || size.y < 0)
        return "size must be positive and finite";
    // The cast comes first so that the product is computed in size_t and cannot overflow int.
    if (!heights.empty() && heights.size() != static_cast<size_t>(resolution) * resolution)
        return "heights must hold resolution * resolution samples";
    for (float h : heights)
        if (!std::isfinite(h)) return "heights must be finite";
    return {};
}
Bounds TerrainCollider::localBounds() const {
    float top = 0;
    for (float h : heights) top = std::max(top, h);
    // The minimum thickness keeps the box of a flat terrain from having no height.
    return Bounds::fromMinMax({0, 0, 0}, {size.x, std::max(top * size.y, 0.01f), size.z});
}
// Points beyond the edges take the height of the nearest edge position, as the fractions are
// clamped to 0..1.
float TerrainCollider::sampleHeight(Vec3 worldPoint) const {
    Vec3 lp = transform().inverseTransformPoint(worldPoint);
    int n = std::max(resolution, 2);
    float fx = std::clamp(size.x > 0 ? lp.x / size.x : 0.f, 0.f, 1.f) * static_cast<float>(n - 1);
    float fz = std::clamp(size.z > 0 ? lp.z / size.z : 0.f, 0.f, 1.f) * static_cast<float>(n - 1);
    // The far edge belongs to the last cell: with n = 5, fx = 4 gives x0 = 3 and tx = 1 rather
    // than a cell past the end.
    int x0 = std::min(static_cast<int>(fx), n - 2), z0 = std::min(static_cast<int>(fz), n - 2);
    // The sum of tx and tz picks the triangle. With 0.75 and 0.5 it is 1.25, the far one; if only
    // the far corner has height 1, the result is 1 - 0.25 - 0.5 = 0.25.
    float tx = fx - static_cast<float>(x0), tz = fz - static_cast<float>(z0);
    auto h = [&](int x, int z) {
        size_t i = static_cast<size_t>(z) * n + x;
        return i < heights.size() ? heights[i] : 0.f;
    };
    // On the collision surface: each cell is two flat triangles split from (x0 + 1, z0) to (x0, z0 + 1), as
    // the physics' height field builds them, so a ray down meets the height given here.
    float top = tx + tz <= 1 ? h(x0, z0) + (h(x0 + 1, z0) - h(x0, z0)) * tx + (h(x0, z0 + 1) - h(x0, z0)) * tz
                             : h(x0 + 1, z0 + 1) + (h(x0, z0 + 1) - h(x0 + 1, z0 + 1)) * (1 - tx) +
                                   (h(x0 + 1, z0) - h(x0 + 1, z0 + 1)) * (1 - tz);
    return transform().transformPoint({lp.x, top * size.y, lp.z}).y;
}
// Returns one weight per layer from the single map cell under the point, without blending
// neighbours. Without a map the weights are all 0.
std::vector<float> TerrainCollider::weightsAt(Vec3 worldPoint) const {
    std::vector<float> w(static_cast<size_t>(std::max(alphamapLayers, 0)), 0.f);
    if (alphamapResolution <= 0 || alphamapLayers <= 0) return w;
    Vec3 lp = transform().inverseTransformPoint(worldPoint);
    int n = alphamapResolution;
    // The map has n cells across, not n - 1 as the heights do: with n = 4 and size 100, 60 falls
    // in cell 2, and 100 is clamped to cell 3.
    int x = std::clamp(static_cast<int>(size.x > 0 ? lp.x / size.x * n : 0.f), 0, n - 1);
    int z = std::clamp(static_cast<int>(size.z > 0 ? lp.z / size.z * n : 0.f), 0, n - 1);
    for (int l = 0; l < alphamapLayers; ++l) {
        // The layers of a cell lie side by side: x 2, z 1, n 4 and 3 layers put layer 1 at (4 + 2)
        // * 3 + 1 = 19.
        size_t i = (static_cast<size_t>(z) * n + x) * alphamapLayers + l;
        w[l] = i < alphamaps.size() ? alphamaps[i] : 0.f;
    }
    return w;
}

// Covers bodies, joints, wheels and the physic material loader besides the colliders, so one call
// sets up the types of the physics.
void registerPhysicsComponents() {
    registerComponent<Collider>();
    registerComponent<BoxCollider>();
    registerComponent<SphereCollider>();
    registerComponent<CapsuleCollider>();
    registerComponent<MeshCollider>();
    registerComponent<TerrainCollider>();
    registerComponent<Rigidbody>();
    registerPhysicsJointComponents();
    registerComponent<WheelCollider>();
    registerPhysicMaterialLoader();
}

}  // namespace pf
