#include "common/Utf8.h"

#include <QStringDecoder>

namespace pendrel {

QString textFromUtf8(QByteArrayView bytes)
{
    // The decoder keeps the mark when told to; it is slower, so it only
    // serves texts that start with one.
    if (!bytes.startsWith("\xef\xbb\xbf"))
        return QString::fromUtf8(bytes);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

} // namespace pendrel
