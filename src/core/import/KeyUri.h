#pragma once
// Key URIs, the otpauth:// links that QR codes and other apps carry one
// account in: otpauth://TYPE/ISSUER:ACCOUNT?secret=...&issuer=...
// Reading is strict: every value a link gives must be one Pendrel can use.

#include "collections/OTPCollection.h"

#include <QString>

namespace pendrel {

// The longest time step a link may give, one day.
inline constexpr qint64 maxKeyUriPeriod = 86400;
// The highest counter a link may give, 2^53 (exact in every JSON reader).
inline constexpr qint64 maxKeyUriCounter = qint64(1) << 53;

// A secret in the form it is stored and compared in: upper case, without the
// spaces, hyphens and "=" padding that links and printed keys add for
// readability. It says nothing about whether the result is valid Base32.
QString compactSecret(const QString &text);

// The account a link describes, as the setup form would make it: type,
// account name, issuer ("" when the link names none), secret in upper-case
// Base32 without spaces, hyphens or padding, algorithm, digits, and period
// or counter. otpValue and createdAt stay unset. Throws ImportError with the
// reason when the link is not a usable otpauth:// link.
OTPCollectionFields parseKeyUri(const QString &link);

// The link for an account, for showing it to a phone: its type, the issuer
// (when it has one worth showing) and account name in the label and the
// issuer parameter, and the secret as the Base32 form of the very key its
// codes are made with, so that the phone shows the same codes. Throws
// ImportError when the account has no key to put in a link.
QString keyUriFor(const OTPCollectionFields &account);

} // namespace pendrel
