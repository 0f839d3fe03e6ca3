#pragma once

namespace pendrel {

// When an open reads the records: at once, or at the owner's call to
// AccountBox::read(), so that a program can show its first window while a
// large store is still to be read, its files already locked.
enum class StoreReading { Now, Later };

} // namespace pendrel
