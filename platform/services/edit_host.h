// Running edit-time components on a loaded scene outside play, as the road tool's command-line host does:
// components that also implement EditTimeBehaviour get their edit hooks with an injected cursor ray and
// scene camera, may create and destroy objects at once, record gizmos that tests read, and the scene is saved
// back to its JSON form.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/math/color.h"
#include "platform/math/mat4.h"
#include "platform/math/quat.h"
#include "platform/physics/physics_types.h"
#include "platform/render/ray.h"
#include "platform/render/render_backend.h"
#include "platform/runtime/world.h"

namespace pf {

// The scene view's camera, as the caller places it.
struct CameraPose {
    Vec3 position;
    Quat rotation;
    float fieldOfView = 60;  // degrees, vertical
    float aspect = 16.f / 9.f;

    // The ray through a viewport point (0..1 both ways, origin bottom-left).
    Ray viewportPointToRay(Vec2 viewport) const;
};

struct GizmoRecord {
    enum class Kind { Line, WireSphere, Sphere, WireCube, Cube };
    Kind kind;
    Vec3 a;             // world: a line's start, else the centre
    Vec3 b;             // world: a line's end, or a cube's size (metres, scaled by the matrix)
    float radius = 0;   // metres (spheres, scaled by the matrix's largest axis)
    Color color;        // as set when drawn
    Ref<Object> owner;  // the object whose component drew it
    bool selected = false;
    Mat4 matrix =
        Mat4::identity();  // the recorder's matrix at the draw (its rotation turns cubes and circles)
};

// Segments per circle of a sphere's outline in the gizmo overlay (three circles per sphere).
inline constexpr int kGizmoCircleSegments = 24;

class GizmoRecorder {
  public:
    // State for the draws that follow; reset to white and the identity for each component.
    Color color = Color::white();
    Mat4 matrix = Mat4::identity();

    void drawLine(Vec3 from, Vec3 to);
    void drawRay(Vec3 from, Vec3 direction) { drawLine(from, from + direction); }
    void drawWireSphere(Vec3 center, float radius);
    void drawSphere(Vec3 center, float radius);
    void drawWireCube(Vec3 center, Vec3 size);
    void drawCube(Vec3 center, Vec3 size);

    const std::vector<GizmoRecord>& records() const { return records_; }
    size_t count(GizmoRecord::Kind k) const;
    void clear() { records_.clear(); }
    // The records as overlay segments in their colours: a line as itself, a cube (wire or solid) as its 12
    // edges, a sphere (wire or solid) as three circles about its axes.
    std::vector<DebugLine> lines() const;

  private:
    friend class EditHost;
    void add(GizmoRecord::Kind k, Vec3 a, Vec3 b, float r);
    std::vector<GizmoRecord> records_;
    Ref<Object> owner_;
    bool selected_ = false;
};

class EditContext {
  public:
    explicit EditContext(World& w) : world_(&w) {}
    World& world() const { return *world_; }

    std::optional<Ray> cursorRay;  // the pointer in the scene view; empty when it is outside
    CameraPose camera;
    bool isPlaying() const { return false; }

    // The first collider under the cursor ray.
    std::optional<RaycastHit> raycastCursor(float maxDistance = kInfiniteDistance,
                                            uint32_t mask = kDefaultQueryMask) const;
    // Edit-time changes take effect at once: there is no end of frame to wait for.
    Object* createObject(std::string name, Transform* parent = nullptr) const {
        return world_->createObject(std::move(name), parent);
    }
    void destroy(Object* o) const { world_->destroyImmediate(o); }
    void destroy(Component* c) const { world_->destroyImmediate(c); }

  private:
    World* world_;
};

// Mixed into a component that takes part in editing; the hooks run only when an EditHost calls them.
class EditTimeBehaviour {
  public:
    virtual ~EditTimeBehaviour() = default;
    virtual void onEditUpdate(EditContext&) {}
    virtual void onDrawGizmos(GizmoRecorder&) {}
    // Only for the host's selected object, after its onDrawGizmos.
    virtual void onDrawGizmosSelected(GizmoRecorder&) {}
};

class EditHost : public Service {
  public:
    static EditHost& install(World& w);
    static EditHost* of(World& w) { return w.service<EditHost>(); }
    explicit EditHost(World& w) : world_(&w), context_(w) {}

    // Replaces the world's scene with a scene file (through the scene manager); the error, if any.
    std::optional<std::string> load(const std::string& path);
    bool save(const std::string& path, const std::string& sceneName) const;

    void setCursorRay(std::optional<Ray> r) { context_.cursorRay = r; }
    void setCamera(const CameraPose& c) { context_.camera = c; }
    EditContext& context() { return context_; }

    // The object whose selected-gizmo hook runs.
    Ref<Object> selection;

    // One edit tick: onEditUpdate of every edit-time component that is enabled on an active object, in scene
    // order. Objects made during the tick wait for the next one. Returns how many hooks ran.
    int update();
    // Fresh gizmo records from every edit-time component (active and enabled) in scene order.
    const GizmoRecorder& drawGizmos();
    const GizmoRecorder& gizmos() const { return gizmos_; }

    // The gizmo overlay, off by default: while on, the render system draws the records of the last
    // drawGizmos as lines over every screen camera (a debugging aid; the null backend only records them).
    void setGizmoOverlay(bool on);
    bool gizmoOverlay() const { return overlay_; }

  private:
    std::vector<Ref<Component>> editComponents() const;
    void submitOverlay();
    World* world_;
    bool overlay_ = false;
    EditContext context_;
    GizmoRecorder gizmos_;
};

}  // namespace pf
