#pragma once
// The longest texts an account takes from outside (a backup, the setup form,
// an import), so that one absurd text cannot stall every later start. Texts
// past a limit are refused where they come in; records already stored keep
// whatever they hold. Lengths count QString (UTF-16) units.

#include "collections/OTPCollection.h"

#include <QString>
#include <optional>

namespace pendrel {

struct TextLimit {
    // The field as the user knows it, e.g. "Account name".
    const char *label;
    qsizetype maxLength;
};

namespace textLimits {
constexpr TextLimit accountName{"Account name", 1024};
constexpr TextLimit issuerName{"Issuer", 1024};
constexpr TextLimit secretKey{"Secret key", 4096};
// "totp", "hotp"; "SHA1" to "SHA512"; a code of a few digits.
constexpr TextLimit otpType{"Type", 16};
constexpr TextLimit algorithm{"Algorithm", 16};
constexpr TextLimit otpValue{"Code", 32};
} // namespace textLimits

// "Account name is longer than 1024 characters", or none when `text` fits.
std::optional<QString> tooLong(const TextLimit &limit, const QString &text);

// Throws RangeError naming the first text field of `fields` over its limit.
void checkTextLimits(const OTPCollectionFields &fields);

} // namespace pendrel
