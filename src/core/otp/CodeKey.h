#pragma once
// The HMAC context of one secret's codes, keyed once and kept: each code
// restarts the context without a key, which reuses the key it was made with,
// so a code costs the HMAC of its counter and no key set-up.

#include "otp/Algorithm.h"

#include <QString>
#include <QtGlobal>
#include <openssl/types.h>

#include <array>
#include <cstddef>

namespace pendrel {

// The counter as the 8-byte message HOTP signs, most significant byte first;
// negative counters give their two's-complement bytes.
std::array<unsigned char, 8> counterMessage(qint64 counter);

// The 31 bits at the offset named by the last nibble of an HMAC result of
// `size` bytes (RFC 4226 section 5.3); size is 20 or more.
qint64 dynamicTruncation(const unsigned char *mac, std::size_t size);

// OpenSSL's name of the hash, e.g. "SHA256".
const char *digestName(Algorithm algorithm);

class CodeKey {
public:
    // Keys a context with the HMAC key OTP::hmacKey gives for these
    // arguments; the decoded key bytes are wiped once the context holds them.
    // Throws PendrelError when the context cannot be made.
    CodeKey(const QString &secret, Algorithm algorithm, bool timeBased);
    // Frees the context, which wipes the key it holds.
    ~CodeKey();
    CodeKey(const CodeKey &) = delete;
    CodeKey &operator=(const CodeKey &) = delete;

    Algorithm algorithm() const { return _algorithm; }
    // Whether text secrets were stretched to the digest size, as time-based
    // codes want.
    bool isTimeBased() const { return _timeBased; }
    // Whether the secret was Base32 rather than text.
    bool isBase32() const { return _isBase32; }

    // The 31-bit value that dynamic truncation takes from the HMAC of the
    // counter's 8 big-endian bytes (RFC 4226 section 5.3). Throws PendrelError
    // when the HMAC fails.
    qint64 truncatedMac(qint64 counter);

private:
    EVP_MAC_CTX *_context = nullptr;
    Algorithm _algorithm;
    bool _timeBased;
    bool _isBase32 = false;
};

} // namespace pendrel
