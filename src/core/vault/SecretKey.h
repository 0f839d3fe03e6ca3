#pragma once
// A 32-byte key in libsodium's guarded memory: locked into RAM (never
// swapped), fenced by guard pages, read-only once made, and overwritten with
// zeros when the key is wiped or destroyed. Move-only; an empty SecretKey
// holds nothing.

#include <QByteArrayView>
#include <cstddef>
#include <functional>

namespace pendrel {

class SecretKey {
public:
    static constexpr std::size_t size = 32;

    SecretKey() = default;
    ~SecretKey();
    SecretKey(SecretKey &&other) noexcept;
    SecretKey &operator=(SecretKey &&other) noexcept;
    SecretKey(const SecretKey &) = delete;
    SecretKey &operator=(const SecretKey &) = delete;

    // A fresh key from the system's secure random source. Both makers throw
    // StateError when libsodium cannot start or the guarded memory cannot be
    // had.
    static SecretKey random();
    // A copy of exactly `size` bytes; throws ArgumentError for another length.
    static SecretKey copyOf(QByteArrayView bytes);
    // A key whose `size` bytes `write` puts straight into the guarded memory,
    // so that a derived or decrypted key is never held anywhere else. When
    // `write` returns false the bytes are wiped and the key is empty; an
    // exception from it is passed on, the bytes wiped as well.
    static SecretKey writtenBy(const std::function<bool(unsigned char *bytes)> &write);

    bool isEmpty() const { return _bytes == nullptr; }
    // The key bytes; null when empty. Valid until the key is wiped or moved.
    const unsigned char *data() const { return _bytes; }
    // Overwrites and frees the key; the object is empty afterwards. Moving
    // into a SecretKey that holds a key wipes the old one first.
    void wipe();

private:
    unsigned char *_bytes = nullptr;
};

} // namespace pendrel
