#pragma once
// The "dialog" facility. Commands it does not implement are answered by the framework with a
// clear "not supported" rejection.

#include "framework/plugin.h"

namespace qm {

class DialogPlugin : public Plugin {
public:
    std::string_view name() const override { return "dialog"; }
};

}  // namespace qm
