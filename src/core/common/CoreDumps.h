#pragma once
// Pendrel's programs hold secrets (codes, keys, passwords) in memory: they
// must never end up in a core file.

namespace pendrel {

// Turns core files off for this process and makes it undumpable (on Linux,
// which also keeps other processes of the user from attaching to it).
void disableCoreDumps();

} // namespace pendrel
