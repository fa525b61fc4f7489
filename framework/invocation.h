#pragma once
// One call from the web view: command name, JSON arguments, the calling window and the
// responder that settles the caller's promise. Settling is safe from any thread and happens
// exactly once; a responder dropped unsettled rejects the call.

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

namespace qm {

class Responder {
public:
    // `deliver` runs once with (ok, value-or-error-text); it must itself be thread-safe.
    using Deliver = std::function<void(bool ok, nlohmann::json payload)>;

    Responder() = default;
    Responder(std::string command, Deliver deliver);

    void resolve(nlohmann::json value = nullptr) const;
    void reject(std::string error) const;
    bool settled() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

struct Invocation {
    std::string command;
    nlohmann::json args = nlohmann::json::object();
    std::string window;     // label of the calling window
    bool is_local = false;  // the caller is the application's own content
    Responder responder;
};

}  // namespace qm
