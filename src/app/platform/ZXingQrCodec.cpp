#include "platform/ZXingQrCodec.h"

// Results give their text as UTF-8 (the other choice is deprecated).
#define ZX_USE_UTF8 1
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

#include <QPainter>
#include <algorithm>
#include <exception>
#include <vector>

namespace pendrel::app {

namespace {

// The quiet zone the QR standard asks for, in modules.
constexpr int quietZoneModules = 4;

struct Found {
    QString text;
    QRect box;
};

// The image as 8-bit grey, sharing the caller's pixels when they already
// are. Transparent parts count as white: codes are often saved as black
// modules on a transparent ground, whose hidden colour may well be black.
QImage greyOf(const QImage &image)
{
    if (image.format() == QImage::Format_Grayscale8)
        return image;
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_Grayscale8);
    QImage ground(image.size(), QImage::Format_RGB32);
    if (ground.isNull())
        return {};
    ground.fill(Qt::white);
    QPainter painter(&ground);
    painter.drawImage(0, 0, image);
    painter.end();
    return ground.convertToFormat(QImage::Format_Grayscale8);
}

QRect boxOf(const ZXing::Position &position)
{
    int left = position[0].x, right = left, top = position[0].y, bottom = top;
    for (const auto &corner : position) {
        left = std::min(left, corner.x);
        right = std::max(right, corner.x);
        top = std::min(top, corner.y);
        bottom = std::max(bottom, corner.y);
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

void readInto(const QImage &grey, std::vector<Found> &found)
{
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(),
                                ZXing::ImageFormat::Lum, int(grey.bytesPerLine()));
    const auto hints = ZXing::DecodeHints()
                           .setFormats(ZXing::BarcodeFormat::QRCode)
                           .setTryRotate(true)
                           .setTryHarder(true);
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
        if (result.isValid())
            found.push_back({QString::fromStdString(result.text()), boxOf(result.position())});
    }
}

// Reading order: rows from the top, each row from the left. A code belongs
// to the row of the first code above it whose height spans its centre, so
// that codes side by side stay in one row though their tops differ a little.
QStringList inReadingOrder(std::vector<Found> found)
{
    std::stable_sort(found.begin(), found.end(),
                     [](const Found &a, const Found &b) { return a.box.top() < b.box.top(); });
    QStringList texts;
    for (auto rowStart = found.begin(); rowStart != found.end();) {
        const QRect first = rowStart->box;
        auto rowEnd = std::find_if(rowStart + 1, found.end(), [&](const Found &code) {
            return code.box.center().y() > first.bottom();
        });
        std::stable_sort(rowStart, rowEnd, [](const Found &a, const Found &b) {
            return a.box.left() < b.box.left();
        });
        for (auto code = rowStart; code != rowEnd; ++code) {
            if (!texts.contains(code->text))
                texts.append(code->text);
        }
        rowStart = rowEnd;
    }
    return texts;
}

} // namespace

QStringList ZXingQrCodec::decode(const QImage &image) const
{
    if (image.isNull() || qint64(image.width()) * image.height() > maxQrImagePixels)
        return {};
    try {
        QImage grey = greyOf(image);
        if (grey.isNull())
            return {};
        std::vector<Found> found;
        readInto(grey, found);
        // zxing-cpp 1.4 only looks for dark modules on a light ground; a code
        // drawn light on dark is read from the negative, when nothing else
        // was found (so a plain screenshot is scanned once).
        if (found.empty()) {
            grey.invertPixels();
            readInto(grey, found);
        }
        return inReadingOrder(std::move(found));
    } catch (const std::exception &) {
        // An image the library cannot cope with (or no memory to scan it)
        // simply holds no code that can be read.
        return {};
    }
}

QImage ZXingQrCodec::encode(const QString &text) const
{
    try {
        ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
        writer.setMargin(quietZoneModules);
        // Plain ASCII needs no character set marker, which some phone
        // readers stumble over; anything else is marked as UTF-8.
        const bool ascii =
            std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
        if (!ascii)
            writer.setEncoding(ZXing::CharacterSet::UTF8);
        // A size of 0 asks for one pixel per module.
        const ZXing::BitMatrix matrix = writer.encode(text.toStdWString(), 0, 0);
        QImage image(matrix.width(), matrix.height(), QImage::Format_Grayscale8);
        if (image.isNull())
            return {};
        for (int y = 0; y < matrix.height(); ++y) {
            uchar *row = image.scanLine(y);
            for (int x = 0; x < matrix.width(); ++x)
                row[x] = matrix.get(x, y) ? 0 : 255;
        }
        return image;
    } catch (const std::exception &) {
        // The library refuses a text too long for the largest QR code.
        return {};
    }
}

} // namespace pendrel::app
