#include "player/gui_button2.h"

#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/gui/gui.h"
#include "platform/render/render_system.h"
#include "platform/runtime/world.h"
#include "player/gui_layout.h"

namespace city {

void gui_button2::reflect(pf::TypeBuilder<gui_button2>& t) {
    t.field("proporce", &gui_button2::proporce)
        .field("center", &gui_button2::center)
        .field("Shadow", &gui_button2::Shadow)
        .field("shadow_button", &gui_button2::shadow_button)
        .field("shadow_size", &gui_button2::shadow_size)
        .field("font_size", &gui_button2::font_size)
        .field("alpha", &gui_button2::alpha)
        .field("font_position", &gui_button2::font_position)
        .field("texture", &gui_button2::texture)
        .field("sound", &gui_button2::sound)
        .field("gui_style_text", &gui_button2::gui_style_text)
        .field("normalColor", &gui_button2::normalColor)
        .field("pressedColor", &gui_button2::pressedColor)
        .field("text", &gui_button2::text)
        .field("pressed", &gui_button2::pressed)
        .field("down_pressed", &gui_button2::down_pressed)
        .field("position", &gui_button2::position)
        .field("size", &gui_button2::size)
        .field("center_pos", &gui_button2::center_pos)
        .field("font_pos", &gui_button2::font_pos)
        .field("scale", &gui_button2::scale)
        .field("rect", &gui_button2::rect)
        .field("bonusDay", &gui_button2::bonusDay)
        .field("inBonusMenu", &gui_button2::inBonusMenu)
        .op("EnabledFalse", &gui_button2::EnabledFalse);
}

void gui_button2::layout() {
    layoutProportional(*this);
}

void gui_button2::lateUpdate() {
    pressed = false;
    down_pressed = false;
    layout();
    if (!inBonusMenu || bonusDay) {
        const float h = static_cast<float>(pf::Screen::height(world()));
        for (const pf::Touch& t : world().input().touches()) {
            if (!rect.contains({t.position.x, h - t.position.y})) continue;
            down_pressed = t.phase == pf::TouchPhase::Began;
            pressed = true;
            break;
        }
    }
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
        g.setColor({0, 0, 0, 0.5f});
        g.drawTexture({rect.x + shadow_size, rect.y + shadow_size, rect.width, rect.height}, texture.ptr);
    }
    pf::Color tint = pressed ? pressedColor : normalColor;
    tint.a = alpha;
    g.setColor(tint);
    if (texture) g.drawTexture(rect, texture.ptr);
    g.setColor(pf::Color::white());
    if (!gui_style_text) return;
    pf::GuiStyle& style = *gui_style_text;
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
    pressed = false;
    down_pressed = false;
    setEnabled(false);
}

}  // namespace city
