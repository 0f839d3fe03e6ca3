#pragma once
// The hash functions a one-time-password account can use. Records store the
// member's name ("SHA1", "SHA256", "SHA512").

#include <QString>
#include <array>

namespace pendrel {

enum class Algorithm { SHA1, SHA256, SHA512 };

// The members in their fixed order, as the setup form lists them.
inline constexpr std::array<Algorithm, 3> allAlgorithms{Algorithm::SHA1, Algorithm::SHA256,
                                                        Algorithm::SHA512};

// The member's name alone, e.g. "SHA256".
QString algorithmName(Algorithm algorithm);

// The text form, e.g. "Algorithm.SHA256".
QString algorithmText(Algorithm algorithm);

// The digest size in bytes (20, 32, 64): the length text secrets are
// stretched to for time-based codes.
qsizetype algorithmKeyLength(Algorithm algorithm);

// The member whose name equals the text exactly (case-sensitive); any other
// text, "sha256" included, counts as SHA1.
Algorithm getAlgorithmFormValue(const QString &name);

} // namespace pendrel
