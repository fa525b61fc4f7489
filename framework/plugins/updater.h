#pragma once
// The "updater" facility. Commands it does not implement are answered by the framework with a
// clear "not supported" rejection.

#include "framework/plugin.h"

namespace qm {

class UpdaterPlugin : public Plugin {
public:
    std::string_view name() const override { return "updater"; }
};

}  // namespace qm
