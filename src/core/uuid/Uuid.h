#pragma once
// Random identifiers in the UUID version 4 form (RFC 4122), as lower-case
// 36-character texts. Used for the "identifier" entry of an account's JSON form.

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace pendrel {

// A source of 16 random bytes.
using RandomSource = std::function<QByteArray()>;

class UuidUtil {
public:
    // 16 bytes, each uniform over 0..255, from a general-purpose (not
    // cryptographic) generator. seed -1 draws from the process-wide generator,
    // seeded once from the system's entropy; any other seed makes a fresh
    // generator for this call alone, so equal seeds give equal bytes.
    static QByteArray mathRNG(qint64 seed = -1);
};

struct UuidOptions {
    RandomSource grng{}; // the generator's default source; mathRNG when empty
};
struct UuidV4Options {
    RandomSource rng{};                 // a source for this call only
    std::optional<QByteArray> random{}; // 16 given bytes instead of drawn ones
};

class Uuid {
public:
    using Options = UuidOptions;
    using V4Options = UuidV4Options;

    explicit Uuid(Options options = {}) : _options(std::move(options)) {}

    // A new identifier with the version (4) and variant (10xx) bits set.
    QString v4(const V4Options &options = {});

    // The text form of exactly 16 bytes; throws RangeError for any other count.
    static QString unparse(const QByteArray &bytes);

private:
    Options _options;
    bool _hasInitV4 = false;
    RandomSource _globalRNG;
};

} // namespace pendrel
