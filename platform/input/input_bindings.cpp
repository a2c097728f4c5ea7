/*
 * Turns a JSON table of action names into key and mouse bindings, and lays a user's table over the
 * default one. Text goes through readTable, which checks the document and hands each action to
 * readAction; both report trouble by throwing BindingsError, which parse turns into an error
 * string, so a result holds either a whole table or a message. loadFile puts the disk access and
 * the size cap in front of parse. loadWithUserFile loads the defaults first, then the user file,
 * and merges them with overlay, which rebinds actions but adds none.
 */
#include "platform/input/input_bindings.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/base/json_read.h"
#include "platform/base/log.h"

namespace pf {
namespace {

// File order is the table's order, so a dump or a listing reads as the file does.
using json = nlohmann::ordered_json;

constexpr int kVersion = 1;

// The position is the stored button number, so "mouse right" is button 1. Reordering the names
// would change what bindingFromName stores.
constexpr std::array<std::string_view, 3> kMouseNames = {"mouse left", "mouse right", "mouse middle"};

// Not derived from std::exception, so parse needs its own handler for it.
struct BindingsError {
    std::string text;
};

std::string inQuotes(std::string_view s) {
    // Appended: g++ 12 at -O3 warns falsely (-Wrestrict) on "x" + std::string&&.
    return std::string("\"").append(s).append("\"");
}

// Stops at the first bad entry, so no half-read action gets out. An empty array passes and leaves
// the action unbound.
InputAction readAction(const std::string& name, const json& list) {
    const std::string at = "actions." + name;
    if (name.empty()) throw BindingsError{"actions: an action name must not be empty"};
    if (name.size() > InputBindings::kMaxNameLength)
        throw BindingsError{at + ": name longer than " + std::to_string(InputBindings::kMaxNameLength) +
                            " bytes"};
    if (!list.is_array()) throw BindingsError{at + ": expected an array of key or mouse button names"};
    if (list.size() > InputBindings::kMaxBindingsPerAction)
        throw BindingsError{at + ": more than " + std::to_string(InputBindings::kMaxBindingsPerAction) +
                            " bindings"};
    InputAction action{name, {}};
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string where = at + "[" + std::to_string(i) + "]";
        if (!list[i].is_string()) throw BindingsError{where + ": expected a key or mouse button name"};
        const std::string text = list[i].get<std::string>();
        // The match is exact, so "W" or "Left Shift" is unknown here.
        auto binding = bindingFromName(text);
        if (!binding) throw BindingsError{where + ": unknown key or mouse button " + inQuotes(text)};
        action.bindings.push_back(*binding);
    }
    return action;
}

// The checks run from cheap to detailed: size, JSON limits, syntax, top-level fields, then each
// action. The first failure ends the read.
std::vector<InputAction> readTable(std::string_view text) {
    if (text.size() > InputBindings::kMaxFileBytes)
        throw BindingsError{"larger than " + std::to_string(InputBindings::kMaxFileBytes) + " bytes"};
    json root;
    if (auto err = checkJsonLimits(text)) throw BindingsError{"invalid JSON: " + *err};
    try {
        root = json::parse(text);
    } catch (const std::exception& e) {
        // Drop the library's "[json.exception.parse_error.101] " tag; the rest names line and column.
        std::string what = e.what();
        // Adding 2 steps over the bracket and the space; a message without a tag is kept whole.
        if (auto close = what.find("] "); close != std::string::npos) what = what.substr(close + 2);
        throw BindingsError{"invalid JSON: " + what};
    }
    if (!root.is_object()) throw BindingsError{"expected a JSON object at the top level"};
    // A misspelt field such as "action" is reported here instead of being silently ignored.
    for (const auto& item : root.items())
        if (item.key() != "version" && item.key() != "actions" && item.key() != "comment")
            throw BindingsError{item.key() + ": unknown field"};
    if (root.contains("comment") && !root.at("comment").is_string())
        throw BindingsError{"comment: expected a string"};
    if (!root.contains("version")) throw BindingsError{"version: missing field"};
    const json& version = root.at("version");
    // A version written as 1.0 is a floating-point number to the parser and fails here, although
    // it equals 1.
    if (!version.is_number_integer()) throw BindingsError{"version: expected an integer"};
    if (version.get<long long>() != kVersion)
        throw BindingsError{"version: unsupported version " + version.dump() + " (expected 1)"};
    if (!root.contains("actions")) throw BindingsError{"actions: missing field"};
    const json& actions = root.at("actions");
    if (!actions.is_object()) throw BindingsError{"actions: expected an object of action name to bindings"};
    if (actions.size() > InputBindings::kMaxActions)
        throw BindingsError{"actions: more than " + std::to_string(InputBindings::kMaxActions) + " actions"};
    std::vector<InputAction> out;
    for (const auto& item : actions.items()) out.push_back(readAction(item.key(), item.value()));
    return out;
}

}  // namespace

// Keys are tried before mouse buttons, and exactly one of the two members is set in the binding
// returned.
std::optional<InputBinding> bindingFromName(std::string_view name) {
    if (auto key = keyFromName(name)) return InputBinding{key, std::nullopt};
    for (std::size_t i = 0; i < kMouseNames.size(); ++i)
        if (kMouseNames[i] == name) return InputBinding{std::nullopt, static_cast<int>(i)};
    return std::nullopt;
}

// The key wins if both members are set. A binding with neither, or with a button outside 0 to 2,
// gives "?".
std::string bindingName(const InputBinding& binding) {
    if (binding.key) return std::string(keyName(*binding.key));
    if (binding.mouseButton && *binding.mouseButton >= 0 &&
        *binding.mouseButton < static_cast<int>(kMouseNames.size()))
        return std::string(kMouseNames[static_cast<std::size_t>(*binding.mouseButton)]);
    return "?";
}

InputBindingsResult InputBindings::parse(std::string_view text, std::string_view source) {
    InputBindingsResult result;
    const std::string prefix = source.empty() ? std::string() : std::string(source) + ": ";
    try {
        InputBindings table;
        // readTable throws before the assignment completes, so a failed read leaves
        // result.bindings empty and ok() false.
        table.actions_ = readTable(text);
        result.bindings = std::move(table);
    } catch (const BindingsError& e) {
        result.error = prefix + e.text;
    } catch (const std::exception& e) {
        // The JSON library's own errors; the reader checks types first, so this is a last net.
        result.error = prefix + e.what();
    }
    return result;
}

InputBindingsResult InputBindings::loadFile(const std::string& path) {
    // With an error code the size query does not throw. If it fails, as for a missing file, the
    // open and the bounded read below decide the outcome.
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > kMaxFileBytes) {
        InputBindingsResult result;
        result.error = path + ": larger than " + std::to_string(kMaxFileBytes) + " bytes";
        return result;
    }
    // Opened just to test access, which gives a plain message with the path; the text itself is
    // read by readTextFile.
    std::ifstream probe(path, std::ios::binary);
    if (!probe) {
        InputBindingsResult result;
        result.error = path + ": cannot open file";
        return result;
    }
    // Bounded: a device or an endless stream stops at the cap.
    std::string text;
    if (auto err = readTextFile(path, text, kMaxFileBytes)) {
        InputBindingsResult result;
        result.error = *err;
        return result;
    }
    return parse(text, path);
}

InputBindings InputBindings::loadWithUserFile(const std::string& defaultsPath, const std::string& userPath) {
    InputBindingsResult defaults = loadFile(defaultsPath);
    if (!defaults.ok()) {
        logError("Input bindings: " + defaults.error + "; only the touch controls work");
        return {};
    }
    InputBindings table = std::move(*defaults.bindings);
    std::error_code ec;
    // An empty path means no user file. An existence check that fails counts as absent too, since
    // exists then returns false.
    if (userPath.empty() || !std::filesystem::exists(userPath, ec)) return table;
    InputBindingsResult user = loadFile(userPath);
    // One variable covers both failures: the file did not load, or it loaded but overlay refused
    // it.
    std::optional<std::string> error = user.ok() ? table.overlay(*user.bindings) : user.error;
    // The message from overlay holds no file name, while parse has already put the path into its
    // own.
    if (error && user.ok()) *error = userPath + ": " + *error;
    if (error) logWarning("Input bindings: " + *error + "; using the default bindings");
    return table;
}

// Two passes: every name is checked before the first list is replaced, so an unknown name at the
// end cannot leave the table half changed.
std::optional<std::string> InputBindings::overlay(const InputBindings& user) {
    for (const InputAction& a : user.actions_)
        if (!find(a.name))
            return "actions." + a.name + ": unknown action " + inQuotes(a.name) +
                   " (the default file has no such action)";
    // The whole list is replaced, not extended: defaults of "space" and "up" with a user list of
    // "w" leave "w" alone. An empty user list unbinds the action, and actions the user does not
    // name keep their defaults.
    for (const InputAction& a : user.actions_)
        for (InputAction& mine : actions_)
            if (mine.name == a.name) mine.bindings = a.bindings;
    return std::nullopt;
}

// The pointer leads into actions_, so it must not be kept once the table is destroyed or assigned
// to. Returns null for an unknown name.
const InputAction* InputBindings::find(std::string_view name) const {
    for (const InputAction& a : actions_)
        if (a.name == name) return &a;
    return nullptr;
}

}  // namespace pf
