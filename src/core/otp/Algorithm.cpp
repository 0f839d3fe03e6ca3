#include "otp/Algorithm.h"

namespace pendrel {

QString algorithmName(Algorithm algorithm)
{
    switch (algorithm) {
    case Algorithm::SHA1:
        return QStringLiteral("SHA1");
    case Algorithm::SHA256:
        return QStringLiteral("SHA256");
    case Algorithm::SHA512:
        return QStringLiteral("SHA512");
    }
    Q_UNREACHABLE();
}

QString algorithmText(Algorithm algorithm)
{
    return QStringLiteral("Algorithm.") + algorithmName(algorithm);
}

qsizetype algorithmKeyLength(Algorithm algorithm)
{
    switch (algorithm) {
    case Algorithm::SHA1:
        return 20;
    case Algorithm::SHA256:
        return 32;
    case Algorithm::SHA512:
        return 64;
    }
    Q_UNREACHABLE();
}

Algorithm getAlgorithmFormValue(const QString &name)
{
    // Compared with Latin-1 views, without building a string per member: the
    // record path maps the algorithm text for every code it makes.
    if (name == QLatin1StringView("SHA256"))
        return Algorithm::SHA256;
    if (name == QLatin1StringView("SHA512"))
        return Algorithm::SHA512;
    return Algorithm::SHA1;
}

} // namespace pendrel
