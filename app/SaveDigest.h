// The save files' keyed digest: HMAC-SHA-256 (RFC 2104) built on libcrypto's SHA-256, which the game
// already loads through libcurl's TLS and which uses the CPU's SHA instructions where there are any.
// Only the digest calls of libcrypto are used (BoringSSL has the same ones), never its HMAC API.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace SaveDigest {

inline constexpr std::size_t kHexLength = 64;

// The HMAC of `text` followed by `more` under `key`, in lower-case hex (kHexLength characters).
// Safe to call from several threads at once.
std::string hex(std::string_view key, std::string_view text, std::string_view more = {});

}  // namespace SaveDigest
