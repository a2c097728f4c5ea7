/*
 * Reads and writes math values as JSON, mostly through two helpers that move a run of floats to
 * and from an array. The codecs read into local variables and assign the result only once reading
 * has succeeded, so a failed read leaves the caller's value alone. Single numbers go through
 * readFloat and writeFloat, so non-finite values keep their string form here too.
 */
#include "platform/runtime/codec_math.h"

#include <cmath>

namespace pf {

// `out` must have room for maxCount floats. Elements the array does not supply keep what the
// caller put there, which is how optional trailing numbers get defaults. A failure midway leaves
// the earlier elements overwritten, so pass a scratch array.
bool readFloats(const Json& j, float* out, size_t minCount, size_t maxCount, ReadCtx& c, size_t* count) {
    if (!j.is_array() || j.size() < minCount || j.size() > maxCount) {
        std::string want = minCount == maxCount
                               ? std::to_string(minCount)
                               : std::to_string(minCount) + " to " + std::to_string(maxCount);
        return c.fail("expected an array of " + want + " numbers, got " +
                      (j.is_array() ? std::to_string(j.size()) + " elements" : std::string(jsonTypeName(j))));
    }
    for (size_t i = 0; i < j.size(); ++i) {
        double d;
        if (!readFloat(j[i], d, c)) return false;
        out[i] = static_cast<float>(d);
    }
    if (count) *count = j.size();
    return true;
}

Json writeFloats(const float* v, size_t n) {
    Json a = Json::array();
    for (size_t i = 0; i < n; ++i) a.push_back(writeFloat(v[i]));
    return a;
}

bool Codec<Quat>::read(const Json& j, Quat& q, ReadCtx& c) {
    float f[4];
    size_t n = 0;
    if (!readFloats(j, f, 3, 4, c, &n)) return false;
    // The count alone picks the meaning: three numbers are euler angles, four are the quaternion's
    // x, y, z, w.
    q = n == 3 ? Quat::euler(f[0], f[1], f[2]) : Quat(f[0], f[1], f[2], f[3]);
    // Normalising an already unit quaternion can move its last bits, so a written rotation would not read
    // back as itself; only rotations that are visibly off unit length are normalised.
    if (std::abs(q.sqrLength() - 1.0f) > 1e-5f) q = q.normalized();
    return true;
}

// Stores the full size, not half of it, because read passes it to the constructor as a size.
Json Codec<Bounds>::write(const Bounds& v, WriteCtx& c) {
    return Json{{"center", Codec<Vec3>::write(v.center, c)}, {"size", Codec<Vec3>::write(v.size(), c)}};
}

bool Codec<Bounds>::read(const Json& j, Bounds& v, ReadCtx& c) {
    if (!j.is_object() || !j.contains("center") || !j.contains("size"))
        return c.fail("expected {\"center\": [x, y, z], \"size\": [x, y, z]}");
    Vec3 center, size;
    if (!Codec<Vec3>::read(j["center"], center, c) || !Codec<Vec3>::read(j["size"], size, c)) return false;
    v = Bounds(center, size);
    return true;
}

Json Codec<Curve>::write(const Curve& v, WriteCtx&) {
    Json keys = Json::array();
    for (auto& k : v.keys()) {
        const float f[] = {k.time, k.value, k.inTangent, k.outTangent};
        keys.push_back(writeFloats(f, 4));
    }
    return Json{{"keys", keys}};
}

bool Codec<Curve>::read(const Json& j, Curve& v, ReadCtx& c) {
    // A bare array of keys is accepted as well as the {"keys": [...]} form that write produces.
    const Json* keys = &j;
    if (j.is_object()) {
        if (!j.contains("keys")) return c.fail("a curve needs \"keys\"");
        keys = &j["keys"];
    }
    if (!keys->is_array()) return c.fail(std::string("expected curve keys, got ") + jsonTypeName(*keys));
    std::vector<Keyframe> out;
    for (size_t i = 0; i < keys->size(); ++i) {
        // Tangents are optional and default to 0: [0.5, 2] becomes a key at time 0.5 with value 2
        // and flat tangents.
        float f[4] = {0, 0, 0, 0};
        if (!readFloats((*keys)[i], f, 2, 4, c)) {
            // Puts the key's position before the inner message, as in "key 3: expected an array of
            // 2 to 4 numbers, got 1 elements".
            c.error = "key " + std::to_string(i) + ": " + c.error;
            return false;
        }
        out.push_back({f[0], f[1], f[2], f[3]});
    }
    v = Curve(std::move(out));
    return true;
}

}  // namespace pf
