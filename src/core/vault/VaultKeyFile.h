#pragma once
// The vault's key file: the Argon2id parameters and salt that turn the app
// password into a key-encryption key, and the data key wrapped under it with
// XChaCha20-Poly1305. Its presence is what puts a store in vault mode.
//
// Layout (112 bytes, numbers little-endian):
//   offset  0   8 bytes  magic "PDRLVKEY"
//   offset  8   1 byte   version: 1
//   offset  9   1 byte   key derivation: 1 = Argon2id (v1.3)
//   offset 10   2 bytes  zero
//   offset 12   4 bytes  Argon2id passes (opslimit)
//   offset 16   8 bytes  Argon2id memory in bytes (memlimit)
//   offset 24  16 bytes  salt
//   offset 40  24 bytes  nonce
//   offset 64  48 bytes  the 32-byte data key sealed with its 16-byte tag,
//                        bytes 0 to 63 bound as associated data
// The password enters the derivation as its UTF-8 bytes.

#include "vault/SecretKey.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace pendrel {

// The cost of deriving the key-encryption key. Recorded in the file, so a
// file keeps opening when the default is raised later.
struct KdfCost {
    quint64 passes = 0;
    quint64 memoryBytes = 0;

    // What new key files use: 2 passes over 256 MiB, chosen so that
    // unlocking takes about 0.3 to 0.5 s on a current desktop.
    static KdfCost standard();
    // libsodium's smallest allowed cost: for tests only.
    static KdfCost fastest();

    bool operator==(const KdfCost &) const = default;
};

class VaultKeyFile {
public:
    static constexpr qsizetype fileSize = 112;
    // Bounds on the cost read from a file, so that a changed file cannot ask
    // for more memory or time than any sane setting would: at most about four
    // times the standard cost each, which keeps a damaged file from freezing
    // the login form for minutes before it fails.
    static constexpr quint64 maxPasses = 16;
    static constexpr quint64 maxMemoryBytes = quint64(1) << 30;

    // The file bytes that wrap `dataKey` under `password` with a fresh salt
    // and nonce at the given cost. Throws ArgumentError for an empty key or a
    // cost that unwrap would refuse (outside the bounds above or below
    // libsodium's least), StateError when the derivation cannot get its
    // memory.
    static QByteArray wrap(const SecretKey &dataKey, const QString &password, KdfCost cost);

    // The data key, or nullopt for a wrong password or changed bytes (the
    // salt, nonce and sealed key are only checked by opening the key; a
    // changed header that still parses is bound to the sealed key).
    // Throws FormatError for bytes that are not a key file of a known
    // version, or whose cost lies outside the bounds above; StateError when
    // the derivation cannot get its memory.
    static std::optional<SecretKey> unwrap(QByteArrayView file, const QString &password);

    // The cost recorded in the file; throws as unwrap does for bad bytes.
    static KdfCost costOf(QByteArrayView file);
};

} // namespace pendrel
