#include "container/SecretBuffer.h"

#include <openssl/crypto.h>

#include <utility>

namespace pendrel {

SecretBuffer::SecretBuffer(qsizetype capacity)
    : _data(std::make_unique_for_overwrite<unsigned char[]>(static_cast<size_t>(capacity))),
      _capacity(capacity), _size(capacity)
{
    Q_ASSERT(capacity >= 0);
}

SecretBuffer::~SecretBuffer()
{
    clear();
}

SecretBuffer::SecretBuffer(SecretBuffer &&other) noexcept
    : _data(std::move(other._data)), _capacity(std::exchange(other._capacity, 0)),
      _size(std::exchange(other._size, 0))
{
}

SecretBuffer &SecretBuffer::operator=(SecretBuffer &&other) noexcept
{
    if (this != &other) {
        clear();
        _data = std::move(other._data);
        _capacity = std::exchange(other._capacity, 0);
        _size = std::exchange(other._size, 0);
    }
    return *this;
}

void SecretBuffer::resize(qsizetype size)
{
    Q_ASSERT(size >= 0 && size <= _capacity);
    _size = size;
}

QByteArray SecretBuffer::toByteArray() const
{
    return QByteArray(reinterpret_cast<const char *>(_data.get()), _size);
}

void SecretBuffer::clear()
{
    // The whole capacity is wiped, not only the bytes in use: bytes cut off
    // by resize (a stripped padding, unused room for UTF-8) may still hold secrets.
    if (_data)
        OPENSSL_cleanse(_data.get(), static_cast<size_t>(_capacity));
    _data.reset();
    _capacity = 0;
    _size = 0;
}

} // namespace pendrel
