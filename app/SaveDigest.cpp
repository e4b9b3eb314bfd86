#include "app/SaveDigest.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <initializer_list>
#include <memory>

namespace SaveDigest {

namespace {

constexpr std::size_t kBlock = 64;  // SHA-256's block
constexpr std::size_t kHash = 32;

struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

// OpenSSL 3 looks EVP_sha256() up in its provider store, under a lock, at every init: fetched once
// instead. Never freed: it lives as long as the program.
const EVP_MD* sha256Method() {
#if OPENSSL_VERSION_NUMBER >= 0x30000000L && !defined(OPENSSL_IS_BORINGSSL)
    static const EVP_MD* const fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (fetched) return fetched;
#endif
    return EVP_sha256();
}

// One context per thread, reused by every digest the thread makes.
EVP_MD_CTX* threadContext() {
    thread_local const Context context(EVP_MD_CTX_new());
    if (!context) std::abort();
    return context.get();
}

// SHA-256 of the parts one after the other. A libcrypto failure here means no memory or a broken
// library: no digest can be trusted then, so the program stops rather than sign with garbage.
void sha256(EVP_MD_CTX* context, std::initializer_list<std::string_view> parts, unsigned char* out) {
    bool ok = EVP_DigestInit_ex(context, sha256Method(), nullptr) == 1;
    for (const std::string_view part : parts) ok = ok && EVP_DigestUpdate(context, part.data(), part.size()) == 1;
    unsigned int length = 0;
    ok = ok && EVP_DigestFinal_ex(context, out, &length) == 1 && length == kHash;
    if (!ok) std::abort();
}

std::string_view bytes(const unsigned char* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace

std::string hex(std::string_view key, std::string_view text, std::string_view more) {
    EVP_MD_CTX* const context = threadContext();
    // A key longer than a block is replaced by its hash, then padded with zeros to a block.
    unsigned char padded[kBlock] = {};
    if (key.size() > kBlock)
        sha256(context, {key}, padded);
    else
        for (std::size_t i = 0; i < key.size(); ++i) padded[i] = static_cast<unsigned char>(key[i]);
    unsigned char inner[kBlock], outer[kBlock];
    for (std::size_t i = 0; i < kBlock; ++i) {
        inner[i] = padded[i] ^ 0x36;
        outer[i] = padded[i] ^ 0x5c;
    }
    unsigned char innerHash[kHash], mac[kHash];
    sha256(context, {bytes(inner, kBlock), text, more}, innerHash);
    sha256(context, {bytes(outer, kBlock), bytes(innerHash, kHash)}, mac);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(kHexLength, '0');
    for (std::size_t i = 0; i < kHash; ++i) {
        out[2 * i] = kDigits[mac[i] >> 4];
        out[2 * i + 1] = kDigits[mac[i] & 15];
    }
    return out;
}

}  // namespace SaveDigest
