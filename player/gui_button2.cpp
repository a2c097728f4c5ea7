/*
 * Turns touches into a held state and a press edge, plays the click and draws the button. The late
 * update lays the button out, scans the touches against the new rectangle and stores both flags.
 * The GUI pass then draws from that same rectangle and picks the tint from the held flag, so what
 * is seen and what can be touched stay together.
 */
#include "player/gui_button2.h"

#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/gui/gui.h"
#include "platform/render/render_system.h"
#include "platform/runtime/world.h"
#include "player/gui_layout.h"

namespace city {

void gui_button2::reflect(pf::TypeBuilder<gui_button2>& t) {
    t.PF_FIELD(proporce)
        .PF_FIELD(center)
        .PF_FIELD(Shadow)
        .PF_FIELD(shadow_button)
        .PF_FIELD(shadow_size)
        .PF_FIELD(font_size)
        .PF_FIELD(alpha)
        .PF_FIELD(font_position)
        .PF_FIELD(texture)
        .PF_FIELD(sound)
        .PF_FIELD(gui_style_text)
        .PF_FIELD(normalColor)
        .PF_FIELD(pressedColor)
        .PF_FIELD(text)
        .PF_FIELD(pressed)
        .PF_FIELD(down_pressed)
        .PF_FIELD(position)
        .PF_FIELD(size)
        .PF_FIELD(center_pos)
        .PF_FIELD(font_pos)
        .PF_FIELD(scale)
        .PF_FIELD(rect)
        .PF_FIELD(bonusDay)
        .PF_FIELD(inBonusMenu)
        .PF_OP(EnabledFalse);
}

void gui_button2::layout() {
    // On a 1920 by 1080 screen `scale` becomes 1000, so an x scale of 0.2 gives a width of 200 px
    // with `proporce` and 384 px without.
    layoutProportional(*this);
}

void gui_button2::lateUpdate() {
    // Cleared before the scan, so a lifted finger or a bonus button outside its day ends with both
    // flags false.
    pressed = false;
    down_pressed = false;
    layout();
    if (!inBonusMenu || bonusDay) {
        const float h = static_cast<float>(pf::Screen::height(world()));
        for (const pf::Touch& t : world().input().touches()) {
            // Touches count y from the bottom and the rectangle from the top: on a screen 1080 px
            // high, a touch at y 1000 lies 80 px down.
            if (!rect.contains({t.position.x, h - t.position.y})) continue;
            // The first touch found inside settles both flags. A second finger landing later in
            // the list gives no new press edge while the first one rests there.
            down_pressed = t.phase == pf::TouchPhase::Began;
            pressed = true;
            break;
        }
    }
    // A held finger keeps `pressed` but stops here, so the click sounds once per press.
    if (!down_pressed) return;
    if (auto* source = getComponent<pf::AudioSource>()) {
        source->play();
    } else if (sound) {
        if (auto* audio = pf::AudioSystem::of(world())) audio->playClipAtPoint(sound, transform().position());
    }
}

void gui_button2::onGUI() {
    pf::Gui& g = pf::Gui::of(*this);
    if (texture && shadow_button) {
        // The shadow goes first so that the picture covers it, and its opacity stays at 0.5
        // whatever `alpha` is.
        g.setColor({0, 0, 0, 0.5f});
        g.drawTexture({rect.x + shadow_size, rect.y + shadow_size, rect.width, rect.height}, texture.ptr);
    }
    pf::Color tint = pressed ? pressedColor : normalColor;
    tint.a = alpha;
    g.setColor(tint);
    if (texture) g.drawTexture(rect, texture.ptr);
    // The colour stays set for later drawing, so the press tint is removed before the caption.
    g.setColor(pf::Color::white());
    if (!gui_style_text) return;
    pf::GuiStyle& style = *gui_style_text;
    // The style is held by a shared pointer and other widgets may resize it, so the size is
    // written before each draw. With `scale` 1000 and `font_size` 2 it is 30 px.
    style.setFontSize(scale / 100.f * (font_size + 1));
    if (Shadow) {
        const float d = shadow_size * scale / 1000.f;
        g.setColor(pf::Color::black());
        g.label({rect.x + font_pos.x + d, rect.y + font_pos.y + d, rect.width, rect.height}, text, style);
        g.setColor(pf::Color::white());
    }
    g.label({rect.x + font_pos.x, rect.y + font_pos.y, rect.width, rect.height}, text, style);
}

void gui_button2::EnabledFalse() {
    // Cleared here so that a reader polling afterwards does not find a press left over from the
    // last scan.
    pressed = false;
    down_pressed = false;
    setEnabled(false);
}

}  // namespace city
