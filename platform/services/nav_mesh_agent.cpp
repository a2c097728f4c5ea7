/*
 * Turns a requested point into planned corners and then into motion along them. setDestination
 * stores the request and plan fills corners_; a pass is prepare followed, when that returns true,
 * by move, which reads the start position, speed and distance left in passStart_, want_ and toGo_.
 * After a move, corners_[0] is where the agent stands and next_ is 1, the corner it heads for.
 * usedMesh_ remembers how the path was planned: on a mesh distances count height, without one they
 * are horizontal. NavMeshSurface supplies the mesh by baking at start.
 */
#include "platform/services/nav_mesh_agent.h"

#include <algorithm>
#include <cmath>

#include "platform/base/log.h"
#include "platform/runtime/world.h"

namespace pf {
namespace {

Vec3 flat(Vec3 v) {
    return {v.x, 0, v.z};
}

}  // namespace

void NavMeshAgent::reflect(TypeBuilder<NavMeshAgent>& t) {
    t.PF_FIELD(radius)
        .PF_FIELD(height)
        .PF_FIELD(speed)
        .PF_FIELD(acceleration)
        .PF_FIELD(angularSpeed)
        .PF_FIELD(stoppingDistance)
        .PF_FIELD(avoidancePriority)
        .PF_FIELD(autoBraking)
        .PF_FIELD(updatePosition)
        .PF_FIELD(updateRotation)
        .PF_FIELD(isStopped)
        .op("ResetPath", &NavMeshAgent::resetPath);
}

void NavMeshAgent::onEnable() {
    NavMesh::install(world()).addAgent(*this);
    // Seeds the drift and velocity measurements, so the first pass doesn't measure from a position
    // held before the agent was enabled.
    lastPosition_ = transform().position();
}

void NavMeshAgent::onDisable() {
    if (NavMesh* n = NavMesh::of(world())) n->removeAgent(*this);
}

bool NavMeshAgent::onNavMesh() const {
    NavMesh* n = NavMesh::of(world());
    return n && n->hasMesh();
}

// Plans toward requested_, not destination_, so planning again on a new mesh clamps the original
// request afresh instead of a point already clamped to the old one. On failure destination_ keeps
// its earlier value.
void NavMeshAgent::plan(NavMesh& nav, Vec3 from) {
    NavPath p = nav.findPath(from, requested_);
    usedMesh_ = nav.hasMesh();
    planVersion_ = nav.version();
    next_ = 1;
    status_ = p.status;
    if (p.status == NavPathStatus::Invalid) {
        corners_.clear();
        return;
    }
    corners_ = std::move(p.corners);
    destination_ = usedMesh_ ? corners_.back() : requested_;
}

bool NavMeshAgent::setDestination(Vec3 target) {
    if (!std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(target.z)) {
        logGuard("NavMeshAgent::setDestination with a non-finite target");
        return false;
    }
    NavMesh& nav = NavMesh::install(world());
    requested_ = target;
    Vec3 pos = transform().position();
    plan(nav, pos);
    // prepare measures drift from here, so movement made before this call doesn't cause a second
    // plan.
    lastPosition_ = pos;
    if (!hasPath()) {
        logOnce(LogLevel::Warning, "navpath:" + object().name(),
                "NavMeshAgent on " + object().name() +
                    ": no path (the agent or the destination is off the navigation mesh)");
        desiredVelocity_ = {};
        return false;
    }
    return true;
}

void NavMeshAgent::resetPath() {
    status_ = NavPathStatus::Invalid;
    corners_.clear();
    desiredVelocity_ = {};
}

// When no mesh point is near enough, the object and its current path stay as they were.
bool NavMeshAgent::warp(Vec3 position) {
    NavMesh& nav = NavMesh::install(world());
    auto p = nav.samplePosition(position);
    if (!p) return false;
    transform().setPosition(*p);
    // Moving the reference along with the object keeps the jump out of the next reported velocity.
    lastPosition_ = *p;
    resetPath();
    velocity_ = {};
    currentSpeed_ = 0;
    return true;
}

Vec3 NavMeshAgent::steeringTarget() const {
    if (corners_.empty()) return transform().position();
    return corners_[std::min(next_, corners_.size() - 1)];
}

// Goes from corners_[0] straight to corners_[next_], then leg by leg. With corners (0,0,0),
// (3,0,0), (3,0,4), the result is 3 + 4 = 7 while next_ is 1, but 5 once next_ is 2.
float NavMeshAgent::remainingDistance() const {
    if (corners_.size() < 2) return 0;
    float d = 0;
    Vec3 p = corners_[0];
    for (size_t i = std::max<size_t>(next_, 1); i < corners_.size(); ++i) {
        Vec3 seg = corners_[i] - p;
        d += (usedMesh_ ? seg : flat(seg)).length();
        p = corners_[i];
    }
    return d;
}

void NavMeshAgent::step(NavMesh& nav, float dt) {
    if (prepare(nav, dt)) move(nav, dt, std::nullopt);
}

bool NavMeshAgent::prepare(NavMesh& nav, float dt) {
    Vec3 pos = transform().position();
    passStart_ = pos;
    if (hasPath()) {
        // A new or dropped mesh, or the owner carrying the agent far off its path: plan again from here.
        bool moved = (pos - lastPosition_).length() > std::max(1.f, 2 * radius);
        // The default radius of 0.5 gives a drift limit of 1 m. Drift doesn't matter to a
        // straight-line path, because its first corner is reset to the agent's position below
        // anyway.
        if (planVersion_ != nav.version() || (usedMesh_ && moved)) plan(nav, pos);
    }
    if (!hasPath()) {
        desiredVelocity_ = {};
        // Without a path something else may still be moving the object, so its velocity is
        // measured, not assumed to be zero.
        velocity_ = dt > 0 ? (pos - lastPosition_) / dt : Vec3{};
        currentSpeed_ = 0;
        lastPosition_ = pos;
        want_ = 0;
        return false;
    }
    bool standIn = !usedMesh_;
    auto along = [&](Vec3 v) { return standIn ? flat(v) : v; };
    corners_[0] = pos;
    // An agent that moves itself can land on a corner, so a millimetre is enough. An owner may
    // only pass near it, and a wider reach keeps the path from waiting on a corner already
    // rounded.
    float reach = updatePosition ? 1e-3f : std::max(0.5f, radius);
    while (next_ + 1 < corners_.size() && along(corners_[next_] - pos).length() <= reach) ++next_;

    // Goes negative once the agent is inside stoppingDistance; the wanted speed is then zero, and
    // move clamps the distance before using it.
    toGo_ = remainingDistance() - std::max(stoppingDistance, 0.f);
    float want = isStopped || toGo_ <= 1e-4f ? 0.f : std::max(speed, 0.f);
    // The top speed that can still brake to zero over toGo_ is sqrt(2 * a * d). With acceleration
    // 8, 0.25 m left allows 2 m/s, and a speed of 3.5 starts to drop about 0.77 m out.
    if (autoBraking && want > 0 && acceleration > 0)
        want = std::min(want, std::sqrt(2 * acceleration * toGo_));
    want_ = want;
    desiredVelocity_ = along(corners_[next_] - pos).normalized() * want;
    return true;
}

void NavMeshAgent::move(NavMesh& nav, float dt, std::optional<Vec3> steer) {
    const Vec3 pos = passStart_;
    bool standIn = !usedMesh_;
    auto along = [&](Vec3 v) { return standIn ? flat(v) : v; };
    const float toGo = toGo_;
    float want = want_;
    // Avoidance may slow the agent but not push it past the speed prepare chose, which already
    // accounts for braking and isStopped.
    if (steer) {
        desiredVelocity_ = *steer;
        want = std::min(want, steer->length());
    }

    Vec3 p = pos;
    if (updatePosition) {
        // Zero or negative acceleration means the speed changes at once; otherwise 8 m/s^2 over
        // 0.1 s allows a change of 0.8 m/s.
        float change = acceleration > 0 ? acceleration * dt : INFINITY;
        currentSpeed_ = want > currentSpeed_ ? std::min(want, currentSpeed_ + change)
                                             : std::max(want, currentSpeed_ - change);
        // Walk the corners with this frame's distance, never past the stopping point.
        float budget = std::min(currentSpeed_ * dt, std::max(toGo, 0.f));
        if (steer) {
            // Turned off the path by avoidance: the next pass aims at the corner again from wherever this
            // ends.
            const Vec3 dir = steer->normalized();
            if (budget > 0 && dir != Vec3{}) p = nav.moveAlongSurface(pos, pos + dir * budget);
        } else {
            // One frame may pass several corners: with 0.35 m to spend and a corner 0.1 m ahead,
            // the agent reaches it and goes 0.25 m along the next leg. A zero-length leg takes the
            // lower branch, so the division never sees a zero length.
            while (budget > 0) {
                Vec3 seg = along(corners_[next_] - p);
                float len = seg.length();
                if (len > budget) {
                    p += seg * (budget / len);
                    break;
                }
                p += seg;
                budget -= len;
                if (next_ + 1 >= corners_.size()) break;
                ++next_;
            }
        }
        // Straight legs can cut through bumps and dips between corners, so the height is taken
        // from the surface while x and z stay as walked.
        if (!standIn)
            if (auto s = nav.projectToSurface(p)) p.y = s->y;
        transform().setPosition(p);
        if (updateRotation) {
            Vec3 h = flat(p - pos);
            // A shorter horizontal step has no dependable heading, so the current rotation is
            // kept.
            if (h.length() > 1e-4f)
                transform().setRotation(rotateTowards(transform().rotation(), Quat::lookRotation(h),
                                                      std::max(angularSpeed, 0.f) * dt));
        }
    } else {
        // The owner controls the actual motion, so the speed follows the wish without a ramp.
        currentSpeed_ = want;
    }
    velocity_ = dt > 0 ? (p - lastPosition_) / dt : Vec3{};
    // Corners behind the agent are dropped, so the path always starts where the agent stands.
    corners_.erase(corners_.begin() + 1, corners_.begin() + static_cast<std::ptrdiff_t>(next_));
    corners_[0] = p;
    // The erase shifted the target corner down to index 1; with next_ at 3, corners 1 and 2 went.
    // Index 0 must survive because it holds the agent's position.
    next_ = 1;
    lastPosition_ = p;
}

void NavMeshSurface::reflect(TypeBuilder<NavMeshSurface>& t) {
    t.PF_FIELD(walkableMask)
        .PF_FIELD(obstacleMask)
        .PF_FIELD(agentRadius)
        .PF_FIELD(agentHeight)
        .PF_FIELD(agentMaxClimb)
        .PF_FIELD(agentMaxSlope)
        .PF_FIELD(cellSize);
}

// Fields without a counterpart here, such as cellHeight and the region areas, keep the defaults of
// NavMeshBuildSettings.
NavMeshBuildSettings NavMeshSurface::buildSettings() const {
    NavMeshBuildSettings s;
    s.walkableMask = walkableMask;
    s.obstacleMask = obstacleMask;
    s.agentRadius = agentRadius;
    s.agentHeight = agentHeight;
    s.agentMaxClimb = agentMaxClimb;
    s.agentMaxSlope = agentMaxSlope;
    s.cellSize = cellSize;
    return s;
}

// At start, when every object of the loaded scene exists.
void NavMeshSurface::start() {
    // A bake replaces the earlier mesh, so with several surfaces in a world the last one to start
    // decides the result.
    NavMesh::install(world()).bake(buildSettings());
}

void registerNavigationComponents() {
    registerComponent<NavMeshAgent>();
    registerComponent<NavMeshSurface>();
}

}  // namespace pf
