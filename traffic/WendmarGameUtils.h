// Searches up and down the scene hierarchy for the first object carrying a component of a kind.
#pragma once

#include "platform/runtime/object.h"

namespace city {

enum class WendmarItem {
    RIGIDBODY = 0,
    RENDERER = 1,
    COLLIDER = 2,
    NAV_MESH_AGENT = 3,
    ANIMATOR = 4,
    WENDMAR_PIECE = 5,
    WENDMAR_INTERSECTION = 6
};

class WendmarGameUtils {
  public:
    // a_obj itself, then its ancestors up to the root; every kind.
    static pf::Ref<pf::Object> FindParentItem(pf::Ref<pf::Object> a_obj, WendmarItem a_item);
    // a_obj itself, then its descendants depth-first in child order; kinds up to WENDMAR_PIECE.
    static pf::Ref<pf::Object> FindItem(pf::Ref<pf::Object> a_obj, WendmarItem a_item);

    static void FindParentItemRecursive(pf::Object* a_obj, WendmarItem a_item, pf::Ref<pf::Object>& a_found);
    static void FindItemRecursive(pf::Object* a_obj, WendmarItem a_item, pf::Ref<pf::Object>& a_found);
    static bool Carries(const pf::Object& a_obj, WendmarItem a_item);
};

}  // namespace city
