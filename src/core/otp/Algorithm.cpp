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
    for (const Algorithm algorithm : allAlgorithms)
        if (algorithmName(algorithm) == name)
            return algorithm;
    return Algorithm::SHA1;
}

} // namespace pendrel
