/*
 * Reuses a record's code key while the algorithm, kind and stored secret text still match, and
 * otherwise replaces the key and that text together.
 */
#include "otp/RecordCodeKey.h"

#include <cstring>

namespace pendrel {

CodeKey &RecordCodeKey::keyFor(const QString &secret, Algorithm algorithm, bool timeBased)
{
    if (_matches(secret, algorithm, timeBased))
        return *_key;
    clear();
    _key.emplace(timeBased ? secret.toUpper() : secret, algorithm, timeBased);
    // A QString holds far fewer than 2^62 code units: the product fits.
    const qsizetype bytes = secret.size() * qsizetype(sizeof(char16_t));
    // Copied as stored, not upper-cased, so changing "abc" to "ABC" makes a new key even for
    // time-based codes.
    _secret = SecretBuffer(bytes);
    if (bytes > 0)
        std::memcpy(_secret.data(), secret.utf16(), static_cast<size_t>(bytes));
    return *_key;
}

void RecordCodeKey::clear()
{
    _key.reset();
    _secret.clear();
}

bool RecordCodeKey::_matches(const QString &secret, Algorithm algorithm, bool timeBased) const
{
    if (!_key || _key->algorithm() != algorithm || _key->isTimeBased() != timeBased)
        return false;
    const auto bytes = static_cast<size_t>(secret.size()) * sizeof(char16_t);
    // Sizes are compared first, so memcmp stays within both buffers; two empty secrets match
    // without it.
    return static_cast<size_t>(_secret.size()) == bytes &&
           (bytes == 0 || std::memcmp(_secret.data(), secret.utf16(), bytes) == 0);
}

} // namespace pendrel
