// Meshes, materials, physic materials and textures: flat colours and small pictures, nothing painted.
#include <cmath>

#include "content/generator/content.h"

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
    // People slide along walls instead of sticking to them.
    c.addPhysicMaterial("man", 0, 0, pf::FrictionCombine::Minimum);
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
}

}  // namespace citygen
