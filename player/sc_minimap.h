// The minimap: the hub forwards icon requests to it. Its drawing and icons come with the HUD.
#pragma once

#include "platform/runtime/object.h"

namespace city {

class sc_minimap : public pf::Component {
    PF_COMPONENT(sc_minimap)
  public:
    static void reflect(pf::TypeBuilder<sc_minimap>& t) {}

    virtual void CreateMinimapObject(int icon, pf::Object* obj, pf::Vec3 position) {}
    virtual void DeleteMinimapObject(pf::Object* obj, pf::Object* icon) {}
    virtual void DeleteAllMinimapObject() {}
};

}  // namespace city
