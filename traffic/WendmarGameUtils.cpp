/*
 * Walks the object tree from a starting object, upwards or downwards, and hands back the first
 * object that passes one shared component test. The two entry points start with an empty handle,
 * which the walkers fill on a hit and also read as their stop signal, so an empty result means
 * nothing matched.
 */
#include "traffic/WendmarGameUtils.h"

#include "platform/anim/animator.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/renderer.h"
#include "platform/services/nav_mesh_agent.h"
#include "traffic/WendmarPiece.h"

namespace city {

bool WendmarGameUtils::Carries(const pf::Object& a_obj, WendmarItem a_item) {
    switch (a_item) {
        case WendmarItem::RIGIDBODY:
            return a_obj.getComponent<pf::Rigidbody>() != nullptr;
        case WendmarItem::RENDERER:
            return a_obj.getComponent<pf::Renderer>() != nullptr;
        case WendmarItem::COLLIDER:
            return a_obj.getComponent<pf::Collider>() != nullptr;
        case WendmarItem::NAV_MESH_AGENT:
            return a_obj.getComponent<pf::NavMeshAgent>() != nullptr;
        case WendmarItem::ANIMATOR:
            return a_obj.getComponent<pf::Animator>() != nullptr;
        case WendmarItem::WENDMAR_PIECE:
            return a_obj.getComponent<WendmarPiece>() != nullptr;
        case WendmarItem::WENDMAR_INTERSECTION:
            // By name: the intersection sits above the nodes and this search must not depend on it.
            return a_obj.getComponent("WendmarIntersection") != nullptr;
    }
    // Reached only by a value outside the enum, such as a cast 7, which therefore matches no
    // object.
    return false;
}

void WendmarGameUtils::FindParentItemRecursive(pf::Object* a_obj, WendmarItem a_item,
                                               pf::Ref<pf::Object>& a_found) {
    // A null start or a handle already filled by the caller skips the loop, leaving a_found as it
    // was.
    for (pf::Object* o = a_obj; o && !a_found;) {
        if (Carries(*o, a_item)) {
            a_found = o;
            return;
        }
        pf::Transform* parent = o->transform().parent();
        o = parent ? &parent->object() : nullptr;
    }
}

void WendmarGameUtils::FindItemRecursive(pf::Object* a_obj, WendmarItem a_item,
                                         pf::Ref<pf::Object>& a_found) {
    if (!a_obj || a_found) return;
    if (Carries(*a_obj, a_item)) {
        a_found = a_obj;
        return;
    }
    for (pf::Transform* child : a_obj->transform().children()) {
        FindItemRecursive(&child->object(), a_item, a_found);
        // Ends the walk over siblings once a subtree has matched. With children A and B, a match
        // in A's grandchild wins over B itself, though B is nearer.
        if (a_found) return;
    }
}

pf::Ref<pf::Object> WendmarGameUtils::FindParentItem(pf::Ref<pf::Object> a_obj, WendmarItem a_item) {
    pf::Ref<pf::Object> found;
    FindParentItemRecursive(a_obj.get(), a_item, found);
    return found;
}

pf::Ref<pf::Object> WendmarGameUtils::FindItem(pf::Ref<pf::Object> a_obj, WendmarItem a_item) {
    pf::Ref<pf::Object> found;
    // Refused before a_obj is tested, so even an object carrying an intersection itself gives an
    // empty result here.
    if (a_item == WendmarItem::WENDMAR_INTERSECTION) return found;
    FindItemRecursive(a_obj.get(), a_item, found);
    return found;
}

}  // namespace city
