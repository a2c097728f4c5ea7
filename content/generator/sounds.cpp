// Every clip of the demo content, made from seeded noise, clicks and tones. Each clip's noise is seeded by
// its name, so a clip is the same whatever else is generated.
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "content/generator/content.h"
#include "platform/runtime/random.h"

namespace citygen {

namespace {

// Builds sound effects as arrays of samples and registers them with the content under fixed names.
// Each clip follows the same path: a Synth is made from the clip's name, layers of noise and
// sliding sines are mixed into an empty buffer, finish() sets the loudness and the tail, and
// addClip stores the result. The steady squeal and the parachute write their samples directly
// instead of calling the layer methods. Clips share no state, so their order in makeSounds doesn't
// change how they sound.
constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;

// Holds one clip's random stream; the sample buffer belongs to the caller. noise() and uniform()
// draw from the same stream, so adding, removing or lengthening a noise layer changes every random
// value drawn after it in that clip. tone() draws nothing.
class Synth {
  public:
    // The name is the seed, so renaming a clip also changes its noise.
    explicit Synth(const std::string& name) : rng_(seedOf(name)) {}

    float noise() { return rng_.value() * 2 - 1; }
    float uniform(float a, float b) { return rng_.range(a, b); }

    // Drops the fraction of a sample, so a length is never rounded up.
    static size_t count(float seconds) { return static_cast<size_t>(seconds * kSampleRate); }
    static float time(size_t i) { return static_cast<float>(i) / kSampleRate; }

    // Noise through a one-pole low-pass (`smooth` 0..1: 1 passes everything), dying away at `decay` per
    // second.
    void noiseBurst(std::vector<float>& out, float start, float seconds, float gain, float decay,
                    float smooth) {
        // The filter starts from silence in each burst, so layers don't affect one another's
        // colour.
        float y = 0;
        for (size_t i = 0; i < count(seconds); ++i) {
            // Moves y a fraction of the way to the new noise value. At 1 it equals the noise; a
            // small fraction lags behind and leaves a duller and also quieter sound.
            y += smooth * (noise() - y);
            addAt(out, start, i, gain * y * std::exp(-decay * time(i)));
        }
    }
    // A sine sliding from f0 to f1 Hz, dying away at `decay` per second, with a 2 ms attack.
    void tone(std::vector<float>& out, float start, float seconds, float f0, float f1, float gain,
              float decay) {
        // The phase is summed step by step because the frequency changes: sin(2 pi f t) with a
        // moving f would bend the pitch by the wrong amount.
        float phase = 0;
        const size_t n = count(seconds);
        for (size_t i = 0; i < n; ++i) {
            float t = time(i);
            float f = f0 + (f1 - f0) * static_cast<float>(i) / static_cast<float>(n);
            phase += kTwoPi * f / kSampleRate;
            // Rises from 0 to 1 over the first 2 ms (0.5 at 1 ms), so a layer doesn't start with a
            // jump.
            float attack = std::min(1.f, t / 0.002f);
            addAt(out, start, i, gain * attack * std::sin(phase) * std::exp(-decay * t));
        }
    }

  private:
    // Adds to what is already there, so layers may overlap and come in any order. The buffer grows
    // with zeros as needed, which leaves silence in gaps between layers.
    static void addAt(std::vector<float>& out, float start, size_t i, float v) {
        size_t at = count(start) + i;
        if (at >= out.size()) out.resize(at + 1, 0.f);
        out[at] += v;
    }
    pf::Random rng_;
};

// Scales the loudest sample to `peak` and fades the last 5 ms, so no clip ends in a click.
std::vector<float> finish(std::vector<float> s, float peak = 0.8f) {
    // Because the loudest sample is scaled to the peak, gains given to layers only set their
    // balance within a clip; loudness between clips comes from `peak`.
    float top = 0;
    for (float v : s) top = std::max(top, std::abs(v));
    // A silent or empty clip has no loudest sample to divide by and is left as it is.
    if (top > 0)
        for (float& v : s) v *= peak / top;
    // Limited to the clip's length, so the backward index below can't run past the start of a very
    // short clip.
    const size_t fade = std::min(s.size(), Synth::count(0.005f));
    // Counts from the end: the last sample is multiplied by 0, and earlier ones by steadily more,
    // up to just under 1.
    for (size_t i = 0; i < fade; ++i) s[s.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade);
    return s;
}

void step(Content& c, const std::string& surface, int i) {
    const std::string name = "step_" + surface + "_" + std::to_string(i);
    Synth s(name);
    std::vector<float> out;
    // Gives 1, 1.08 and 1.16 for clips 0 to 2, so the default thud starts at 110, 118.8 and 127.6
    // Hz.
    const float v = 1 + 0.08f * static_cast<float>(i);  // each clip of a set a little different
    if (surface == "default") {
        s.noiseBurst(out, 0, 0.09f, 1, 45, 0.25f);
        s.tone(out, 0, 0.06f, 110 * v, 80 * v, 0.5f, 60);
    } else if (surface == "metal") {
        s.noiseBurst(out, 0, 0.05f, 0.6f, 70, 0.8f);
        s.tone(out, 0, 0.25f, 1250 * v, 1240 * v, 0.5f, 18);
        s.tone(out, 0, 0.25f, 1870 * v, 1860 * v, 0.3f, 24);
    } else if (surface == "wood") {
        s.tone(out, 0, 0.12f, 210 * v, 170 * v, 1, 35);
        s.noiseBurst(out, 0, 0.04f, 0.4f, 90, 0.5f);
    } else {  // water: a slosh, longer and hissier
        s.noiseBurst(out, 0, 0.22f, 1, 14, 0.6f);
        s.tone(out, 0.02f, 0.12f, 500 * v, 900 * v, 0.25f, 20);
    }
    c.addClip(name, finish(out, 0.6f));
}

void surfaceHit(Content& c, const std::string& surface) {
    const std::string name = "hit_" + surface;
    Synth s(name);
    std::vector<float> out;
    if (surface == "metal") {
        s.noiseBurst(out, 0, 0.04f, 1, 80, 0.9f);
        s.tone(out, 0, 0.35f, 2400, 2380, 0.6f, 12);
    } else if (surface == "water") {
        s.noiseBurst(out, 0, 0.25f, 1, 12, 0.5f);
    } else if (surface == "wood") {
        s.tone(out, 0, 0.1f, 320, 260, 1, 40);
        s.noiseBurst(out, 0, 0.05f, 0.6f, 60, 0.7f);
    } else if (surface == "man") {
        s.tone(out, 0, 0.12f, 90, 60, 1, 30);
        s.noiseBurst(out, 0, 0.06f, 0.5f, 50, 0.2f);
    } else if (surface == "glass") {
        s.noiseBurst(out, 0, 0.3f, 0.7f, 10, 0.95f);
        // Five ringing shards at random steady pitches. They start within the first 0.15 s, so the
        // last ends by about 0.35 s.
        for (int k = 0; k < 5; ++k) {
            float f = s.uniform(2500, 5000);
            s.tone(out, s.uniform(0, 0.15f), 0.2f, f, f, 0.3f, 25);
        }
    } else {
        s.noiseBurst(out, 0, 0.08f, 1, 50, 0.4f);
    }
    c.addClip(name, finish(out));
}

}  // namespace

void makeSounds(Content& c) {
    for (const char* surface : {"default", "metal", "wood", "water"})
        for (int i = 0; i < 3; ++i) step(c, surface, i);

    for (int i = 0; i < 2; ++i) {
        const std::string name = "car_crush_" + std::to_string(i);
        Synth s(name);
        std::vector<float> out;
        s.noiseBurst(out, 0, 0.7f, 1, 5, 0.7f);
        s.tone(out, 0, 0.5f, 70.f + 15.f * static_cast<float>(i), 40, 0.8f, 6);
        // Short clatters over the long crunch. Their start times are drawn after the crunch has
        // used the stream, so changing its length moves them too. The latest ends at about 0.55 s,
        // inside the 0.7 s crunch.
        for (int k = 0; k < 6; ++k) s.noiseBurst(out, s.uniform(0.05f, 0.5f), 0.05f, 0.6f, 60, 0.9f);
        c.addClip(name, finish(out));
    }
    {
        Synth s("man_hit_car_0");
        std::vector<float> out;
        s.tone(out, 0, 0.25f, 80, 45, 1, 14);
        s.noiseBurst(out, 0, 0.15f, 0.7f, 25, 0.3f);
        c.addClip("man_hit_car_0", finish(out));
    }
    for (int i = 0; i < 8; ++i) {
        const std::string name = "kick_" + std::to_string(i);
        Synth s(name);
        std::vector<float> out;
        // Higher numbers are higher and noisier: kick_0 falls from 112 to 70 Hz, kick_7 from about
        // 246 to 154 Hz.
        const float f = 70 + 12 * static_cast<float>(i);
        s.tone(out, 0, 0.15f, f * 1.6f, f, 1, 28);
        s.noiseBurst(out, 0, 0.07f, 0.5f + 0.05f * static_cast<float>(i), 55, 0.35f);
        c.addClip(name, finish(out));
    }
    {
        Synth s("money");
        std::vector<float> out;
        s.tone(out, 0, 0.12f, 1318, 1318, 0.8f, 10);
        // Starts 40 ms before the first note ends, so the two ring together for a moment.
        s.tone(out, 0.08f, 0.3f, 1975, 1975, 0.8f, 8);
        c.addClip("money", finish(out, 0.6f));
    }
    // Pickups, one chime per kind in the order of their type numbers: armour, health, weapon, parachute.
    struct Chime {
        const char* name;
        float f0, f1;
    };
    for (const Chime& k : {Chime{"pickup_armor", 440, 660}, Chime{"pickup_health", 660, 990},
                           Chime{"pickup_weapon", 330, 330}, Chime{"pickup_parachute", 520, 780}}) {
        Synth s(k.name);
        std::vector<float> out;
        s.tone(out, 0, 0.1f, k.f0, k.f0, 0.8f, 12);
        s.tone(out, 0.09f, 0.25f, k.f1, k.f1, 0.8f, 9);
        c.addClip(k.name, finish(out, 0.6f));
    }
    {
        // Steady squeal over hiss with no envelope, so it loops without a seam.
        Synth s("skid");
        // Sized beforehand because the loop below writes by index and doesn't grow the buffer.
        std::vector<float> out(Synth::count(1.0f), 0.f);
        float y = 0, phase = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            y += 0.5f * (s.noise() - y);
            phase += kTwoPi * 1800.f / kSampleRate;
            out[i] = 0.4f * y + 0.3f * std::sin(phase);
        }
        c.addClip("skid", finish(out, 0.5f));
    }
    {
        Synth s("parachute");
        std::vector<float> out(Synth::count(0.9f), 0.f);
        float y = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            float t = Synth::time(i);
            // The filter opens as time passes, from 0.05 to about 0.5 at 0.9 s, so the rush of air
            // brightens. The factor must stay under 1 for it to remain a low-pass, which matters
            // if the clip is lengthened.
            y += (0.05f + 0.5f * t) * (s.noise() - y);
            // Fades in over 0.25 s, holds until 0.5 s, then dies away to about 0.3 of its level at
            // the end.
            out[i] = y * std::min(1.f, t * 4) * std::exp(-3 * std::max(0.f, t - 0.5f));
        }
        c.addClip("parachute", finish(out));
    }
    {
        // Something heavy falling into water: a deep plop, then a hiss of spray.
        Synth s("splash");
        std::vector<float> out;
        s.tone(out, 0, 0.3f, 180, 70, 0.9f, 9);
        s.noiseBurst(out, 0.02f, 0.7f, 1, 5, 0.55f);
        c.addClip("splash", finish(out));
    }
    // Cries and voices per character type: a lower or higher pitch per type.
    const float basePitch[] = {150, 190, 240};
    // Makes a set for each person type, numbered by its index in personTypes(). The three base
    // pitches repeat when there are more types than that.
    for (size_t type = 0; type < personTypes().size(); ++type) {
        const float p = basePitch[type % 3];
        for (int i = 0; i < 2; ++i) {
            const std::string name = "death_" + std::to_string(type) + "_" + std::to_string(i);
            Synth s(name);
            std::vector<float> out;
            s.tone(out, 0, 0.6f, p * (2.2f + 0.2f * static_cast<float>(i)), p * 0.9f, 0.9f, 3);
            // Keeps exactly an octave above the cry at a lower gain, which makes it less of a pure
            // whistle. For type 0, clip 0, the pair slides from 330 and 660 Hz to 135 and 270 Hz.
            s.tone(out, 0, 0.6f, p * (4.4f + 0.4f * static_cast<float>(i)), p * 1.8f, 0.3f, 4);
            c.addClip(name, finish(out));
        }
        for (int v = 0; v < 4; ++v) {
            const std::string name = "voice_" + std::to_string(type) + "_" + std::to_string(v);
            Synth s(name);
            std::vector<float> out;
            // Two or three "syllables" whose pitch pattern differs per voice number.
            const int syllables = 2 + v % 2;
            for (int k = 0; k < syllables; ++k) {
                // Steps through 1, 1.25 and 1.5 times the base pitch, starting at a different step
                // per voice: voice 0 goes 1, 1.25, while voice 1 goes 1.25, 1.5, 1.
                float f = p * (1.f + 0.25f * static_cast<float>((v + k) % 3));
                // Syllables last 0.14 s and start 0.16 s apart, leaving a 20 ms pause between
                // them.
                float at = 0.16f * static_cast<float>(k);
                s.tone(out, at, 0.14f, f, f * 0.92f, 0.8f, 8);
                s.tone(out, at, 0.14f, f * 3, f * 2.8f, 0.2f, 12);
            }
            c.addClip(name, finish(out, 0.6f));
        }
    }
    for (const char* surface : {"default", "metal", "water", "wood", "man", "glass"}) surfaceHit(c, surface);
    struct Shot {
        const char* name;
        float seconds, decay, smooth, low;
    };
    for (const Shot& shot :
         {Shot{"shoot_pistol", 0.18f, 28, 0.7f, 140}, Shot{"shoot_rifle", 0.14f, 34, 0.85f, 120},
          Shot{"shoot_heavy", 0.35f, 12, 0.5f, 60}}) {
        Synth s(shot.name);
        std::vector<float> out;
        s.noiseBurst(out, 0, shot.seconds, 1, shot.decay, shot.smooth);
        // The boom drops an octave (280 to 140 Hz for the pistol) and decays more slowly than the
        // noise, so it is what remains at the end of the shot.
        s.tone(out, 0, shot.seconds, shot.low * 2, shot.low, 0.7f, shot.decay * 0.8f);
        c.addClip(shot.name, finish(out, 0.9f));
    }
    // Weapon handling: clicks.
    struct Click {
        const char* name;
        float f, gap;
        int clicks;
    };
    for (const Click& k : {Click{"weapon_give", 900, 0.09f, 2}, Click{"weapon_select", 1400, 0, 1},
                           Click{"reload", 700, 0.25f, 3}}) {
        Synth s(k.name);
        std::vector<float> out;
        // Repeats the click every `gap` seconds: the reload has three, at 0, 0.25 and 0.5 s. With
        // a single click the gap isn't used.
        for (int i = 0; i < k.clicks; ++i) {
            s.noiseBurst(out, k.gap * static_cast<float>(i), 0.03f, 0.8f, 150, 0.9f);
            s.tone(out, k.gap * static_cast<float>(i), 0.05f, k.f, k.f * 0.8f, 0.6f, 90);
        }
        c.addClip(k.name, finish(out, 0.6f));
    }
    // Explosions: a long noise burst over a falling rumble, in three sizes; a prop breaking apart.
    for (int i = 0; i < 3; ++i) {
        const std::string name = "blast_" + std::to_string(i);
        Synth s(name);
        std::vector<float> out;
        const float size = 1 + 0.25f * static_cast<float>(i);
        // Length grows and decay slows by the same factor, so the burst keeps its shape and dies
        // to the same level at its end. blast_2, at size 1.5, lasts 1.8 s and its rumble falls
        // from about 47 to 20 Hz.
        s.noiseBurst(out, 0, 1.2f * size, 1, 3.5f / size, 0.6f);
        s.tone(out, 0, 1.0f * size, 70 / size, 30 / size, 0.9f, 3);
        c.addClip(name, finish(out, 0.95f));
    }
    {
        Synth s("prop_break");
        std::vector<float> out;
        s.noiseBurst(out, 0, 0.35f, 1, 14, 0.7f);
        // Four knocks 50 ms apart, each starting 30 Hz below the one before (260, 230, 200, 170)
        // and overlapping the next, like pieces coming loose in turn.
        for (int k = 0; k < 4; ++k)
            s.tone(out, 0.05f * static_cast<float>(k), 0.12f, 260 - 30.f * static_cast<float>(k), 180, 0.4f,
                   30);
        c.addClip("prop_break", finish(out, 0.8f));
    }
}

}  // namespace citygen
