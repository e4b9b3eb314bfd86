// Operator accounts of the console: Argon2id password hashes (libsodium) and random tokens.
#pragma once

#include <string>

#include "server/store/Store.h"

namespace service {

// 1-32 of [A-Za-z0-9._-].
bool operatorNameIsPlain(const std::string& name);

// An Argon2id hash string (salt and costs inside); throws when the library cannot make one.
std::string hashPassword(const std::string& password);
// False also for a malformed hash.
bool passwordMatches(const std::string& hash, const std::string& password);
// 32 random bytes as 64 hex digits.
std::string randomToken();

// Creates the operator, or gives an existing one a new password; audited as the command line's
// change. Throws std::invalid_argument for a name that is not plain or a password shorter than 10.
// A new password ends every session of the operator: whoever held the old one is logged out.
void addOperator(Store& store, const std::string& name, const std::string& password, int64_t now);
// Removes the operator and ends its sessions; audited. False when there is none of that name.
bool removeOperator(Store& store, const std::string& name, int64_t now);

}  // namespace service
