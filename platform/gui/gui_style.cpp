#include "platform/gui/gui_style.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/core/log.h"

namespace pf {

void GuiStyle::reflect(RecordBuilder<GuiStyle>& r) {
    r.field("name", &GuiStyle::name)
        .field("normal", &GuiStyle::normal)
        .field("active", &GuiStyle::active)
        .field("onNormal", &GuiStyle::onNormal)
        .field("onActive", &GuiStyle::onActive)
        .field("backgroundColor", &GuiStyle::backgroundColor)
        .field("padding", &GuiStyle::padding)
        .field("fontSize", &GuiStyle::fontSize)
        .field("alignment", &GuiStyle::alignment)
        .field("wordWrap", &GuiStyle::wordWrap)
        .field("clipping", &GuiStyle::clipping)
        .field("richText", &GuiStyle::richText)
        .field("fixedWidth", &GuiStyle::fixedWidth)
        .field("fixedHeight", &GuiStyle::fixedHeight)
        .field("contentOffset", &GuiStyle::contentOffset);
}

void GuiStyle::setFontSize(float px) {
    if (!std::isfinite(px) || px <= 0) {
        fontSize = 0;
        return;
    }
    fontSize = static_cast<int>(std::min(px, 1000.0f));
}

GuiSkin::GuiSkin() {
    setName("builtin");
    const Color panel{0.22f, 0.22f, 0.22f, 0.85f};
    const Color control{0.35f, 0.35f, 0.35f, 0.95f};
    const Color light = Color::white();
    auto text = [&](GuiStyle& s, Color c) {
        s.normal.textColor = c;
        s.active.textColor = c;
        s.onNormal.textColor = c;
        s.onActive.textColor = c;
    };
    for (GuiStyle* s : {&box, &button, &toggle, &label, &textField, &textArea, &window}) text(*s, light);
    box.backgroundColor = panel;
    box.alignment = TextAnchor::UpperCenter;
    box.padding = {4, 4, 4, 4};
    button.backgroundColor = control;
    button.alignment = TextAnchor::MiddleCenter;
    button.padding = {6, 6, 3, 3};
    toggle.backgroundColor = control;
    toggle.alignment = TextAnchor::MiddleLeft;
    toggle.padding = {6, 6, 3, 3};
    label.wordWrap = true;
    textField.backgroundColor = {0.1f, 0.1f, 0.1f, 0.9f};
    textField.padding = {3, 3, 3, 3};
    textField.clipping = TextClipping::Clip;
    textArea = textField;
    textArea.name = "textarea";
    textArea.wordWrap = true;
    window.backgroundColor = panel;
    window.alignment = TextAnchor::UpperCenter;
    window.padding = {8, 8, 20, 8};
    horizontalSlider.backgroundColor = {0.1f, 0.1f, 0.1f, 0.8f};
    horizontalSlider.fixedHeight = 12;
    horizontalSliderThumb.backgroundColor = control;
    horizontalSliderThumb.fixedWidth = 12;
    verticalSlider.backgroundColor = horizontalSlider.backgroundColor;
    verticalSlider.fixedWidth = 12;
    verticalSliderThumb.backgroundColor = control;
    verticalSliderThumb.fixedHeight = 12;
    horizontalScrollbar.backgroundColor = {0.1f, 0.1f, 0.1f, 0.6f};
    horizontalScrollbar.fixedHeight = 12;
    horizontalScrollbarThumb.backgroundColor = control;
    verticalScrollbar.backgroundColor = horizontalScrollbar.backgroundColor;
    verticalScrollbar.fixedWidth = 12;
    verticalScrollbarThumb.backgroundColor = control;
}

namespace {
bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}
}  // namespace

GuiStyle* GuiSkin::findStyle(std::string_view name) {
    GuiStyle* builtins[] = {&box,
                            &button,
                            &toggle,
                            &label,
                            &textField,
                            &textArea,
                            &window,
                            &horizontalSlider,
                            &horizontalSliderThumb,
                            &verticalSlider,
                            &verticalSliderThumb,
                            &horizontalScrollbar,
                            &horizontalScrollbarThumb,
                            &verticalScrollbar,
                            &verticalScrollbarThumb,
                            &scrollView};
    for (GuiStyle* s : builtins)
        if (equalsNoCase(s->name, name)) return s;
    for (GuiStyle& s : customStyles)
        if (equalsNoCase(s.name, name)) return &s;
    return nullptr;
}

GuiStyle& GuiSkin::style(std::string_view name) {
    if (GuiStyle* s = findStyle(name)) return *s;
    logOnce(LogLevel::Warning, "guistyle:" + std::string(name),
            "GUI skin '" + this->name() + "' has no style '" + std::string(name) + "'; using 'label'");
    return label;
}

std::shared_ptr<GuiSkin> GuiSkin::builtin() {
    static std::shared_ptr<GuiSkin> skin = std::make_shared<GuiSkin>();
    return skin;
}

void registerGuiStyleTypes() {
    registerEnum<TextAnchor>({{"upperLeft", TextAnchor::UpperLeft},
                              {"upperCenter", TextAnchor::UpperCenter},
                              {"upperRight", TextAnchor::UpperRight},
                              {"middleLeft", TextAnchor::MiddleLeft},
                              {"middleCenter", TextAnchor::MiddleCenter},
                              {"middleRight", TextAnchor::MiddleRight},
                              {"lowerLeft", TextAnchor::LowerLeft},
                              {"lowerCenter", TextAnchor::LowerCenter},
                              {"lowerRight", TextAnchor::LowerRight}});
    registerEnum<TextClipping>({{"overflow", TextClipping::Overflow}, {"clip", TextClipping::Clip}});
}

}  // namespace pf
