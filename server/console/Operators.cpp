/*
 * Keeps the console's operator accounts: checks names, hashes and verifies passwords with
 * libsodium, makes random tokens, and adds or removes operators. Each libsodium user first passes
 * through ensureSodium. Adding and removing change the account and write the audit row in one
 * store transaction, so neither is kept without the other.
 */
#include "server/console/Operators.h"

#include <sodium.h>

#include <stdexcept>

namespace service {

namespace {

// The static is set once, even with several threads calling, and a failed start is remembered, so
// every later call throws too.
void ensureSodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("libsodium cannot start");
}

}  // namespace

bool operatorNameIsPlain(const std::string& name) {
    if (name.empty() || name.size() > 32) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '_' || c == '-'))
            return false;
    return true;
}

std::string hashPassword(const std::string& password) {
    ensureSodium();
    // The result is text that carries its own salt and costs, so verifying needs nothing else
    // stored.
    char out[crypto_pwhash_STRBYTES];
    // Interactive costs (64 MiB, 2 passes): a login takes a fraction of a second, a guess as long.
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("out of memory hashing a password");
    return out;
}

bool passwordMatches(const std::string& hash, const std::string& password) {
    ensureSodium();
    // A stored hash must fit in STRBYTES with its terminating zero; an empty or longer one matches
    // no password.
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string randomToken() {
    ensureSodium();
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    // 32 bytes become 64 hex characters plus the terminating zero.
    char hex[2 * sizeof bytes + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

void addOperator(Store& store, const std::string& name, const std::string& password, int64_t now) {
    if (!operatorNameIsPlain(name))
        throw std::invalid_argument("operator name must be 1-32 of [A-Za-z0-9._-]");
    if (password.size() < 10) throw std::invalid_argument("password must have at least 10 characters");
    // Hashed before the transaction opens, so the slow work does not hold the store.
    const std::string hash = hashPassword(password);
    store.write([&](StoreTx& tx) {
        const bool existed = tx.operatorByName(name).has_value();
        tx.saveOperator(Operator{name, hash, now});
        // A new password ends the sessions opened under the old one.
        if (existed) tx.endSessionsOf(name);
        AuditEntry e;
        e.operatorName = "(command line)";
        e.at = now;
        e.action = existed ? "operator.password" : "operator.add";
        e.target = "operator:" + name;
        // The hash is never copied into the log.
        e.before = existed ? "{\"exists\":true}" : "{}";
        e.after = "{\"exists\":true}";
        tx.addAudit(e);
    });
}

bool removeOperator(Store& store, const std::string& name, int64_t now) {
    bool removed = false;
    store.write([&](StoreTx& tx) {
        removed = tx.removeOperator(name);
        // An unknown name leaves no audit row, and the caller gets false.
        if (removed)
            tx.addAudit(AuditEntry{0, "(command line)", now, "operator.remove", "operator:" + name,
                                   "{\"exists\":true}", "{}"});
    });
    return removed;
}

}  // namespace service
