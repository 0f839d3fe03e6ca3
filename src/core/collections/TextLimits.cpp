/*
 * Compares an account's texts with their limits and turns the first one over its limit into an
 * error. tooLong judges a single text and only words the message; checkTextLimits runs it over the
 * six text fields and throws.
 */
#include "collections/TextLimits.h"

#include "common/Errors.h"

namespace pendrel {

std::optional<QString> tooLong(const TextLimit &limit, const QString &text)
{
    // A text of exactly maxLength units fits: 1024 passes for an issuer, 1025 does not.
    if (text.size() <= limit.maxLength)
        return std::nullopt;
    return QStringLiteral("%1 is longer than %2 characters")
        .arg(QLatin1String(limit.label))
        .arg(limit.maxLength);
}

void checkTextLimits(const OTPCollectionFields &fields)
{
    // The pairs hold references, so no text is copied; their order decides which field is
    // reported.
    const std::pair<const TextLimit &, const QString &> texts[] = {
        {textLimits::otpType, fields.otpType},     {textLimits::accountName, fields.accountName},
        {textLimits::otpValue, fields.otpValue},   {textLimits::secretKey, fields.secretKey},
        {textLimits::algorithm, fields.algorithm}, {textLimits::issuerName, fields.issuerName},
    };
    for (const auto &[limit, text] : texts) {
        if (const auto message = tooLong(limit, text))
            throw RangeError(*message + QLatin1Char('.'));
    }
}

} // namespace pendrel
