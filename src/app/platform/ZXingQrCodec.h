#pragma once
// The app's QR codec on zxing-cpp: reads the QR codes in screenshots and
// photos, and draws the code of a text for a phone's camera.

#include "platform/Services.h"

#include <QtGlobal>

namespace pendrel::app {

class ZXingQrCodec final : public QrCodec {
public:
    // Finds codes turned by any angle and codes drawn light on dark.
    QStringList decode(const QImage &image) const override;
    QImage encode(const QString &text) const override;
};

} // namespace pendrel::app
