#pragma once
// A byte buffer for keys, password bytes and plaintext that is wiped with
// OPENSSL_cleanse before its memory is freed. Its capacity is fixed when it is
// made (it never reallocates, so no unwiped copy is left behind) and it is
// move-only (no copy escapes the wipe). QByteArray cannot give this guarantee:
// it reallocates on growth and shares its data between copies.

#include <QByteArray>
#include <QtGlobal>
#include <memory>

namespace pendrel {

class SecretBuffer {
public:
    SecretBuffer() = default;
    // A buffer of `capacity` uninitialised bytes whose size is its capacity;
    // write before reading.
    explicit SecretBuffer(qsizetype capacity);
    ~SecretBuffer();

    SecretBuffer(SecretBuffer &&other) noexcept;
    SecretBuffer &operator=(SecretBuffer &&other) noexcept;
    SecretBuffer(const SecretBuffer &) = delete;
    SecretBuffer &operator=(const SecretBuffer &) = delete;

    unsigned char *data() { return _data.get(); }
    const unsigned char *data() const { return _data.get(); }
    qsizetype size() const { return _size; }
    qsizetype capacity() const { return _capacity; }
    bool isEmpty() const { return _size == 0; }

    // Sets the size within the capacity (0 <= size <= capacity); the bytes
    // beyond the size stay allocated and are wiped with the rest.
    void resize(qsizetype size);

    // A copy as QByteArray, for a caller that takes over the duty to wipe it.
    QByteArray toByteArray() const;

    // Wipes all bytes now and frees them; the buffer is empty afterwards.
    void clear();

private:
    std::unique_ptr<unsigned char[]> _data;
    qsizetype _capacity = 0;
    qsizetype _size = 0;
};

} // namespace pendrel
