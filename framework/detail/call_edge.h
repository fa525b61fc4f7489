#pragma once
// The one edge between a command's handler and its caller: whatever the handler throws becomes
// the call's rejection with the exception's text ("Command NAME failed" for a throw that is no
// std::exception), so no handler needs a try/catch of its own. A fatal error (framework/panic.h)
// is not a rejection: it has been reported already and ends the process. GUI thread, as the
// command path is.

#include <functional>

#include "framework/invocation.h"

namespace qm::detail {

void reject_what_escapes(Invocation& call, const std::function<void()>& handler) noexcept;

}  // namespace qm::detail
