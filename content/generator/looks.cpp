// Meshes, materials, physic materials and textures: flat colours and small pictures, nothing painted.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "content/generator/content.h"
#include "platform/gui/gui_style.h"

namespace citygen {

void makeMeshesAndMaterials(Content& c) {
    c.addMesh("box", pf::PrimitiveType::Box);
    c.addMesh("sphere", pf::PrimitiveType::Sphere);
    c.addMesh("capsule", pf::PrimitiveType::Capsule);
    c.addMesh("cylinder", pf::PrimitiveType::Cylinder);
    c.addMesh("plane", pf::PrimitiveType::Plane);
    c.addMesh("quad", pf::PrimitiveType::Quad);

    struct Named {
        const char* name;
        pf::Color color;
    };
    const Named materials[] = {
        // the city
        {"ground", {0.33f, 0.42f, 0.27f, 1}},
        {"road", {0.17f, 0.17f, 0.19f, 1}},
        {"pavement", {0.56f, 0.55f, 0.52f, 1}},
        {"building_0", {0.72f, 0.66f, 0.58f, 1}},
        {"building_1", {0.55f, 0.58f, 0.63f, 1}},
        {"building_2", {0.62f, 0.42f, 0.34f, 1}},
        {"building_3", {0.80f, 0.78f, 0.70f, 1}},
        {"building_police", {0.25f, 0.32f, 0.55f, 1}},
        {"container", {0.62f, 0.22f, 0.16f, 1}},
        {"crate", {0.58f, 0.40f, 0.20f, 1}},
        {"glass", {0.60f, 0.80f, 0.92f, 0.35f}},
        {"water", {0.14f, 0.36f, 0.60f, 0.8f}},
        {"lamp_pole", {0.20f, 0.21f, 0.22f, 1}},
        {"lamp_light", {1.00f, 0.92f, 0.60f, 1}},
        {"shop_counter", {0.45f, 0.30f, 0.20f, 1}},
        {"quay_stone", {0.48f, 0.47f, 0.44f, 1}},
        {"harbour_floor", {0.30f, 0.34f, 0.30f, 1}},
        // people
        {"skin", {0.87f, 0.70f, 0.56f, 1}},
        {"cop_uniform", {0.12f, 0.22f, 0.62f, 1}},
        {"cop_trousers", {0.08f, 0.10f, 0.25f, 1}},
        {"civilian_a_shirt", {0.78f, 0.18f, 0.16f, 1}},
        {"civilian_b_shirt", {0.22f, 0.60f, 0.28f, 1}},
        {"jeans", {0.20f, 0.28f, 0.45f, 1}},
        {"trousers_grey", {0.35f, 0.35f, 0.36f, 1}},
        {"player_jacket", {0.95f, 0.55f, 0.10f, 1}},
        {"armor", {0.30f, 0.33f, 0.25f, 1}},
        {"parachute", {0.90f, 0.25f, 0.55f, 1}},
        // weapons and effects
        {"gun_metal", {0.12f, 0.12f, 0.13f, 1}},
        {"muzzle_flash", {1.00f, 0.85f, 0.30f, 1}},
        {"bullet", {0.80f, 0.62f, 0.25f, 1}},
        {"grenade", {0.28f, 0.34f, 0.18f, 1}},
        {"glass_mark", {0.15f, 0.15f, 0.15f, 1}},
        // props and pickups
        {"prop_phone", {0.05f, 0.05f, 0.06f, 1}},
        {"prop_cigarette", {0.95f, 0.95f, 0.92f, 1}},
        {"prop_bottle", {0.15f, 0.45f, 0.20f, 1}},
        {"prop_newspaper", {0.85f, 0.84f, 0.80f, 1}},
        {"pickup_health", {0.90f, 0.12f, 0.12f, 1}},
        {"pickup_armor", {0.35f, 0.45f, 0.70f, 1}},
        {"pickup_money", {0.25f, 0.75f, 0.30f, 1}},
        {"pickup_pistol", {0.95f, 0.70f, 0.15f, 1}},
        {"pickup_rifle", {0.95f, 0.45f, 0.10f, 1}},
        {"pickup_heavy", {0.75f, 0.20f, 0.60f, 1}},
    };
    for (const Named& m : materials) c.addMaterial(m.name, m.color);

    // The surface names the game compares (as "<name> (Instance)").
    c.addPhysicMaterial("Metal", 0.4f, 0.05f);
    c.addPhysicMaterial("Wood", 0.6f, 0.1f);
    c.addPhysicMaterial("Water", 0.3f, 0);
    c.addPhysicMaterial("Glass", 0.25f, 0.05f);
    // Enough grip that a person who stops walking comes to rest; the walk itself sets the velocity.
    c.addPhysicMaterial("man", 0.5f, 0);
}

namespace {

struct Canvas {
    int w, h;
    std::vector<uint8_t> px;
    Canvas(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height * 4, 0) {}
    // (x, y) from the bottom-left.
    void set(int x, int y, pf::Color c) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
        p[0] = pf::colorByte(c.r);
        p[1] = pf::colorByte(c.g);
        p[2] = pf::colorByte(c.b);
        p[3] = pf::colorByte(c.a);
    }
    void fill(int x0, int y0, int x1, int y1, pf::Color c) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) set(x, y, c);
    }
    // `c` over what is there, `cover` (0..1) of it.
    void blend(int x, int y, pf::Color c, float cover) {
        if (x < 0 || y < 0 || x >= w || y >= h || cover <= 0) return;
        uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
        const float a = c.a * std::min(cover, 1.f);
        const float below = static_cast<float>(p[3]) / 255.f;
        const float out = a + below * (1 - a);
        if (out <= 0) return;
        auto mix = [&](uint8_t d, float s) {
            return pf::colorByte((s * a + static_cast<float>(d) / 255.f * below * (1 - a)) / out);
        };
        p[0] = mix(p[0], c.r);
        p[1] = mix(p[1], c.g);
        p[2] = mix(p[2], c.b);
        p[3] = pf::colorByte(out);
    }
    // Every pixel whose centre lies at `inside(x, y)` pixels inside a shape's edge (negative outside);
    // the edge pixel is covered by its share, so round shapes come out smooth.
    template <class F>
    void shape(pf::Color c, F inside) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                blend(x, y, c, inside(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f) + 0.5f);
    }
    void disc(float cx, float cy, float r, pf::Color c) {
        shape(c, [&](float x, float y) { return r - std::hypot(x - cx, y - cy); });
    }
    void ring(float cx, float cy, float r0, float r1, pf::Color c) {
        shape(c, [&](float x, float y) {
            const float d = std::hypot(x - cx, y - cy);
            return std::min(r1 - d, d - r0);
        });
    }
    // A rectangle with rounded corners of radius `r`, from (x0, y0) to (x1, y1); with a `frame` width only
    // its edge band is drawn.
    void roundRect(float x0, float y0, float x1, float y1, float r, pf::Color c, float frame = 0) {
        shape(c, [&](float x, float y) {
            const float dx = std::max({x0 + r - x, x - (x1 - r), 0.f});
            const float dy = std::max({y0 + r - y, y - (y1 - r), 0.f});
            const float corner = r - std::hypot(dx, dy);
            const float inside = std::min({corner, x - x0, x1 - x, y - y0, y1 - y});
            return frame > 0 ? std::min(inside, frame - inside) : inside;
        });
    }
    // A line from a to b, `width` pixels wide.
    void line(pf::Vec2 a, pf::Vec2 b, float width, pf::Color c) {
        shape(c, [&](float x, float y) {
            const pf::Vec2 ab = b - a, ap = pf::Vec2{x, y} - a;
            const float t = std::clamp(pf::dot(ap, ab) / pf::dot(ab, ab), 0.f, 1.f);
            return width / 2 - (ap - ab * t).length();
        });
    }
    // A polygon, filled by the even-odd rule (no smoothing: the stars are small).
    void polygon(const std::vector<pf::Vec2>& v, pf::Color c) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float px_ = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
                bool in = false;
                for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++)
                    if ((v[i].y > py) != (v[j].y > py) &&
                        px_ < (v[j].x - v[i].x) * (py - v[i].y) / (v[j].y - v[i].y) + v[i].x)
                        in = !in;
                if (in) blend(x, y, c, 1);
            }
    }
};

// A bar with a one-pixel dark frame, filled with `inner`.
Canvas bar(pf::Color inner) {
    Canvas k(64, 8);
    k.fill(0, 0, 64, 8, {0.05f, 0.05f, 0.05f, 1});
    k.fill(1, 1, 63, 7, inner);
    k.fill(1, 5, 63, 7, inner * 1.15f);  // a lighter top edge
    return k;
}

// A side view of a gun in white on transparent: barrel, body, grip (and a stock for long guns).
Canvas gunPicture(int barrel, int body, bool stock, bool tube) {
    Canvas k(64, 32);
    const pf::Color white{1, 1, 1, 1};
    const int x0 = 32 - (barrel + body) / 2;
    k.fill(x0, 16, x0 + body, 22, white);                       // body
    k.fill(x0 + body, 18, x0 + body + barrel, 21, white);       // barrel
    k.fill(x0 + 2, 8, x0 + 7, 16, white);                       // grip
    if (stock) k.fill(x0 - 10, 14, x0, 21, white);              // stock
    if (tube) k.fill(x0 + body / 3, 22, x0 + body, 26, white);  // launcher tube on top
    return k;
}

void add(Content& c, const std::string& name, const Canvas& k) {
    c.addTexture(name, k.w, k.h, k.px);
}

// Points of a five-pointed star around (cx, cy), the first point up.
std::vector<pf::Vec2> star(float cx, float cy, float outer, float inner) {
    std::vector<pf::Vec2> v;
    for (int i = 0; i < 10; ++i) {
        const float a = static_cast<float>(i) * 3.14159265f / 5;
        const float r = i % 2 ? inner : outer;
        v.push_back({cx + r * std::sin(a), cy + r * std::cos(a)});
    }
    return v;
}

// The touch HUD's pictures: white shapes on transparent ground, tinted and faded by the widgets.
void makeHudTextures(Content& c) {
    const pf::Color white{1, 1, 1, 1}, dark{0.08f, 0.09f, 0.11f, 0.7f};
    {
        Canvas k(64, 64);  // the round touch button
        k.disc(32, 32, 30, dark);
        k.ring(32, 32, 27, 30.5f, white);
        add(c, "button_round", k);
    }
    {
        Canvas k(64, 64);  // the small square button (pause, camera, the arrows)
        k.roundRect(2, 2, 62, 62, 10, dark);
        k.roundRect(2, 2, 62, 62, 10, white, 3);
        add(c, "button_square", k);
    }
    {
        Canvas k(128, 40);  // the menu and option buttons
        k.roundRect(1, 1, 127, 39, 10, {0.16f, 0.2f, 0.28f, 0.9f});
        k.roundRect(6, 20, 122, 34, 6, {0.3f, 0.36f, 0.48f, 0.5f});  // a lighter top half
        k.roundRect(1, 1, 127, 39, 10, {0.9f, 0.9f, 0.9f, 1}, 2.5f);
        add(c, "button_wide", k);
    }
    {
        Canvas k(128, 128);  // the circle joystick's ring
        k.disc(64, 64, 62, {1, 1, 1, 0.15f});
        k.ring(64, 64, 57, 62, white);
        add(c, "joystick_ring", k);
    }
    {
        Canvas k(64, 64);  // its thumb
        k.disc(32, 32, 30, {1, 1, 1, 0.85f});
        k.ring(32, 32, 26, 30, {0.6f, 0.6f, 0.65f, 1});
        add(c, "joystick_thumb", k);
    }
    // Crosshairs by weapon kind: 0 fists (a dot), 1 pistol, 2 rifle (a wider gap), 3 heavy (a circle too).
    for (int kind = 0; kind < 4; ++kind) {
        Canvas k(64, 64);
        const pf::Color mark{1, 1, 1, 0.9f};
        k.disc(32, 32, kind == 0 ? 3.f : 1.6f, mark);
        if (kind > 0) {
            const float gap = kind == 2 ? 9.f : 6.f, reach = kind == 1 ? 16.f : 22.f;
            k.line({32, 32 + gap}, {32, 32 + reach}, 2.5f, mark);
            k.line({32, 32 - gap}, {32, 32 - reach}, 2.5f, mark);
            k.line({32 + gap, 32}, {32 + reach, 32}, 2.5f, mark);
            k.line({32 - gap, 32}, {32 - reach, 32}, 2.5f, mark);
        }
        if (kind == 3) k.ring(32, 32, 25, 27.5f, mark);
        add(c, "cross_" + std::to_string(kind), k);
    }
    {
        Canvas k(64, 64);  // the hit flash: red, strongest at the edges
        k.shape({0.85f, 0.05f, 0.05f, 1}, [](float x, float y) {
            const float d = std::max(std::fabs(x - 32), std::fabs(y - 32)) / 32;
            return 0.7f * d * d * d - 0.5f;
        });
        add(c, "hit_flash", k);
    }
    // Wanted level: six star places, the first n filled.
    for (int n = 0; n <= 6; ++n) {
        Canvas k(192, 32);
        for (int i = 0; i < 6; ++i) {
            const float cx = 16 + 32 * static_cast<float>(i);
            k.polygon(star(cx, 16, 15, 6.5f), {0.1f, 0.1f, 0.1f, 0.8f});
            if (i < n) k.polygon(star(cx, 16, 12.5f, 5.2f), {1, 0.8f, 0.15f, 1});
        }
        add(c, "stars_" + std::to_string(n), k);
    }
    {
        Canvas k(4, 4);  // the patch the scene fades in from
        k.fill(0, 0, 4, 4, pf::Color::black());
        add(c, "black", k);
    }
    {
        Canvas k(4, 4);  // the death screen's tint
        k.fill(0, 0, 4, 4, {0.45f, 0.02f, 0.02f, 0.75f});
        add(c, "death_tint", k);
    }
    // The pause menu's sound switch: a speaker with waves (on) or with a cross (off).
    for (bool on : {true, false}) {
        Canvas k(64, 64);
        k.fill(10, 24, 22, 40, white);
        k.polygon({{20, 24}, {34, 12}, {34, 52}, {20, 40}}, white);
        if (on) {
            k.shape(white, [](float x, float y) {
                const float d = std::hypot(x - 34, y - 32);
                const float band = std::min(std::fabs(d - 12), std::fabs(d - 20));
                return x > 38 ? 2.f - band : -1.f;
            });
        } else {
            k.line({40, 22}, {58, 42}, 4, white);
            k.line({40, 42}, {58, 22}, 4, white);
        }
        add(c, on ? "sound_on" : "sound_off", k);
    }
    {
        Canvas k(64, 16);  // the option sliders' track and thumb
        k.roundRect(0, 4, 64, 12, 4, {0.8f, 0.8f, 0.85f, 0.9f});
        add(c, "slider_track", k);
        Canvas t(32, 32);
        t.disc(16, 16, 14, white);
        t.ring(16, 16, 11, 14, {0.25f, 0.3f, 0.4f, 1});
        add(c, "slider_thumb", t);
    }

    // The option screens' slider skin.
    pf::GuiSkin skin;
    skin.horizontalSlider.normal.background = c.asset<pf::Texture2D>("slider_track");
    skin.horizontalSlider.fixedHeight = 16;
    skin.horizontalSliderThumb.normal.background = c.asset<pf::Texture2D>("slider_thumb");
    skin.horizontalSliderThumb.active.background = c.asset<pf::Texture2D>("slider_thumb");
    skin.horizontalSliderThumb.fixedWidth = 32;
    skin.horizontalSliderThumb.fixedHeight = 32;
    skin.label.normal.textColor = pf::Color::white();
    c.addSkin("slider", skin);
}

}  // namespace

void makeTextures(Content& c) {
    Canvas full = bar({0.20f, 0.80f, 0.25f, 1});
    c.addTexture("healthbar1", full.w, full.h, full.px);
    Canvas empty = bar({0.45f, 0.08f, 0.08f, 1});
    c.addTexture("healthbar2", empty.w, empty.h, empty.px);

    Canvas pistol = gunPicture(10, 14, false, false);
    c.addTexture("weapon_pistol", pistol.w, pistol.h, pistol.px);
    Canvas rifle = gunPicture(20, 20, true, false);
    c.addTexture("weapon_rifle", rifle.w, rifle.h, rifle.px);
    Canvas heavy = gunPicture(16, 26, true, true);
    c.addTexture("weapon_heavy", heavy.w, heavy.h, heavy.px);

    // Follower-list portraits: a flat head on the type's shirt colour.
    struct Portrait {
        const char* name;
        pf::Color shirt;
    };
    const Portrait portraits[] = {{"portrait_cop", {0.12f, 0.22f, 0.62f, 1}},
                                  {"portrait_civilian_a", {0.78f, 0.18f, 0.16f, 1}},
                                  {"portrait_civilian_b", {0.22f, 0.60f, 0.28f, 1}}};
    for (const Portrait& p : portraits) {
        Canvas k(32, 32);
        k.fill(0, 0, 32, 32, p.shirt);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                float dx = static_cast<float>(x) - 15.5f, dy = static_cast<float>(y) - 19.5f;
                if (dx * dx + dy * dy < 81) k.set(x, y, {0.87f, 0.70f, 0.56f, 1});
            }
        c.addTexture(p.name, k.w, k.h, k.px);
    }
    makeHudTextures(c);
}

}  // namespace citygen
