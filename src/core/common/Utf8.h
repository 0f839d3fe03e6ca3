#pragma once
// Text from UTF-8 bytes, exactly as written. QString::fromUtf8 (and with it
// fromStdString) drops a leading U+FEFF as a byte order mark, but in a value
// such as a secret or a name it is a character of the text and must survive
// a round trip.

#include <QByteArrayView>
#include <QString>

namespace pendrel {

// Invalid sequences become U+FFFD, as with QString::fromUtf8.
QString textFromUtf8(QByteArrayView bytes);

} // namespace pendrel
