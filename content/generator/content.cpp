/*
 * Writes a game's content to disk as JSON, PNG and WAV files and keeps a matching in-memory asset
 * for what it catalogues, so that objects built later can refer to assets by name. Most add
 * methods write a file, then hand the asset to catalogue, which fills the library and the lists
 * behind the build list. Objects are assembled as staging objects in world_, serialized by
 * addTemplate or addScene, and then discarded. Errors do not throw: fail keeps the first message
 * and the run goes on. The expected order is constructor, adds, writeBuildList, then verify, which
 * reads the result back from disk.
 */
#include "content/generator/content.h"

#include <charconv>
#include <cstdlib>
#include <fstream>

#include "app/registration/game_types.h"
#include "platform/anim/animation_system.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_system.h"
#include "platform/physics/colliders.h"
#include "platform/render/image_io.h"
#include "platform/render/material.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/registration.h"
#include "platform/render/texture.h"
#include "platform/scene/scene_io.h"
#include "platform/scene/scene_manager.h"

namespace citygen {

namespace fs = std::filesystem;

namespace {

// Every folder the generator writes; each run starts them empty so a renamed asset leaves no stale file.
const char* const kFolders[] = {"anim",   "gui",    "materials", "meshes",  "physics",
                                "scenes", "sounds", "templates", "textures"};

// These strings go into the mesh files, so changing one changes the file format. The return after
// the switch is reached only by a value that matches no case.
const char* primitiveName(pf::PrimitiveType t) {
    switch (t) {
        case pf::PrimitiveType::Box:
            return "box";
        case pf::PrimitiveType::Sphere:
            return "sphere";
        case pf::PrimitiveType::Capsule:
            return "capsule";
        case pf::PrimitiveType::Cylinder:
            return "cylinder";
        case pf::PrimitiveType::Plane:
            return "plane";
        case pf::PrimitiveType::Quad:
            return "quad";
    }
    return "box";
}

const char* combineName(pf::FrictionCombine c) {
    switch (c) {
        case pf::FrictionCombine::Average:
            return "average";
        case pf::FrictionCombine::Minimum:
            return "minimum";
        case pf::FrictionCombine::Multiply:
            return "multiply";
        case pf::FrictionCombine::Maximum:
            return "maximum";
    }
    return "average";
}

// The shortest decimal that reads back as the same float: 0.7f is written 0.7, not 0.699999988.
double tidy(float f) {
    // to_chars writes no terminating zero, so the text is bounded by the returned end pointer and
    // copied into a string before strtod reads it. The shortest form of a float fits easily in 32
    // characters.
    char buf[32];
    auto end = std::to_chars(buf, buf + sizeof buf, f).ptr;
    return std::strtod(std::string(buf, end).c_str(), nullptr);
}

pf::Json colorJson(pf::Color c) {
    return pf::Json::array({tidy(c.r), tidy(c.g), tidy(c.b), tidy(c.a)});
}

// 16-bit PCM, little-endian, one channel.
std::vector<uint8_t> wavBytes(const std::vector<float>& samples) {
    std::vector<uint8_t> b;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    };
    // Copies exactly four characters, so a chunk name must have that length; this is why "fmt "
    // carries a trailing space.
    auto tag = [&](const char* s) { b.insert(b.end(), s, s + 4); };
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    tag("RIFF");
    // The RIFF size counts what follows its own field: 4 bytes of "WAVE", 24 of the fmt chunk and
    // 8 of the data header make 36. With 100 samples dataBytes is 200, this field is 236 and the
    // whole file is 244 bytes.
    u32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);  // PCM
    u16(1);  // channels
    u32(kSampleRate);
    // Bytes per second, then below it bytes per sample frame and bits per sample. All three follow
    // from one 16-bit channel and must change together with the channel count or sample width.
    u32(kSampleRate * 2);
    u16(2);
    u16(16);
    tag("data");
    u32(dataBytes);
    for (float s : samples) {
        // Clamping keeps the product inside the int16_t range; a sample of 1.5 would otherwise
        // give 49150, which does not fit.
        float c = s < -1.f ? -1.f : s > 1.f ? 1.f : s;
        // The step through int16_t matters because converting a negative float straight to an
        // unsigned type is undefined. A sample of -1 becomes -32767, stored as the bytes 01 80.
        u16(static_cast<uint16_t>(static_cast<int16_t>(c * 32767.f)));
    }
    return b;
}

// Builds the document from the definition, not from the created controller. Values equal to the
// assumed default are left out (speed 1, duration 0, no self transition, empty clip or default
// state), so a reader has to supply the same defaults; changing one here changes the meaning of
// files that omit it.
pf::Json controllerJson(const pf::AnimatorControllerDef& def) {
    pf::Json doc;
    doc["format"] = "citygame-animator";
    doc["version"] = 1;
    pf::Json params = pf::Json::array();
    for (const auto& p : def.parameters) {
        pf::Json j{{"name", p.name}, {"type", pf::animParamTypeName(p.type)}};
        // The default is written in the JSON type that fits the parameter: true or false, a whole
        // number, or a decimal. A parameter of another type gets no default key.
        if (p.type == pf::AnimParamType::Bool)
            j["default"] = p.defaultValue != 0;
        else if (p.type == pf::AnimParamType::Int)
            j["default"] = static_cast<int64_t>(p.defaultValue);
        else if (p.type == pf::AnimParamType::Float)
            j["default"] = p.defaultValue;
        params.push_back(std::move(j));
    }
    doc["parameters"] = std::move(params);
    // Conditions hold only a parameter name, so its type is looked up here to choose how the value
    // is written. A name that is not declared counts as Float.
    auto typeOf = [&](const std::string& name) {
        for (const auto& p : def.parameters)
            if (p.name == name) return p.type;
        return pf::AnimParamType::Float;
    };
    pf::Json layers = pf::Json::array();
    for (const auto& l : def.layers) {
        pf::Json lj{{"name", l.name}, {"weight", tidy(l.weight)}};
        if (!l.defaultState.empty()) lj["defaultState"] = l.defaultState;
        pf::Json states = pf::Json::array();
        for (const auto& s : l.states) {
            pf::Json sj{{"name", s.name}, {"length", tidy(s.length)}, {"loop", s.loop}};
            if (s.speed != 1) sj["speed"] = tidy(s.speed);
            if (!s.clip.empty()) sj["clip"] = s.clip;
            states.push_back(std::move(sj));
        }
        lj["states"] = std::move(states);
        pf::Json transitions = pf::Json::array();
        for (const auto& t : l.transitions) {
            pf::Json tj{{"from", t.from}, {"to", t.to}};
            pf::Json conds = pf::Json::array();
            for (const auto& c : t.conditions) {
                pf::Json cj{{"parameter", c.parameter}, {"op", pf::animConditionOpName(c.op)}};
                // If and IfNot are written without a value. For the other operators an Int
                // parameter gets a whole number, so a threshold of 3 is stored as an integer, not
                // as a floating-point number.
                if (c.op != pf::AnimConditionOp::If && c.op != pf::AnimConditionOp::IfNot) {
                    if (typeOf(c.parameter) == pf::AnimParamType::Int)
                        cj["value"] = static_cast<int64_t>(c.value);
                    else
                        cj["value"] = c.value;
                }
                conds.push_back(std::move(cj));
            }
            tj["conditions"] = std::move(conds);
            // Tests whether an exit time is present, not whether it is nonzero, so an exit time of
            // 0 is still written.
            if (t.exitTime) tj["exitTime"] = tidy(*t.exitTime);
            if (t.duration != 0) tj["duration"] = tidy(t.duration);
            if (t.canTransitionToSelf) tj["canTransitionToSelf"] = true;
            transitions.push_back(std::move(tj));
        }
        lj["transitions"] = std::move(transitions);
        layers.push_back(std::move(lj));
    }
    doc["layers"] = std::move(layers);
    pf::Json clips = pf::Json::array();
    // Each key becomes a flat array of time, x, y, z. Rotation and position tracks share this
    // layout, and an empty track is omitted by the caller below.
    auto keys = [](const std::vector<pf::AnimKeyDef>& ks) {
        pf::Json out = pf::Json::array();
        for (const auto& k : ks)
            out.push_back(pf::Json::array({tidy(k.time), tidy(k.value.x), tidy(k.value.y), tidy(k.value.z)}));
        return out;
    };
    for (const auto& c : def.clips) {
        pf::Json bones = pf::Json::array();
        for (const auto& b : c.bones) {
            pf::Json bj{{"bone", b.bone}};
            if (!b.rotation.empty()) bj["rotation"] = keys(b.rotation);
            if (!b.position.empty()) bj["position"] = keys(b.position);
            bones.push_back(std::move(bj));
        }
        clips.push_back(pf::Json{{"name", c.name}, {"bones", std::move(bones)}});
    }
    if (!clips.empty()) doc["clips"] = std::move(clips);
    return doc;
}

}  // namespace

void registerTypes() {
    city::registerGameTypes();
}

// Gives the same seed for the same name on every run and platform, which std::hash does not
// promise. The multiplication is meant to wrap at 64 bits. Changing a constant changes every seed.
uint64_t seedOf(std::string_view name) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    // Reading bytes as unsigned keeps those above 127 from being sign-extended, which would flip
    // the upper bits of h on platforms where char is signed.
    for (unsigned char ch : name) {
        h ^= ch;
        h *= 1099511628211ull;
    }
    return h;
}

// Deletes and recreates the generated folders, so files placed there by hand are lost, while other
// entries in the output directory stay, apart from buildlist.json. The folders must exist before
// the first add, because opening an ofstream does not create directories.
Content::Content(fs::path outDir) : out_(std::move(outDir)) {
    std::error_code ec;
    fs::create_directories(out_, ec);
    if (ec) fail(out_.string() + ": cannot be created (" + ec.message() + ")");
    for (const char* f : kFolders) {
        fs::remove_all(out_ / f, ec);
        fs::create_directories(out_ / f, ec);
        if (ec) fail((out_ / f).string() + ": cannot be created (" + ec.message() + ")");
    }
    // Removed up front so that a run that stops early does not leave an old list naming files that
    // were just deleted.
    fs::remove(out_ / "buildlist.json", ec);
}

Content::~Content() = default;

// Only the first message is kept, since later errors are often consequences of it. Nothing is
// thrown, so callers that must not continue have to return by themselves.
void Content::fail(const std::string& message) {
    if (error_.empty()) error_ = message;
}

// Binary mode keeps "\n" as a single byte on every platform, so the output is identical
// everywhere. A failed open also leaves the stream in a failed state, so the one test after the
// write catches it too.
bool Content::writeFile(const std::string& rel, const std::string& text) {
    std::ofstream f(out_ / rel, std::ios::binary | std::ios::trunc);
    f << text;
    if (!f) fail((out_ / rel).string() + ": cannot be written");
    return static_cast<bool>(f);
}

bool Content::writeBytes(const std::string& rel, const std::vector<uint8_t>& bytes) {
    std::ofstream f(out_ / rel, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) fail((out_ / rel).string() + ": cannot be written");
    return static_cast<bool>(f);
}

// Names must be unique within a kind, not across kinds: a mesh and a material may both be called
// "wall". The lookup has to come before the add, or the asset would find itself. Likewise the name
// is set first, because add receives nothing but the asset. Templates go to their own list, as the
// build list keeps them in a separate array.
void Content::catalogue(std::shared_ptr<pf::Asset> a, const std::string& kind, const std::string& name,
                        const std::string& file) {
    if (library_.find(kind, name)) fail("two " + kind + " assets named '" + name + "'");
    a->setName(name);
    library_.add(std::move(a));
    (kind == pf::Template::kKind ? templates_ : assets_).push_back({kind, name, file});
}

void Content::addMesh(const std::string& name, pf::PrimitiveType type) {
    const std::string file = "meshes/" + name + ".mesh.json";
    writeFile(file, pf::Json{{"primitive", primitiveName(type)}}.dump() + "\n");
    catalogue(pf::Mesh::primitive(type), pf::Mesh::kKind, name, file);
}

void Content::addMaterial(const std::string& name, pf::Color color, const std::string& shader) {
    auto m = std::make_shared<pf::Material>(shader);
    m->setColor(color);
    pf::Json j{{"shader", shader}, {"colors", {{"_Color", colorJson(color)}}}};
    // The queue is set on the live material and in the file, and the two must stay in step. A
    // color with alpha 0.5 gets the key; one with alpha 1 is written without it.
    if (color.a < 1) {
        m->setRenderQueue(3000);
        j["renderQueue"] = 3000;
    }
    const std::string file = "materials/" + name + ".material.json";
    writeFile(file, j.dump() + "\n");
    catalogue(m, pf::Material::kKind, name, file);
}

// One friction value serves as both the dynamic and the static coefficient in the file.
void Content::addPhysicMaterial(const std::string& name, float friction, float bounce,
                                pf::FrictionCombine combine) {
    auto m = pf::PhysicMaterial::make(name, friction, bounce);
    m->frictionCombine = combine;
    pf::Json j{{"dynamicFriction", tidy(friction)},
               {"staticFriction", tidy(friction)},
               {"bounciness", tidy(bounce)},
               {"frictionCombine", combineName(combine)}};
    const std::string file = "physics/" + name + ".physic.json";
    writeFile(file, j.dump() + "\n");
    catalogue(m, pf::PhysicMaterial::kKind, name, file);
}

void Content::addClip(const std::string& name, const std::vector<float>& samples) {
    auto clip = pf::AudioClip::create(name, samples, 1, kSampleRate);
    // Returning here leaves neither a file nor a catalogue entry, so the build list never names a
    // clip that was rejected.
    if (!clip || samples.empty()) {
        fail("clip '" + name + "' has no samples");
        return;
    }
    const std::string file = "sounds/" + name + ".wav";
    writeBytes(file, wavBytes(samples));
    catalogue(clip, pf::AudioClip::kKind, name, file);
}

pf::AudioClipRef Content::clip(std::string_view name) {
    return asset<pf::AudioClip>(name);
}

// The pixels must make both a texture and a PNG before anything is written. If the encoder gives
// no message of its own, for example when only the texture was refused, the error reads "bad
// pixels".
void Content::addTexture(const std::string& name, int width, int height, const std::vector<uint8_t>& rgba) {
    auto tex = pf::Texture2D::fromRGBA(width, height, rgba);
    std::string error;
    auto png = pf::encodePng(width, height, rgba, error);
    if (!tex || png.empty()) {
        fail("texture '" + name + "': " + (error.empty() ? "bad pixels" : error));
        return;
    }
    const std::string file = "textures/" + name + ".png";
    writeBytes(file, png);
    catalogue(tex, pf::Texture::kKind, name, file);
}

// The definition must first build a working controller; one that is refused is reported with the
// builder's own message and leaves no file.
void Content::addController(const std::string& name, const pf::AnimatorControllerDef& def) {
    std::string error;
    auto ctl = pf::AnimatorController::create(def, error);
    if (!ctl) {
        fail("animator controller '" + name + "': " + error);
        return;
    }
    const std::string file = "anim/" + name + ".json";
    writeFile(file, controllerJson(def).dump(1) + "\n");
    catalogue(ctl, pf::AnimatorController::kKind, name, file);
}

// Takes over root: it is discarded from staging here, so the caller should not use it afterwards.
// Both the in-memory copy and the file are made before that, while the object still exists. The
// source path is relative to the output directory, the same form the build list uses.
void Content::addTemplate(const std::string& name, pf::Object* root) {
    const std::string file = "templates/" + name + ".json";
    auto t = std::make_shared<pf::Template>();
    t->objects = pf::serializeObjects({root});
    t->source = file;
    if (!pf::saveTemplate(*root, (out_ / file).string()))
        fail((out_ / file).string() + ": cannot be written");
    world_.discardStaging(root);
    catalogue(t, pf::Template::kKind, name, file);
}

// Like addTemplate, this discards the objects it was given once they are saved. A scene goes only
// into scenes_, not into the library, so it cannot be looked up as an asset.
void Content::addScene(const std::string& name, const std::vector<pf::Object*>& roots) {
    const std::string file = "scenes/" + name + ".json";
    if (!pf::saveScene(roots, (out_ / file).string(), name))
        fail((out_ / file).string() + ": cannot be written");
    for (pf::Object* r : roots) world_.discardStaging(r);
    scenes_.push_back({"scene", name, file});
}

// Reads the three lists as they stand, so it belongs after the last add; something added later
// would have a file but no entry. Entries keep the order in which they were added.
void Content::writeBuildList() {
    pf::Json doc;
    doc["format"] = "citygame-build";
    doc["version"] = 1;
    pf::Json scenes = pf::Json::array(), templates = pf::Json::array(), assets = pf::Json::array();
    for (const auto& s : scenes_) scenes.push_back({{"name", s.name}, {"file", s.file}});
    for (const auto& t : templates_) templates.push_back({{"name", t.name}, {"file", t.file}});
    for (const auto& a : assets_) assets.push_back({{"kind", a.kind}, {"name", a.name}, {"file", a.file}});
    doc["scenes"] = std::move(scenes);
    doc["templates"] = std::move(templates);
    doc["assets"] = std::move(assets);
    writeFile("buildlist.json", doc.dump(1) + "\n");
}

// Loads the output into a fresh World with its own asset library, so an asset that exists only in
// this generator's memory cannot hide a broken file. It does nothing after an earlier failure and
// needs writeBuildList to have run. The first problem found ends the check.
void Content::verify() {
    if (failed()) return;
    pf::World w;
    auto& sm = pf::SceneManager::install(w);
    if (auto err = sm.loadBuildList((out_ / "buildlist.json").string())) {
        fail(*err);
        return;
    }
    for (const auto& s : scenes_) {
        const std::string path = (out_ / s.file).string();
        pf::Json doc;
        if (auto err = pf::readJsonFile(path, doc)) {
            fail(*err);
            return;
        }
        std::vector<pf::Object*> staged;
        if (auto err = pf::loadSceneDocument(w, doc, path, sm.assets(), &staged, false)) {
            fail(*err);
            return;
        }
        // Each scene's objects are dropped before the next one loads, so scenes are checked one at
        // a time.
        for (pf::Object* r : staged) w.discardStaging(r);
    }
}

void Content::addSkin(const std::string& name, const pf::GuiSkin& skin) {
    const std::string file = "gui/" + name + ".guiskin.json";
    writeFile(file, skin.toJson().dump(1) + "\n");
    // The library gets its own copy, so changes the caller makes to skin afterwards do not reach
    // it.
    catalogue(std::make_shared<pf::GuiSkin>(skin), pf::GuiSkin::kKind, name, file);
}

// Creates a staging object that lasts until addTemplate or addScene discards it. The local values
// are set after parenting, so they are relative to the parent whatever setParent did to them. A
// null parent makes a root.
pf::Object* Content::object(const std::string& name, pf::Object* parent, pf::Vec3 position, pf::Vec3 euler,
                            pf::Vec3 scale) {
    pf::Object* o = world_.newStagingObject(name);
    if (parent) o->transform().setParent(&parent->transform(), false);
    o->transform().setLocalPosition(position);
    o->transform().setLocalRotation(pf::Quat::euler(euler));
    o->transform().setLocalScale(scale);
    return o;
}

void Content::visual(pf::Object* o, std::string_view mesh, std::string_view material) {
    add<pf::MeshFilter>(o)->setSharedMesh(asset<pf::Mesh>(mesh).ptr);
    add<pf::MeshRenderer>(o)->setSharedMaterial(asset<pf::Material>(material).ptr);
}

pf::Object* Content::shape(const std::string& name, pf::Object* parent, std::string_view mesh,
                           std::string_view material, pf::Vec3 position, pf::Vec3 scale, pf::Vec3 euler) {
    // The argument order differs: shape takes position, scale, euler, while object takes position,
    // euler, scale. All are Vec3, so a mix-up would compile and silently swap rotation and size.
    pf::Object* o = object(name, parent, position, euler, scale);
    visual(o, mesh, material);
    return o;
}

}  // namespace citygen
