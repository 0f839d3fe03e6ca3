#include "vault/Sodium.h"

#include "common/Errors.h"

#include <sodium.h>

namespace pendrel {

void initSodium()
{
    // sodium_init is thread-safe and returns 1 once it has run; the static
    // saves its lock on every later call.
    static const bool started = sodium_init() >= 0;
    if (!started)
        throw StateError(QStringLiteral("The encryption library could not be started."));
}

} // namespace pendrel
