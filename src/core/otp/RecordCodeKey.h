#pragma once
// The code key of one account record, kept between the record's codes and
// made again when the record's secret, algorithm or type is no longer the
// one it was made for.

#include "container/SecretBuffer.h"
#include "otp/CodeKey.h"

#include <QString>
#include <optional>

namespace pendrel {

// The key lives in the record itself rather than in a process-wide cache:
// it ends with the record, and no map is ever keyed by a secret. To tell a
// changed secret exactly it keeps the secret's text, wiped when the key is
// dropped; that copy lives exactly as long as the context, which holds an
// equivalent key anyway, so it exposes nothing the context does not.
class RecordCodeKey {
public:
    RecordCodeKey() = default;
    RecordCodeKey(const RecordCodeKey &) = delete;
    RecordCodeKey &operator=(const RecordCodeKey &) = delete;

    // The key for a record with these settings: the kept one when it was
    // made for the same, else a new one in its place. `secret` is the secret
    // as stored; time-based keys are made from it upper-cased, as time-based
    // records read their secrets. Throws as CodeKey does, keeping nothing.
    CodeKey &keyFor(const QString &secret, Algorithm algorithm, bool timeBased);

    bool holdsKey() const { return _key.has_value(); }

    // Drops the key and wipes the copy of the secret.
    void clear();

private:
    bool _matches(const QString &secret, Algorithm algorithm, bool timeBased) const;

    SecretBuffer _secret; // the UTF-16 code units of the stored secret
    std::optional<CodeKey> _key;
};

} // namespace pendrel
