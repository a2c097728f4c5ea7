// The one way data files become JSON: a byte-size cap, a nesting-depth cap and no exceptions. Every JSON the
// game reads (scenes, templates, build lists, input scripts, animator controllers, skins, settings text, web
// answers) goes through here, so a hostile file is refused with one line instead of exhausting the stack or
// memory.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace pf {

struct JsonLimits {
    size_t maxBytes = size_t{64} << 20;  // bytes of text
    int maxDepth = 128;                  // arrays and objects inside each other
};

// Parses `text` into `out`. On failure `out` is null and the result says why (with line and column for a
// syntax error), without a file name.
std::optional<std::string> parseJsonText(std::string_view text, nlohmann::json& out,
                                         const JsonLimits& limits = {});

// The size and depth checks alone, for readers that parse into another JSON type (file-ordered objects);
// such a reader must still catch every nlohmann::json::exception.
std::optional<std::string> checkJsonLimits(std::string_view text, const JsonLimits& limits = {});

// Reads a whole file of at most `maxBytes`; devices and endless streams stop at the cap. The error names
// the path.
std::optional<std::string> readTextFile(const std::string& path, std::string& out,
                                        size_t maxBytes = JsonLimits{}.maxBytes);

// readTextFile then parseJsonText; the error names the path.
std::optional<std::string> readJsonText(const std::string& path, nlohmann::json& out,
                                        const JsonLimits& limits = {});

// A value for an error line: at most `maxChars` characters (then "..."), control characters escaped, so a
// hostile value gives one short line.
std::string shortForLine(std::string_view value, size_t maxChars = 80);

}  // namespace pf
