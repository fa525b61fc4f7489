#pragma once
// Reading a call's JSON arguments, for the host's commands and the framework's facilities
// alike. A refused argument throws ArgsError; the command path turns it into the call's
// rejection with the one text form
//   "invalid args `{key}` for command `{command}`: {reason}"
// or, for a reason about the arguments as a whole, "invalid args for command `{command}`:
// {reason}". Any thread.

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qm {

struct Invocation;

// The rejection text of refused arguments; `key` empty: the arguments as a whole.
std::string args_error_text(std::string_view command, std::string_view key,
                            std::string_view reason);

class ArgsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decodes T from a JSON value. Supported: bool, std::string, std::int32_t, std::uint32_t,
// std::int64_t, std::uint64_t, double, std::vector<std::string> and nlohmann::json (any value).
// Integers must be JSON integers within T's range.
class Args {
public:
    explicit Args(const Invocation& call);
    // The arguments of `command`, or an object nested in them (errors still name `command`).
    Args(std::string command, const nlohmann::json& object);

    // The value under `key`. Missing: "command {command} missing required key {key}"; of
    // another JSON type: "invalid type: {the value}, expected {T}"; out of T's range: "invalid
    // value: ...".
    template <class T>
    T required(std::string_view key) const;
    // Missing or null is none; anything else as required().
    template <class T>
    std::optional<T> optional(std::string_view key) const;

    // For facilities that word their own reasons: the value when it is there and decodes, else
    // none; never throws.
    template <class T>
    std::optional<T> get(std::string_view key) const;
    // Present and not null.
    bool has(std::string_view key) const;
    // The object under `key`, or none when it is missing or not an object.
    std::optional<Args> object(std::string_view key) const;

    // Refuses the call: for the one argument `key`, or (empty key) for the arguments as a whole.
    [[noreturn]] void reject(std::string_view key, std::string_view reason) const;
    [[noreturn]] void reject(std::string_view reason) const { reject({}, reason); }

    const std::string& command() const { return command_; }

private:
    const nlohmann::json* find(std::string_view key) const;

    std::string command_;
    const nlohmann::json* object_;
};

}  // namespace qm
