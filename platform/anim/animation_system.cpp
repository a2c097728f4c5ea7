/*
 * Keeps two lists of enabled components, sorted by creation order, and steps animators first and
 * legacy players after them. Components enter through add and leave through remove. Entries hold
 * handles and not pointers, so a component that is going away resolves to null and is passed over.
 */
#include "platform/anim/animation_system.h"

#include <algorithm>

#include "platform/anim/animator.h"
#include "platform/anim/legacy_animation.h"
#include "platform/scene/asset_library.h"

namespace pf {

AnimationSystem& AnimationSystem::install(World& w) {
    if (auto* s = of(w)) return *s;
    return *w.addService(std::make_unique<AnimationSystem>());
}

// An order already in the list is left alone, so enabling twice cannot step a component twice a
// frame. Inserting 5 into 2, 4, 9 places it before 9.
void AnimationSystem::insert(std::vector<Entry>& list, uint64_t order, RawHandle h) {
    auto it = std::lower_bound(list.begin(), list.end(), order,
                               [](const Entry& e, uint64_t o) { return e.order < o; });
    if (it != list.end() && it->order == order) return;
    list.insert(it, Entry{order, h});
}

// Matches by order and not by handle, so it also works when the handle already reads null. An
// order that is not listed is ignored.
void AnimationSystem::erase(std::vector<Entry>& list, uint64_t order) {
    auto it = std::lower_bound(list.begin(), list.end(), order,
                               [](const Entry& e, uint64_t o) { return e.order < o; });
    if (it != list.end() && it->order == order) list.erase(it);
}

void AnimationSystem::add(Animator& a) {
    insert(animators_, a.order(), a.handle());
}

void AnimationSystem::remove(Animator& a) {
    erase(animators_, a.order());
}

void AnimationSystem::add(LegacyAnimation& a) {
    insert(legacy_, a.order(), a.handle());
}

void AnimationSystem::remove(LegacyAnimation& a) {
    erase(legacy_, a.order());
}

void AnimationSystem::animate(World&, float dt) {
    // The negated test also stops a NaN step, which a plain `dt <= 0` would let through.
    if (!(dt > 0)) return;
    // Neither kind calls game code while it advances, so the lists cannot change under the loops.
    for (const Entry& e : animators_)
        if (Component* c = resolveComponent(e.handle)) static_cast<Animator*>(c)->step(dt);
    // The cast holds because only the LegacyAnimation overload of add fills this list.
    for (const Entry& e : legacy_)
        if (Component* c = resolveComponent(e.handle)) static_cast<LegacyAnimation*>(c)->step(dt);
}

std::vector<Animator*> AnimationSystem::animators() const {
    std::vector<Animator*> out;
    for (const Entry& e : animators_)
        if (Component* c = resolveComponent(e.handle)) out.push_back(static_cast<Animator*>(c));
    return out;
}

void registerAnimation() {
    registerComponent<Animator>();
    registerComponent<LegacyAnimation>();
    AssetLibrary::registerLoader(AnimatorController::kKind,
                                 [](const std::string&, const std::string& file, std::string& error) {
                                     return std::shared_ptr<Asset>(loadAnimatorControllerFile(file, error));
                                 });
}

}  // namespace pf
