#include "framework/detail/call_edge.h"

#include <exception>

#include "framework/panic.h"

namespace qm::detail {

void reject_what_escapes(Invocation& call, const std::function<void()>& handler) noexcept {
    try {
        handler();
    } catch (const PanicUnwind&) {
        // Already reported: a fatal error of the main thread ends the process (exit code 101
        // through the terminate handler).
        std::terminate();
    } catch (const std::exception& e) {
        call.responder.reject(e.what());
    } catch (...) {
        call.responder.reject("Command " + call.command + " failed");
    }
}

}  // namespace qm::detail
