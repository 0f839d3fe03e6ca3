#pragma once
// How the process hands memory of large blocks back to the system.

namespace pendrel {

// Keeps every block of 128 KiB or more in a mapping of its own, returned to
// the system as soon as it is freed. By default the C library raises that
// bound to the size of each large block freed, so that the next ones of that
// size come from the heap, which keeps their pages after they are freed: a
// window-sized image drawn once for a page's fade would stay resident for the
// life of the program. Call once, at the start of a program.
void returnLargeBlocksWhenFreed();

} // namespace pendrel
