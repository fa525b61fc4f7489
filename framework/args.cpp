/*
 * Decodes command arguments from a JSON object into typed values and builds the rejection text
 * when they do not fit. Each decode specialisation returns the value or a Mismatch naming the
 * offending value and the expected type. required turns a Mismatch or a missing key into a thrown
 * ArgsError. optional does the same only for keys that are present and not null, and get turns
 * both into an empty result.
 */
#include "framework/args.h"

#include <cstdint>
#include <expected>
#include <limits>
#include <vector>

#include "framework/invocation.h"

namespace qm {
namespace {

using nlohmann::json;

// How a JSON value is named in a type error.
std::string describe(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean:
            return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
        case json::value_t::number_float: return "floating point `" + v.dump() + "`";
        // dump quotes and escapes the text, so the message reads: string "abc".
        case json::value_t::string: return "string " + v.dump();
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        default: return "value";
    }
}

// A value that does not decode: the offending value (an element, for a sequence), what was
// expected, and whether its type was right but its value not.
struct Mismatch {
    // Points into the JSON being decoded, so reason() must run while that value lives, as required
    // does at once.
    const json* value;
    const char* expected;
    bool out_of_range = false;

    std::string reason() const {
        return std::string(out_of_range ? "invalid value: " : "invalid type: ") + describe(*value) +
               ", expected " + expected;
    }
};

template <class T>
std::expected<T, Mismatch> decode(const json& v);

template <>
std::expected<bool, Mismatch> decode<bool>(const json& v) {
    if (!v.is_boolean()) return std::unexpected(Mismatch{&v, "a boolean"});
    return v.get<bool>();
}

template <>
std::expected<std::string, Mismatch> decode<std::string>(const json& v) {
    if (!v.is_string()) return std::unexpected(Mismatch{&v, "a string"});
    return v.get<std::string>();
}

template <>
std::expected<double, Mismatch> decode<double>(const json& v) {
    // Any JSON number, integer or float, is accepted.
    if (!v.is_number()) return std::unexpected(Mismatch{&v, "f64"});
    return v.get<double>();
}

template <>
std::expected<json, Mismatch> decode<json>(const json& v) {
    return v;
}

template <class Int>
std::expected<Int, Mismatch> decode_integer(const json& v, const char* name) {
    // Floats are refused even when whole: 3.0 is an invalid type for i32.
    if (!v.is_number_integer()) return std::unexpected(Mismatch{&v, name});
    using limits = std::numeric_limits<Int>;
    bool fits = false;
    // The JSON library stores non-negative literals as unsigned and negative ones as signed. Each
    // case is compared in 64-bit arithmetic, so nothing wraps: 4294967296 has the right type for
    // u32 but reports an invalid value.
    if (v.is_number_unsigned()) {
        fits = v.get<std::uint64_t>() <= static_cast<std::uint64_t>(limits::max());
    } else {
        const std::int64_t n = v.get<std::int64_t>();
        // A negative value fits only a signed target: -1 for u32 gives "invalid value: integer
        // `-1`, expected u32".
        fits = n < 0 ? limits::is_signed && n >= static_cast<std::int64_t>(limits::min())
                     : static_cast<std::uint64_t>(n) <= static_cast<std::uint64_t>(limits::max());
    }
    if (!fits) return std::unexpected(Mismatch{&v, name, true});
    return v.is_number_unsigned() ? static_cast<Int>(v.get<std::uint64_t>())
                                  : static_cast<Int>(v.get<std::int64_t>());
}

template <>
std::expected<std::int32_t, Mismatch> decode<std::int32_t>(const json& v) {
    return decode_integer<std::int32_t>(v, "i32");
}
template <>
std::expected<std::uint32_t, Mismatch> decode<std::uint32_t>(const json& v) {
    return decode_integer<std::uint32_t>(v, "u32");
}
template <>
std::expected<std::int64_t, Mismatch> decode<std::int64_t>(const json& v) {
    return decode_integer<std::int64_t>(v, "i64");
}
template <>
std::expected<std::uint64_t, Mismatch> decode<std::uint64_t>(const json& v) {
    return decode_integer<std::uint64_t>(v, "u64");
}

template <>
std::expected<std::vector<std::string>, Mismatch> decode<std::vector<std::string>>(const json& v) {
    // A non-array is a type error on the whole value; a bad element reports that element, e.g.
    // ["a", 1] gives "invalid type: integer `1`, expected a string".
    if (!v.is_array()) return std::unexpected(Mismatch{&v, "a sequence"});
    std::vector<std::string> out;
    for (const auto& item : v) {
        auto text = decode<std::string>(item);
        if (!text) return std::unexpected(text.error());
        out.push_back(std::move(*text));
    }
    return out;
}

// Args points here when its JSON is not an object, so lookups simply find nothing.
const json& empty_object() {
    static const json object = json::object();
    return object;
}

}  // namespace

std::string args_error_text(std::string_view command, std::string_view key,
                            std::string_view reason) {
    // Key "path", command "plugin:fs|read" and reason R give: invalid args `path` for command
    // `plugin:fs|read`: R. An empty key drops the key part.
    std::string text = "invalid args ";
    if (!key.empty()) text.append("`").append(key).append("` ");
    text.append("for command `").append(command).append("`: ").append(reason);
    return text;
}

Args::Args(const Invocation& call) : Args(call.command, call.args) {}

Args::Args(std::string command, const nlohmann::json& object)
    : command_(std::move(command)), object_(object.is_object() ? &object : &empty_object()) {}

const nlohmann::json* Args::find(std::string_view key) const {
    auto it = object_->find(key);
    return it == object_->end() ? nullptr : &*it;
}

bool Args::has(std::string_view key) const {
    const json* v = find(key);
    // A key set to null counts as absent here, and so also for optional.
    return v && !v->is_null();
}

std::optional<Args> Args::object(std::string_view key) const {
    const json* v = find(key);
    if (!v || !v->is_object()) return std::nullopt;
    // A present key that is not an object gives none, as a missing key does; the nested Args keeps
    // the same command for its errors.
    return Args(command_, *v);
}

void Args::reject(std::string_view key, std::string_view reason) const {
    throw ArgsError(args_error_text(command_, key, reason));
}

template <class T>
T Args::required(std::string_view key) const {
    const json* v = find(key);
    // reject throws, so the dereference below runs only for a key that was found.
    if (!v) reject(key, "command " + command_ + " missing required key " + std::string(key));
    auto value = decode<T>(*v);
    if (!value) reject(key, value.error().reason());
    return std::move(*value);
}

template <class T>
std::optional<T> Args::optional(std::string_view key) const {
    if (!has(key)) return std::nullopt;
    // A present value of the wrong type still throws here, unlike in get.
    return required<T>(key);
}

template <class T>
std::optional<T> Args::get(std::string_view key) const {
    const json* v = find(key);
    // A missing key and a value of the wrong type both give none; nothing is thrown.
    if (!v) return std::nullopt;
    auto value = decode<T>(*v);
    if (!value) return std::nullopt;
    return std::move(*value);
}

// The member templates are instantiated here for each listed type; calls with other types from
// other files find no definition to link.
#define QM_ARGS_DECODE(T)                                                \
    template T Args::required<T>(std::string_view) const;                \
    template std::optional<T> Args::optional<T>(std::string_view) const; \
    template std::optional<T> Args::get<T>(std::string_view) const;

QM_ARGS_DECODE(bool)
QM_ARGS_DECODE(std::string)
QM_ARGS_DECODE(std::int32_t)
QM_ARGS_DECODE(std::uint32_t)
QM_ARGS_DECODE(std::int64_t)
QM_ARGS_DECODE(std::uint64_t)
QM_ARGS_DECODE(double)
QM_ARGS_DECODE(std::vector<std::string>)
QM_ARGS_DECODE(nlohmann::json)

#undef QM_ARGS_DECODE

}  // namespace qm
