// Text records: the texts of one language, a menu screen's captions and images, one help line.
// Holders index arrays of them by the language number (0 Russian, 1 English).
#pragma once

#include <string>
#include <vector>

#include "platform/gui/gui_style.h"
#include "platform/render/texture.h"

namespace city {

struct ClassLanguage {
    PF_RECORD(ClassLanguage)
    std::vector<std::string> language;  // by text number

    static void reflect(pf::RecordBuilder<ClassLanguage>& r) { r.PF_FIELD(language); }
};

struct ClassMenuLanguage {
    PF_RECORD(ClassMenuLanguage)
    std::vector<pf::AssetRef<pf::Texture2D>> image;
    std::vector<std::string> language;

    static void reflect(pf::RecordBuilder<ClassMenuLanguage>& r) { r.PF_FIELD(image).PF_FIELD(language); }
};

struct ClassHelp {
    PF_RECORD(ClassHelp)
    std::string text;
    pf::GuiStyle gstyle;

    static void reflect(pf::RecordBuilder<ClassHelp>& r) { r.PF_FIELD(text).PF_FIELD(gstyle); }
};

}  // namespace city
