/*
 * Builds, blends and takes apart rotations, working mostly in double and rounding to float at the
 * end. The constructors and blends finish in QuatD::toFloat, which normalises and picks the sign
 * with w not negative, while fromToRotation returns its half-turn case directly. lookRotation
 * falls back on fromToRotation, and rotateTowards combines angle with slerpUnclamped.
 */
#include "platform/math/quat.h"

#include "platform/base/log.h"

namespace pf {
namespace {

constexpr double kPiD = 3.14159265358979323846;
constexpr double kDegToRadD = kPiD / 180.0;
constexpr double kRadToDegD = 180.0 / kPiD;

// Construction works in double so that round trips through float stay within float precision.
struct QuatD {
    double x = 0, y = 0, z = 0, w = 1;
    // The product applies b first, then this one, as with matrices.
    QuatD operator*(const QuatD& b) const {
        return {w * b.x + x * b.w + y * b.z - z * b.y, w * b.y + y * b.w + z * b.x - x * b.z,
                w * b.z + z * b.w + x * b.y - y * b.x, w * b.w - x * b.x - y * b.y - z * b.z};
    }
    Quat toFloat() const {
        // There is no test for zero length, so callers must rule out an all-zero quaternion, as
        // both blends do, or the result is NaN.
        double n = std::sqrt(x * x + y * y + z * z + w * w);
        // One sign for a rotation, so equal rotations built different ways compare equal more often.
        if (w < 0) n = -n;
        return {static_cast<float>(x / n), static_cast<float>(y / n), static_cast<float>(z / n),
                static_cast<float>(w / n)};
    }
};

QuatD fromD(Quat q) {
    return {q.x, q.y, q.z, q.w};
}

struct Vec3D {
    double x = 0, y = 0, z = 0;
    explicit Vec3D(Vec3 v) : x(v.x), y(v.y), z(v.z) {}
    Vec3D(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    double length() const { return std::sqrt(x * x + y * y + z * z); }
    Vec3D operator/(double s) const { return {x / s, y / s, z / s}; }
};
Vec3D crossD(const Vec3D& a, const Vec3D& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dotD(const Vec3D& a, const Vec3D& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Rotation whose matrix has the given unit, orthogonal columns.
Quat fromBasis(const Vec3D& r, const Vec3D& u, const Vec3D& f) {
    double m00 = r.x, m10 = r.y, m20 = r.z;
    double m01 = u.x, m11 = u.y, m21 = u.z;
    double m02 = f.x, m12 = f.y, m22 = f.z;
    // For a rotation the trace is 4w² - 1, so a positive one means w is large enough to divide by.
    // Otherwise the largest diagonal entry picks the largest of x, y and z, which keeps s well
    // away from 0. A half turn about y has diagonal -1, 1, -1: the third branch gives s = 4 and y
    // = 1.
    double trace = m00 + m11 + m22;
    QuatD q;
    if (trace > 0) {
        double s = std::sqrt(trace + 1.0) * 2.0;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, s / 4};
    } else if (m00 > m11 && m00 > m22) {
        double s = std::sqrt(1.0 + m00 - m11 - m22) * 2.0;
        q = {s / 4, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        double s = std::sqrt(1.0 + m11 - m00 - m22) * 2.0;
        q = {(m01 + m10) / s, s / 4, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        double s = std::sqrt(1.0 + m22 - m00 - m11) * 2.0;
        q = {(m02 + m20) / s, (m12 + m21) / s, s / 4, (m10 - m01) / s};
    }
    return q.toFloat();
}

}  // namespace

Quat Quat::euler(float xDeg, float yDeg, float zDeg) {
    double hx = xDeg * kDegToRadD * 0.5, hy = yDeg * kDegToRadD * 0.5, hz = zDeg * kDegToRadD * 0.5;
    QuatD qx{std::sin(hx), 0, 0, std::cos(hx)};
    QuatD qy{0, std::sin(hy), 0, std::cos(hy)};
    QuatD qz{0, 0, std::sin(hz), std::cos(hz)};
    // Turns about z first, then x, then y; eulerAngles relies on this same order.
    return (qy * qx * qz).toFloat();
}

Quat Quat::angleAxis(float degrees, Vec3 axis) {
    Vec3D a(axis);
    double len = a.length();
    if (len <= kNearZeroLength) return identity();
    // Dividing by the length lets the axis have any length: 180 degrees about (0, 2, 0) gives s =
    // 1/2 and y = 1.
    double h = degrees * kDegToRadD * 0.5, s = std::sin(h) / len;
    return QuatD{a.x * s, a.y * s, a.z * s, std::cos(h)}.toFloat();
}

Quat Quat::lookRotation(Vec3 forward, Vec3 up) {
    if (forward.length() <= kNearZeroLength) {
        logOnce(LogLevel::Warning, "pf.math.lookRotation.zero",
                "look rotation of a zero vector: using identity");
        return identity();
    }
    Vec3D f = Vec3D(forward) / Vec3D(forward).length();
    Vec3D upD(up);
    double upLen = upD.length();
    Vec3D r = upLen > 0 ? crossD(upD / upLen, f) : Vec3D(0, 0, 0);
    double rLen = r.length();
    // Up is zero or parallel to forward, so there is no right axis to build from; the shortest
    // turn onto forward is used and up is ignored.
    if (rLen < 1e-6) return fromToRotation(Vec3::forward(), forward);
    r = r / rLen;
    // The second column is recomputed as forward x right, because the given up need not be
    // perpendicular to forward.
    return fromBasis(r, crossD(f, r), f);
}

Quat Quat::fromToRotation(Vec3 from, Vec3 to) {
    if (from.length() <= kNearZeroLength || to.length() <= kNearZeroLength) return identity();
    Vec3D a = Vec3D(from) / Vec3D(from).length();
    Vec3D b = Vec3D(to) / Vec3D(to).length();
    Vec3D c = crossD(a, b);
    double d = dotD(a, b);
    // For opposite vectors the half-way quaternion below shrinks to zero and has no direction. A
    // half turn about an axis perpendicular to from does the job, with w = cos 90 = 0. This return
    // skips toFloat, so it relies on perpendicular giving a unit axis.
    if (d < 0 && c.length() < 1e-6) {
        Vec3 axis = perpendicular(from);
        return {axis.x, axis.y, axis.z, 0.0f};
    }
    // The half-way quaternion: (a x b, 1 + a.b) normalised is the rotation by the angle between them.
    return QuatD{c.x, c.y, c.z, 1.0 + d}.toFloat();
}

Vec3 Quat::eulerAngles() const {
    double n = std::sqrt(static_cast<double>(sqrLength()));
    if (n == 0) return {};
    double qx = x / n, qy = y / n, qz = z / n, qw = w / n;
    double m00 = 1 - 2 * (qy * qy + qz * qz), m01 = 2 * (qx * qy - qw * qz), m02 = 2 * (qx * qz + qw * qy);
    double m10 = 2 * (qx * qy + qw * qz), m11 = 1 - 2 * (qx * qx + qz * qz), m12 = 2 * (qy * qz - qw * qx);
    double m22 = 1 - 2 * (qx * qx + qy * qy);
    // With R = Ry Rx Rz: m12 = -sin x, (m02, m22) = cos x (sin y, cos y), (m10, m11) = cos x (sin z, cos z).
    double ex, ey, ez;
    if (std::fabs(m12) >= 1.0 - 5e-7) {
        // cos x is below about 1e-3: yaw and roll turn about the same axis, so the pair is read as yaw alone.
        ex = m12 < 0 ? 90.0 : -90.0;
        // At x = 90, m00 and m01 are the cosine and sine of y - z; at x = -90, m00 and -m01 are
        // those of y + z. So euler(90, 50, 20) reads back as about (90, 30, 0), the same rotation.
        ey = (m12 < 0 ? std::atan2(m01, m00) : std::atan2(-m01, m00)) * kRadToDegD;
        ez = 0;
    } else {
        // The square root is cos x and never negative, so x stays within -90..90 before wrapping.
        // atan2 also keeps its precision near the ends, where an arcsine would lose it.
        ex = std::atan2(-m12, std::sqrt(m10 * m10 + m11 * m11)) * kRadToDegD;
        ey = std::atan2(m02, m22) * kRadToDegD;
        ez = std::atan2(m10, m11) * kRadToDegD;
    }
    return {wrap360(static_cast<float>(ex)), wrap360(static_cast<float>(ey)),
            wrap360(static_cast<float>(ez))};
}

void Quat::toAngleAxis(float& degrees, Vec3& axis) const {
    Quat q = normalized();
    // q and -q are the same rotation; taking w >= 0 keeps the angle within 0..180, so 270 degrees
    // about y comes out as 90 about -y.
    if (q.w < 0) q = {-q.x, -q.y, -q.z, -q.w};
    double s = std::sqrt(static_cast<double>(q.x) * q.x + static_cast<double>(q.y) * q.y +
                         static_cast<double>(q.z) * q.z);
    // With no turn there is no axis to recover, and dividing by s would fail, so a fixed one is
    // given.
    if (s < 1e-9) {
        degrees = 0;
        axis = Vec3::right();
        return;
    }
    degrees = static_cast<float>(2.0 * std::atan2(s, static_cast<double>(q.w)) * kRadToDegD);
    axis = {static_cast<float>(q.x / s), static_cast<float>(q.y / s), static_cast<float>(q.z / s)};
}

Quat Quat::normalized() const {
    float n = length();
    if (n == 0.0f) return identity();
    return {x / n, y / n, z / n, w / n};
}

float angle(Quat a, Quat b) {
    // The rotation leading from a to b. Both s and d.w grow with the input lengths, so atan2 needs
    // no unit inputs, and fabs picks the shorter way round, at most 180 degrees.
    QuatD d = fromD(a.conjugate()) * fromD(b);
    double s = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return static_cast<float>(2.0 * std::atan2(s, std::fabs(d.w)) * kRadToDegD);
}

Quat slerpUnclamped(Quat a, Quat b, float t) {
    double d = dot(a, b);
    QuatD qa = fromD(a), qb = fromD(b);
    // Negating b keeps its rotation but makes the blend follow the shorter arc.
    if (d < 0) {
        d = -d;
        qb = {-qb.x, -qb.y, -qb.z, -qb.w};
    }
    double wa, wb;
    if (d > 0.9995) {
        // Nearly equal: sin(theta) is tiny, and the straight blend is indistinguishable.
        wa = 1.0 - t;
        wb = t;
    } else {
        // Here d lies in 0..0.9995, so acos is defined and s is not near zero. At theta = 60
        // degrees and t = 0.5 both weights are sin 30 / sin 60, about 0.577.
        double theta = std::acos(d), s = std::sin(theta);
        wa = std::sin((1.0 - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    QuatD r{qa.x * wa + qb.x * wb, qa.y * wa + qb.y * wb, qa.z * wa + qb.z * wb, qa.w * wa + qb.w * wb};
    if (r.x == 0 && r.y == 0 && r.z == 0 && r.w == 0) return Quat::identity();
    return r.toFloat();
}

Quat lerpUnclamped(Quat a, Quat b, float t) {
    // Flips b for the shorter way, as in slerpUnclamped, but blends straight and then normalises,
    // so the turning speed varies slightly with t.
    double sb = dot(a, b) < 0 ? -1.0 : 1.0;
    double ta = 1.0 - t, tb = t * sb;
    QuatD r{a.x * ta + b.x * tb, a.y * ta + b.y * tb, a.z * ta + b.z * tb, a.w * ta + b.w * tb};
    if (r.x == 0 && r.y == 0 && r.z == 0 && r.w == 0) return Quat::identity();
    return r.toFloat();
}

Quat rotateTowards(Quat from, Quat to, float maxDegrees) {
    float a = angle(from, to);
    // Keeps the division below from meeting zero when maxDegrees is negative.
    if (a == 0.0f) return to;
    if (maxDegrees >= a) return to;
    // For rotations 90 degrees apart, a limit of 30 gives t = 1/3. A negative limit gives a
    // negative t and turns away from the target.
    return slerpUnclamped(from, to, maxDegrees / a);
}

std::string toString(Quat q) {
    return toString(Vec4{q.x, q.y, q.z, q.w});
}

}  // namespace pf
