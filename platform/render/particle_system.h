// A CPU particle system, also the renderer of its particles (camera-facing quads; "Particles/Default"
// without a material). It simulates in the frame's animation phase with scaled time, from the world's
// seeded random, as long as its object is active (disabling the component hides the particles only).
//
// play() starts (or resumes after pause()); stop() ends emission and lets live particles finish; a
// system that does not loop stops emitting after `duration` and stops playing once its particles died.
// Particles leave the object's origin inside a cone of `shapeAngle` about its forward.
#pragma once

#include <vector>

#include "platform/render/renderer.h"

namespace pf {

enum class ParticleSimulationSpace { Local, World };

struct Particle {
    Vec3 position;            // metres, in the simulation space
    Vec3 velocity;            // m/s, in the simulation space
    float remainingLifetime;  // seconds
    float startLifetime;      // seconds
    float size;               // metres
    Color color;
};

class ParticleSystem : public Renderer {
    PF_COMPONENT(ParticleSystem)
  public:
    bool playOnAwake = true;  // plays whenever the object becomes active
    bool loop = true;
    float duration = 5;  // seconds of emission per cycle
    bool emissionEnabled = true;
    float rateOverTime = 10;  // particles per second
    float startLifetime = 5;  // seconds
    float startSpeed = 5;     // m/s
    float startSize = 1;      // metres
    Color startColor = Color::white();
    int maxParticles = 1000;
    float gravityModifier = 0;  // times 9.81 m/s^2 downwards
    float shapeAngle = 25;      // degrees from forward
    ParticleSimulationSpace simulationSpace = ParticleSimulationSpace::Local;

    static void reflect(TypeBuilder<ParticleSystem>& t) {
        t.base<Renderer>()
            .PF_FIELD(playOnAwake)
            .PF_FIELD(loop)
            .PF_FIELD(duration)
            .PF_FIELD(emissionEnabled)
            .PF_FIELD(rateOverTime)
            .PF_FIELD(startLifetime)
            .PF_FIELD(startSpeed)
            .PF_FIELD(startSize)
            .PF_FIELD(startColor)
            .PF_FIELD(maxParticles)
            .PF_FIELD(gravityModifier)
            .PF_FIELD(shapeAngle)
            .PF_FIELD(simulationSpace)
            .op("Play", &ParticleSystem::play)
            .op("Stop", &ParticleSystem::stop)
            .op("Pause", &ParticleSystem::pause)
            .op("Clear", &ParticleSystem::clear)
            .op("Emit", &ParticleSystem::emit);
    }
    void awake() override;
    void onEnable() override;

    void play();
    void stop();
    void pause();
    void clear();
    // Emits n particles at once (up to maxParticles), playing or not.
    void emit(int n);
    // Advances by dt seconds; the render system calls this each frame.
    void simulate(float dt);

    bool isPlaying() const { return playing_; }
    bool isPaused() const { return paused_; }
    bool isEmitting() const;
    // Playing, or particles still alive.
    bool isAlive() const { return playing_ || !particles_.empty(); }
    // Seconds into the current cycle.
    float time() const { return time_; }
    int particleCount() const { return static_cast<int>(particles_.size()); }
    const std::vector<Particle>& particles() const { return particles_; }

  protected:
    std::optional<Bounds> worldBounds(const Mat4& localToWorld) const override;
    void appendDraws(const CameraView& view, const Mat4& localToWorld, RenderSystem& system,
                     std::vector<DrawCommand>& out) override;

  private:
    void spawn(int n);

    bool playing_ = false;
    bool paused_ = false;
    float time_ = 0;
    float emitDebt_ = 0;  // fractional particles owed to the rate
    std::vector<Particle> particles_;
};

}  // namespace pf
