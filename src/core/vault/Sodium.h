#pragma once
// Starts libsodium before the vault's first use of it: picks its fastest code
// paths and opens the system's random source. Safe to call any number of times.

namespace pendrel {

// Throws StateError when libsodium cannot start (no random source).
void initSodium();

} // namespace pendrel
