#pragma once
// The vault's frame sealer: XChaCha20-Poly1305 (IETF) under the data key,
// with a fresh random 24-byte nonce per sealing and the frame's key bytes as
// associated data. A sealed value is the nonce, then the ciphertext with its
// 16-byte tag: 40 bytes longer than the value.

#include "store/FrameSealer.h"
#include "vault/SecretKey.h"

namespace pendrel {

class RecordSealer final : public FrameSealer {
public:
    static constexpr qsizetype nonceSize = 24;
    static constexpr qsizetype tagSize = 16;
    static constexpr qsizetype overhead = nonceSize + tagSize;

    RecordSealer() = default;

    // Takes the data key; replaces (and wipes) any held one. An empty key
    // leaves the sealer without one, as forget does.
    void setKey(SecretKey key);
    // Wipes the data key: sealing and opening throw StateError until setKey.
    void forget();

    bool hasKey() const override;
    QByteArray seal(QByteArrayView head, QByteArrayView value) const override;
    std::optional<QByteArray> open(QByteArrayView head, QByteArrayView sealed) const override;

private:
    SecretKey _key;
};

} // namespace pendrel
