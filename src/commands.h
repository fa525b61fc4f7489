#pragma once
// The host's own commands. Main thread.

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app.h"

namespace quenmar {

// Hands a call of one of the host's commands to its body; false when the name is not one of
// them (exact, case-sensitive match).
bool dispatch_command(qm::App& app, qm::Invocation& call);

// Reads a command's arguments by key; the first missing or mistyped one ends the call with
// "invalid args `{key}` for command `{command}`: {reason}".
class Args {
public:
    explicit Args(const qm::Invocation& call) : call_(call) {}

    template <class T>
    T required(const char* key) const;
    template <class T>
    std::optional<T> optional(const char* key) const;

    struct Error {
        std::string text;
    };

private:
    const qm::Invocation& call_;
};

// Names of all commands the dispatcher knows.
std::vector<std::string_view> command_names();

}  // namespace quenmar
