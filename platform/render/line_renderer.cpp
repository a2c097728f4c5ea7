/*
 * Turns a list of points into camera-facing quads and into a box that encloses them. Both paths
 * first bring the points to world space through the same helper, so the box and the drawn band
 * agree. Fewer than two points give neither box nor geometry. The quads are rebuilt for the given
 * view on each call, and nothing is kept between calls.
 */
#include "platform/render/line_renderer.h"

#include "platform/render/render_backend.h"
#include "platform/render/render_system.h"

namespace pf {

std::vector<Vec3> LineRenderer::worldPositions(const Mat4& localToWorld) const {
    if (useWorldSpace) return positions;
    std::vector<Vec3> out;
    out.reserve(positions.size());
    for (const Vec3& p : positions) out.push_back(localToWorld.multiplyPoint3x4(p));
    return out;
}

std::optional<Bounds> LineRenderer::worldBounds(const Mat4& localToWorld) const {
    if (positions.size() < 2) return std::nullopt;
    const std::vector<Vec3> pts = worldPositions(localToWorld);
    Bounds b(pts[0], {});
    for (const Vec3& p : pts) b.encapsulate(p);
    // The band reaches half a width to either side of the points, so a box around the points alone
    // would cut it off.
    b.expand(width);
    return b;
}

void LineRenderer::appendDraws(const CameraView& view, const Mat4& localToWorld, RenderSystem& system,
                               std::vector<DrawCommand>& out) {
    const std::vector<Vec3> pts = worldPositions(localToWorld);
    if (pts.size() < 2) return;
    std::vector<Vec3> v;
    std::vector<Color> c;
    std::vector<Vec2> uv;
    std::vector<uint32_t> idx;
    const float half = width * 0.5f;
    const float segments = static_cast<float>(pts.size() - 1);
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        const Vec3 a = pts[i], b = pts[i + 1];
        // An orthographic view has one viewing direction everywhere; in perspective it differs per
        // segment and is taken from the segment's midpoint.
        const Vec3 toCamera = view.orthographic ? -view.forward : view.position - (a + b) * 0.5f;
        Vec3 side = cross(b - a, toCamera).normalized() * half;
        if (side == Vec3{}) continue;  // a zero-length segment, or one seen end on
        // Taken from v.size() rather than 4 * i, because skipped segments add no vertices.
        const uint32_t base = static_cast<uint32_t>(v.size());
        v.insert(v.end(), {a - side, a + side, b + side, b - side});
        c.insert(c.end(), {color, color, color, color});
        // With 5 points there are 4 segments, and segment 1 spans u 0.25 to 0.5. A skipped segment
        // still uses up its share of u.
        const float u0 = static_cast<float>(i) / segments, u1 = static_cast<float>(i + 1) / segments;
        uv.insert(uv.end(), {{u0, 0}, {u0, 1}, {u1, 1}, {u1, 0}});
        idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    if (idx.empty()) return;
    appendWorldGeometry(system, DrawKind::Line, "Lines/Default", std::move(v), std::move(c), std::move(uv),
                        std::move(idx), out);
}

}  // namespace pf
