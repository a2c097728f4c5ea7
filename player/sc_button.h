// The older twin of Button: the same layout and touch scan, without caption or idle opacity setting (it
// is drawn at half opacity while not pressed). Every operation can be overridden by a subclass.
#pragma once

#include "platform/math/rect.h"
#include "platform/math/vector.h"
#include "platform/render/texture.h"
#include "platform/runtime/object.h"
#include "platform/scene/asset_library.h"

namespace city {

class sc_button : public pf::Component {
    PF_COMPONENT(sc_button)
  public:
    pf::AssetRef<pf::Texture2D> image;  // stretched over the button's rect
    bool pressed = false;               // a touch lies inside in this frame
    bool downPressed = false;           // that touch began in this frame
    pf::Vec2 pointPressed;              // pixels, touch coordinates (origin bottom-left) of the last press

    static void reflect(pf::TypeBuilder<sc_button>& t);

    void start() override {}
    void update() override;
    void onDisable() override;
    void onEnable() override;
    void awake() override;
    void onGUI() override;
    // The texture argument is not used; the rect follows the object as Button's does.
    virtual pf::Rect GetPixelInset(const pf::Texture2D* texture) const;
    virtual pf::Vec2 GetCenter() const;
    virtual pf::Vec2 GetSize(const pf::Texture2D* texture) const;
    virtual bool IsDownPressed() const { return downPressed; }
    virtual bool IsPressed() const { return pressed; }
    virtual pf::Vec2 GetPointPressed() const { return pointPressed; }
};

}  // namespace city
