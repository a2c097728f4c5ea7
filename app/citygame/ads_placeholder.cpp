/*
 * During a GUI pass this asks the world's ads service whether an ad is up and, if so, paints one
 * labelled box over the whole screen; otherwise it draws nothing.
 */
#include "app/citygame/ads_placeholder.h"

#include <cstdio>

#include "platform/gui/gui.h"
#include "platform/render/render_system.h"
#include "platform/services/ads_service.h"

namespace citygame {

void AdsPlaceholder::onGUI() {
    pf::AdsService* ads = pf::AdsService::of(world());
    if (!ads || !ads->isShowing()) return;
    pf::Gui& gui = pf::Gui::of(*this);
    gui.setDepth(-1000);  // over everything else of the pass
    const float w = static_cast<float>(pf::Screen::width(world()));
    const float h = static_cast<float>(pf::Screen::height(world()));
    char text[128];
    // The cast drops the fraction, so a progress of 0.999 reads 99%.
    std::snprintf(text, sizeof text, "Advertisement (%s) %d%%", ads->showingPlacement().c_str(),
                  static_cast<int>(ads->showingProgress() * 100));
    gui.box({0, 0, w, h}, text);
}

}  // namespace citygame
