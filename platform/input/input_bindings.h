// The table of bound actions: each action name lists the keys and mouse buttons that hold it. The table
// is data (format: docs/input-bindings.md): the shipped defaults, over which an optional user file may
// rebind actions. An Input given a table reports each action as held while any of its bindings is held.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/key.h"

namespace pf {

struct InputBinding {
    std::optional<Key> key;          // set for a key binding
    std::optional<int> mouseButton;  // set for a mouse binding: 0 left, 1 right, 2 middle
};

// "w", "left shift", ... (keyName) or "mouse left", "mouse right", "mouse middle".
std::optional<InputBinding> bindingFromName(std::string_view name);
std::string bindingName(const InputBinding& binding);

struct InputAction {
    std::string name;
    std::vector<InputBinding> bindings;  // empty: the action is unbound and never held
};

struct InputBindingsResult;

class InputBindings {
  public:
    static constexpr std::size_t kMaxFileBytes = 64 * 1024;
    static constexpr std::size_t kMaxActions = 64;
    static constexpr std::size_t kMaxBindingsPerAction = 8;
    static constexpr std::size_t kMaxNameLength = 64;  // bytes of an action name

    // Errors name the source (when given), the field and the value:
    // "bindings.json: actions.run[1]: unknown key or mouse button \"shfit\"".
    static InputBindingsResult parse(std::string_view text, std::string_view source = {});
    static InputBindingsResult loadFile(const std::string& path);

    // The shipped table with the user's file over it. A missing user file is no error; a bad one, or
    // one that names an action the defaults do not have, logs one warning line and the defaults stay.
    // A missing or bad defaults file logs an error and gives an empty table (touch controls only).
    static InputBindings loadWithUserFile(const std::string& defaultsPath, const std::string& userPath);

    // Actions of `user` replace the same-named ones here. Returns an error naming the first action
    // that this table does not have; nothing is changed then.
    std::optional<std::string> overlay(const InputBindings& user);

    const std::vector<InputAction>& actions() const { return actions_; }
    const InputAction* find(std::string_view name) const;
    bool empty() const { return actions_.empty(); }

  private:
    std::vector<InputAction> actions_;  // in file order
};

struct InputBindingsResult {
    std::optional<InputBindings> bindings;
    std::string error;  // empty on success
    bool ok() const { return bindings.has_value(); }
};

}  // namespace pf
