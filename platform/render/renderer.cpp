/*
 * Keeps a renderer's material slots and supplies the draw helpers its subclasses share. The shared
 * getters and setters touch materials_ directly, while material() and materials() go through
 * instanceOf(), which swaps a slot's asset for a private copy and remembers it in instances_.
 * Drawing reads slots through slotOr(), so a copy made earlier is what gets drawn, and an empty
 * slot falls back to a cached default material.
 */
#include "platform/render/renderer.h"

#include <map>

#include "platform/render/render_system.h"
#include "platform/runtime/world.h"

namespace pf {

Mat4 localToWorldMatrix(const Transform& t) {
    return t.localToWorldMatrix();
}

// An override that does not call this version leaves the renderer unregistered.
void Renderer::awake() {
    RenderSystem::install(world()).addRenderer(*this);
}

std::shared_ptr<Material> Renderer::sharedMaterial() const {
    return materials_.empty() ? nullptr : materials_[0].ptr;
}

void Renderer::setSharedMaterial(std::shared_ptr<Material> m) {
    if (materials_.empty()) materials_.resize(1);
    materials_[0].ptr = std::move(m);
}

std::vector<std::shared_ptr<Material>> Renderer::sharedMaterials() const {
    std::vector<std::shared_ptr<Material>> out;
    out.reserve(materials_.size());
    for (auto& m : materials_) out.push_back(m.ptr);
    return out;
}

void Renderer::setSharedMaterials(std::vector<std::shared_ptr<Material>> list) {
    materials_.clear();
    for (auto& m : list) materials_.push_back(AssetRef<Material>{std::move(m)});
}

// The slot must exist; both callers check. Comparing against instances_ rather than keeping a flag
// makes a newly set material get copied again. In materials(), one asset held by two slots yields
// two separate copies.
std::shared_ptr<Material> Renderer::instanceOf(size_t slot) {
    std::shared_ptr<Material>& current = materials_[slot].ptr;
    if (!current) return nullptr;
    if (instances_.size() <= slot) instances_.resize(slot + 1);
    if (instances_[slot] != current) {
        auto copy = current->copy();
        copy->setName(current->name() + " (Instance)");
        // current refers into materials_, so this assignment replaces the slot itself.
        current = copy;
        instances_[slot] = std::move(copy);
    }
    return current;
}

std::shared_ptr<Material> Renderer::material() {
    return materials_.empty() ? nullptr : instanceOf(0);
}

std::vector<std::shared_ptr<Material>> Renderer::materials() {
    std::vector<std::shared_ptr<Material>> out;
    out.reserve(materials_.size());
    for (size_t i = 0; i < materials_.size(); ++i) out.push_back(instanceOf(i));
    return out;
}

std::shared_ptr<const Material> Renderer::slotOr(size_t i,
                                                 const std::shared_ptr<const Material>& fallback) const {
    if (i < materials_.size() && materials_[i].ptr) return materials_[i].ptr;
    return fallback;
}

void Renderer::appendWorldGeometry(RenderSystem& system, DrawKind kind, const char* shaderName,
                                   std::vector<Vec3> vertices, std::vector<Color> colors,
                                   std::vector<Vec2> uv, std::vector<uint32_t> triangles,
                                   std::vector<DrawCommand>& out) const {
    auto mesh = system.scratchMesh();
    mesh->setVertices(std::move(vertices));
    mesh->setColors(std::move(colors));
    mesh->setUV(std::move(uv));
    mesh->setTriangles(std::move(triangles));
    // The command's localToWorld keeps its default because the vertices are already in world
    // space.
    DrawCommand cmd;
    cmd.kind = kind;
    cmd.renderer = this;
    cmd.mesh = std::move(mesh);
    cmd.material = slotOr(0, defaultMaterial(shaderName));
    out.push_back(std::move(cmd));
}

std::shared_ptr<const Material> defaultMaterial(const char* shaderName) {
    // std::less<> lets find() compare the C string directly, without building a std::string per
    // lookup.
    static std::map<std::string, std::shared_ptr<const Material>, std::less<>> defaults;
    auto it = defaults.find(shaderName);
    if (it != defaults.end()) return it->second;
    auto m = std::make_shared<Material>(shaderName);
    m->setName(std::string("Default ") + shaderName);
    return defaults.emplace(shaderName, std::move(m)).first->second;
}

}  // namespace pf
