// A picture placed on the screen by its object: the x, y of the object's local position are a viewport
// point (0..1 from the bottom-left corner), `pixelInset` a rect in pixels relative to that point (y up)
// and `color` a tint whose alpha is the picture's opacity. Pictures draw in the GUI pass behind every
// immediate-mode widget and the retained UI; among themselves, later in frame order draws on top.
#pragma once

#include "platform/math/color.h"
#include "platform/math/rect.h"
#include "platform/render/texture.h"
#include "platform/runtime/object.h"
#include "platform/scene/asset_library.h"

namespace pf {

class ScreenPicture : public Component {
    PF_COMPONENT(ScreenPicture)
  public:
    // Widgets draw at depths far below this, so pictures sort behind them.
    static constexpr int kDepth = 1'000'000;

    AssetRef<Texture2D> texture;   // none: nothing is drawn
    Rect pixelInset;               // pixels from the viewport point, y up
    Color color = Color::white();  // tint; alpha is the opacity 0..1

    static void reflect(TypeBuilder<ScreenPicture>& t);

    void onGUI() override;

    // The viewport point (local position x, y).
    Vec2 viewportPosition() const;
    void setViewportPosition(Vec2 p);
    // Where the picture lies on a w x h screen in GUI pixels (origin top-left, y down).
    Rect screenRect(int width, int height) const;
};

}  // namespace pf
