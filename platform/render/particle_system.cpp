/*
 * Keeps a flat list of particles, ages and moves them in simulate(), and rebuilds their quads for
 * each camera in appendDraws(). Both emit() and the timed emission in simulate() go through
 * spawn(), which enforces the particle limit. The playing_ and paused_ flags steer the flow:
 * pausing freezes everything, while stopping blocks only timed emission, so live particles go on
 * moving until their lifetime runs out.
 */
#include "platform/render/particle_system.h"

#include <algorithm>
#include <cmath>

#include "platform/render/render_backend.h"
#include "platform/render/render_system.h"
#include "platform/runtime/world.h"

namespace pf {

void ParticleSystem::awake() {
    Renderer::awake();
    RenderSystem::install(world()).addParticleSystem(*this);
}

void ParticleSystem::onEnable() {
    if (playOnAwake && !playing_) play();
}

void ParticleSystem::play() {
    if (playing_) return;
    // Only a fresh start rewinds the cycle; resuming after pause() keeps the time and the
    // fractional debt.
    if (!paused_) {
        time_ = 0;
        emitDebt_ = 0;
    }
    playing_ = true;
    paused_ = false;
}

void ParticleSystem::stop() {
    playing_ = false;
    paused_ = false;
    emitDebt_ = 0;
}

void ParticleSystem::pause() {
    if (!playing_ && particles_.empty()) return;
    playing_ = false;
    paused_ = true;
}

void ParticleSystem::clear() {
    particles_.clear();
}

bool ParticleSystem::isEmitting() const {
    // A system that does not loop can still be playing here but no longer emitting, while its last
    // particles live on.
    return playing_ && emissionEnabled && (loop || time_ < duration);
}

void ParticleSystem::emit(int n) {
    if (n <= 0) return;
    spawn(n);
}

void ParticleSystem::spawn(int n) {
    // Lowering maxParticles below the live count makes room negative; nothing is then spawned, and
    // the surplus particles live out their time.
    const int room = std::max(maxParticles, 0) - static_cast<int>(particles_.size());
    n = std::min(n, room);
    if (n <= 0) return;
    Random& rnd = world().random();
    const bool worldSpace = simulationSpace == ParticleSimulationSpace::World;
    // World space fixes the emitter's position and rotation at birth, so particles stay behind
    // when the object moves. Local particles start at zero and follow it, as the object's matrix
    // is applied when drawing.
    const Vec3 origin = worldSpace ? transform().position() : Vec3{};
    const Quat rot = worldSpace ? transform().rotation() : Quat::identity();
    const float maxTilt = radians(std::clamp(shapeAngle, 0.0f, 180.0f));
    for (int i = 0; i < n; ++i) {
        // A tilt of 0 gives (0, 0, 1), straight ahead. The angle itself is drawn uniformly, so
        // directions crowd towards the axis.
        const float tilt = rnd.range(0.0f, maxTilt);
        const float turn = rnd.range(0.0f, 2.0f * kPi);
        const Vec3 dir{std::sin(tilt) * std::cos(turn), std::sin(tilt) * std::sin(turn), std::cos(tilt)};
        particles_.push_back(
            {origin, rot * dir * startSpeed, startLifetime, startLifetime, startSize, startColor});
    }
}

void ParticleSystem::simulate(float dt) {
    if (paused_ || dt <= 0) return;
    if (!particles_.empty()) {
        Vec3 gravity{0, -9.81f * gravityModifier, 0};
        // Local velocities are in the object's axes, so gravity is turned into them to keep
        // pulling down in the world when the object is rotated.
        if (simulationSpace == ParticleSimulationSpace::Local && gravityModifier != 0)
            gravity = transform().inverseTransformDirection(gravity);
        for (Particle& p : particles_) {
            p.remainingLifetime -= dt;
            p.velocity += gravity * dt;
            p.position += p.velocity * dt;
        }
        particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                        [](const Particle& p) { return p.remainingLifetime <= 0; }),
                         particles_.end());
    }
    // Checked after the particles have moved, so those left over from stop() or emit() still age.
    if (!playing_) return;
    // The emitting part of this step: all of it when looping, else up to the end of the duration.
    float emitTime = dt;
    // Must be read before time_ advances. With duration 5, time_ 4.9 and dt 0.25, only 0.1 s
    // emits.
    if (!loop) emitTime = std::clamp(duration - time_, 0.0f, dt);
    time_ += dt;
    if (loop && duration > 0) time_ = std::fmod(time_, duration);
    if (!loop) time_ = std::min(time_, duration);
    if (emissionEnabled && emitTime > 0 && rateOverTime > 0) {
        // At 10 per second and dt 0.016 each step adds 0.16; the seventh reaches 1.12, spawns one
        // and keeps 0.12. Whole particles leave the debt even when spawn() has no room, so no
        // backlog bursts out later.
        emitDebt_ += rateOverTime * emitTime;
        const int n = static_cast<int>(std::floor(emitDebt_));
        emitDebt_ -= static_cast<float>(n);
        spawn(n);
    }
    if (!loop && time_ >= duration && particles_.empty()) playing_ = false;
}

std::optional<Bounds> ParticleSystem::worldBounds(const Mat4& localToWorld) const {
    if (particles_.empty()) return std::nullopt;
    const bool local = simulationSpace == ParticleSimulationSpace::Local;
    auto at = [&](const Particle& p) {
        return local ? localToWorld.multiplyPoint3x4(p.position) : p.position;
    };
    // Starting at the first particle keeps the world origin out of the box.
    Bounds b(at(particles_[0]), {});
    float biggest = 0;
    for (const Particle& p : particles_) {
        b.encapsulate(at(p));
        biggest = std::max(biggest, p.size);
    }
    b.expand(biggest);
    return b;
}

void ParticleSystem::appendDraws(const CameraView& view, const Mat4& localToWorld, RenderSystem& system,
                                 std::vector<DrawCommand>& out) {
    if (particles_.empty()) return;
    const bool local = simulationSpace == ParticleSimulationSpace::Local;
    // Quads in the view plane: the camera's right and up axes.
    const Mat4 camToWorld = view.worldToCamera.inverse();
    const Vec3 right = camToWorld.multiplyVector({1, 0, 0}).normalized();
    const Vec3 up = camToWorld.multiplyVector({0, 1, 0}).normalized();
    std::vector<Vec3> v;
    std::vector<Color> c;
    std::vector<Vec2> uv;
    std::vector<uint32_t> idx;
    v.reserve(particles_.size() * 4);
    c.reserve(particles_.size() * 4);
    uv.reserve(particles_.size() * 4);
    idx.reserve(particles_.size() * 6);
    for (const Particle& p : particles_) {
        const Vec3 centre = local ? localToWorld.multiplyPoint3x4(p.position) : p.position;
        const Vec3 r = right * (p.size * 0.5f), u = up * (p.size * 0.5f);
        const uint32_t base = static_cast<uint32_t>(v.size());
        // Corners, colours and texture coordinates must stay in the same order, four per particle.
        // The third particle has base 8 and uses indices 8, 9, 10 and 8, 10, 11.
        v.insert(v.end(), {centre - r - u, centre - r + u, centre + r + u, centre + r - u});
        c.insert(c.end(), {p.color, p.color, p.color, p.color});
        uv.insert(uv.end(), {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
        // Bottom-left, top-left, top-right: clockwise as the camera sees it.
        idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    appendWorldGeometry(system, DrawKind::Particles, "Particles/Default", std::move(v), std::move(c),
                        std::move(uv), std::move(idx), out);
}

}  // namespace pf
