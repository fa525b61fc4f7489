#pragma once
// Minisign signatures (Ed25519, legacy or prehashed with BLAKE2b-512) checked against a public
// key: both lines of the signature file, the key id, and the global signature over the trusted
// comment. The key and the signature are the Base64 text of a minisign public-key file and of a
// .minisig file. Pure; any thread. Errors are display texts.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qm {

// Verifies the signature over `data`.
Status verify_minisign(std::string_view pubkey_base64, std::string_view signature_base64,
                       std::span<const std::uint8_t> data);

// The same check over the whole content of the open file `fd`, read from disk in pieces
// (prehashed signatures) or mapped (legacy ones); the file is never copied into memory. When it
// verifies and `trusted_comment` is given, that receives the signed comment.
Status verify_minisign_file(std::string_view pubkey_base64, std::string_view signature_base64,
                            int fd, std::string* trusted_comment = nullptr);

}  // namespace qm
