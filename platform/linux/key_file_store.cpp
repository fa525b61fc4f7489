// The token key in a private file (mode 0600) of its own, ".token-key" inside a folder that must
// be an absolute path: the key's 32 bytes and nothing else.

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/fd.h"
#include "base/files.h"
#include "platform/data_protection.h"

namespace qm::platform {
namespace {

constexpr const char* kKeyFile = ".token-key";
using State = KeyStore::State;

class KeyFileStore : public KeyStore {
public:
    explicit KeyFileStore(std::filesystem::path dir) : dir_(std::move(dir)) {}

    Lookup lookup() override {
        if (auto usable = check_dir(); !usable)
            return {State::Unreachable, {}, usable.error().message};
        const auto path = dir_ / kKeyFile;
        const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd.valid()) {
            if (errno == ENOENT) return {};
            return {State::Unreachable,
                    {},
                    "cannot read " + path.string() + ": " + os_error_text(errno)};
        }
        // One byte more than a key tells a long file from a whole one; a read error leaves it
        // short.
        TokenKey key(crypto_secretbox_KEYBYTES + 1);
        const ssize_t got = read_up_to(fd.get(), key.data(), key.size());
        if (got != static_cast<ssize_t>(crypto_secretbox_KEYBYTES))
            return {State::Damaged, {}, "the key file " + path.string() + " is damaged"};
        key.resize(crypto_secretbox_KEYBYTES);
        return {State::Found, std::move(key), {}};
    }

    Status store(const TokenKey& key) override {
        if (auto usable = check_dir(); !usable) return usable;
        const auto path = dir_ / kKeyFile;
        // A file that is there is damaged; it goes first, so the new one is made with mode 0600
        // whatever the old one had. Leftovers of an interrupted write hold a key: they go too.
        std::error_code ec;
        std::filesystem::remove(path, ec);
        remove_stale_temporaries(path);
        return write_file_atomically(
            path, std::string_view(reinterpret_cast<const char*>(key.data()), key.size()),
            kPrivateFile);
    }

    Status remove() override {
        if (auto usable = check_dir(); !usable) return usable;
        const auto path = dir_ / kKeyFile;
        std::error_code ec;
        std::filesystem::remove(path, ec);
        if (ec) return fail("cannot remove " + path.string() + ": " + os_error_text(ec.value()));
        return {};
    }

private:
    // A relative folder would put the key wherever the process happens to run.
    Status check_dir() const {
        if (dir_.is_absolute()) return {};
        return fail("the token key folder \"" + dir_.string() + "\" is not an absolute path");
    }

    std::filesystem::path dir_;
};

}  // namespace

std::unique_ptr<KeyStore> make_key_file_store(std::filesystem::path private_dir) {
    return std::make_unique<KeyFileStore>(std::move(private_dir));
}

}  // namespace qm::platform
