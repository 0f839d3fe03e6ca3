#pragma once
// One-time-password codes: HOTP (RFC 4226) and TOTP (RFC 6238).
//
// A secret that is valid Base32 is decoded into the HMAC key; any other
// secret is used as its UTF-8 text, and for time-based codes that text is
// repeated up to the digest size of the hash. Codes of 1 to 18 digits are
// supported; a length below 1 means 6 digits.
//
// The class keeps the time and counter of the most recent generation so that
// the caller can ask how long the code it just made stays valid. They are
// plain process-wide values for the UI thread, without locking.

#include "otp/Algorithm.h"

#include <QByteArray>
#include <QString>

namespace pendrel {

class CodeKey;

class OTP {
public:
    OTP() = delete;

    // The code for the time step holding timeMillis (ms since the epoch).
    // Throws ArgumentError for an interval of 0 or a length above 18.
    static qint64 generateTOTPCode(const QString &secret, qint64 timeMillis, Algorithm algorithm,
                                   qint64 intervalSeconds, qint64 length);
    // As generateTOTPCode, in decimal, left-padded with "0" to the length.
    static QString generateTOTPCodeString(const QString &secret, qint64 timeMillis,
                                          Algorithm algorithm, qint64 intervalSeconds,
                                          qint64 length);

    // The code for a counter. Throws ArgumentError for a length above 18.
    static qint64 generateHOTPCode(const QString &secret, qint64 counter, Algorithm algorithm,
                                   qint64 length);
    // As generateHOTPCode, in decimal, left-padded with "0" to the length.
    static QString generateHOTPCodeString(const QString &secret, qint64 counter,
                                          Algorithm algorithm, qint64 length);

    // As the functions above, with a key kept between codes instead of the
    // secret, which spares decoding and keying for each code. Codes, errors,
    // the HOTP warning and lastUsedTime/lastUsedCounter are those of the
    // secret the key was made from. A key must be made time-based for the
    // TOTP functions and counter-based for the HOTP ones; the other kind
    // throws ArgumentError, as its key may have been stretched differently.
    static qint64 generateTOTPCode(CodeKey &key, qint64 timeMillis, qint64 intervalSeconds,
                                   qint64 length);
    static QString generateTOTPCodeString(CodeKey &key, qint64 timeMillis, qint64 intervalSeconds,
                                          qint64 length);
    static qint64 generateHOTPCode(CodeKey &key, qint64 counter, qint64 length);
    static QString generateHOTPCodeString(CodeKey &key, qint64 counter, qint64 length);

    // Seconds left in the interval that holds lastUsedTime(): from the
    // interval down to 1 for a positive interval. Throws ArgumentError for an
    // interval of 0 and RangeError when the result leaves the 64-bit range.
    static qint64 remainingSeconds(qint64 intervalSeconds);

    // The HMAC key the codes of `secret` are made with: its Base32 bytes, or
    // else its UTF-8 text, stretched to the digest size for time-based codes.
    // The caller wipes it after use.
    static QByteArray hmacKey(const QString &secret, Algorithm algorithm, bool timeBased);

    // True when the text decodes as Base32.
    static bool isBase64Encoded(const QString &text);

    // The time (ms) of the most recent successful time-based generation.
    static qint64 lastUsedTime() { return _lastUsedTime; }
    // The counter of the most recent successful generation of either kind.
    static qint64 lastUsedCounter() { return _lastUsedCounter; }

private:
    friend class CodeKey; // keys its context with _key

    // hash selects the HMAC hash; keyLength is what text secrets of
    // time-based codes are stretched to.
    static qint64 _generateCode(const QString &secret, qint64 counter, qint64 length,
                                Algorithm hash, qsizetype keyLength, bool isHOTP = false);
    // hmacKey with the stretch length given (0: none); tells whether the
    // secret was Base32.
    static QByteArray _key(const QString &secret, qsizetype stretchTo, bool &isBase32);
    // The key repeated to n bytes; a key of n bytes or more, or an empty
    // one, comes back unchanged.
    static QByteArray _padSecret(const QByteArray &key, qsizetype n);
    // Warns on standard output that HOTP with a hash other than SHA-1 is
    // outside the RFC. Never prints the secret.
    static void _showHOTPWarning(Algorithm hash);

    static inline qint64 _lastUsedTime = 0;
    static inline qint64 _lastUsedCounter = 0;
};

} // namespace pendrel
