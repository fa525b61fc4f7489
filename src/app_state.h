#pragma once
// The host's managed state.

#include <memory>
#include <string>

#include "framework/app.h"
#include "framework/job_queue.h"
#include "framework/threads.h"
#include "platform/data_protection.h"
#include "src/commands/shared.h"

namespace quenmar {

// The do-not-disturb flag: off at every start, never saved.
struct AppState {
    qm::Poisonable<bool> dnd{false};
};

// The settings store's commands off the GUI thread (session.cpp). They run on one queue, one
// after another in the order they came: a logout sent after a login is not overtaken by it, and
// the token key is asked for by one caller at a time.
struct StoreWork {
    qm::JobQueue queue{std::string(kCommandsTarget)};
    // The stored token that this process could not open because the store of its key did not
    // answer. Only the queue's jobs touch it.
    std::string out_of_reach;
};

// The platform's protection of the session token, made on first use (it may talk to the
// Secret Service, which start-up should not wait for). Used from the store queue's jobs only
// (StoreWork), one caller at a time, so it takes no lock.
class TokenProtection {
public:
    qm::platform::DataProtection& get(qm::App& app) {
        if (!impl_) {
            auto dir = app.data_dir();
            impl_ = dir ? qm::platform::make_data_protection(*dir, app.context().identifier)
                        : without_data_folder();
        }
        return *impl_;
    }
    void set(std::unique_ptr<qm::platform::DataProtection> impl) { impl_ = std::move(impl); }

private:
    // With no data folder there is nowhere to keep a key: a key-file protection of a relative
    // folder, which refuses every use ("the token key folder "." is not an absolute path").
    static std::unique_ptr<qm::platform::DataProtection> without_data_folder() {
        return qm::platform::make_key_file_protection(".");
    }

    std::unique_ptr<qm::platform::DataProtection> impl_;
};

}  // namespace quenmar
