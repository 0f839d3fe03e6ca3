#pragma once
// The app's QR codec on zxing-cpp: reads the QR codes in screenshots and
// photos, and draws the code of a text for a phone's camera.

#include "platform/Services.h"

#include <QtGlobal>

namespace pendrel::app {

// The largest image decode() looks at, 64 megapixels; a larger one gives no
// codes rather than holding hundreds of megabytes while it is scanned.
inline constexpr qint64 maxQrDecodePixels = 64'000'000;

class ZXingQrCodec final : public QrCodec {
public:
    // Finds codes turned by any angle and codes drawn light on dark.
    QStringList decode(const QImage &image) const override;
    QImage encode(const QString &text) const override;
};

} // namespace pendrel::app
