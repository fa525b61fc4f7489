/*
 * Every copy of a Responder shares one State. The exchange on done lets only the first resolve or
 * reject deliver, from any thread. When the last copy goes unsettled, State's destructor rejects
 * the call.
 */
#include "framework/invocation.h"

#include <atomic>

namespace qm {

struct Responder::State {
    std::string command;
    Deliver deliver;
    std::atomic<bool> done{false};

    void settle(bool ok, nlohmann::json payload) {
        if (done.exchange(true)) return;
        if (deliver) deliver(ok, std::move(payload));
    }
    ~State() {
        if (!done) settle(false, "Command " + command + " ended without an answer");
    }
};

Responder::Responder(std::string command, Deliver deliver) : state_(std::make_shared<State>()) {
    state_->command = std::move(command);
    state_->deliver = std::move(deliver);
}

void Responder::resolve(nlohmann::json value) const {
    if (state_) state_->settle(true, std::move(value));
}

void Responder::reject(std::string error) const {
    if (state_) state_->settle(false, std::move(error));
}

// A default-constructed responder has no state and counts as settled.
bool Responder::settled() const { return !state_ || state_->done; }

}  // namespace qm
