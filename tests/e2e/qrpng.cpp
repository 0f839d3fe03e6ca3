// Draws a QR code of a text into a PNG file, for the import check:
//   qrpng <file.png> <text>
// Written with zxing-cpp's writer directly, not the app's codec, so that the
// check does not read back only what the app itself would draw.

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    if (argc != 3) {
        QTextStream(stderr) << "usage: qrpng <file.png> <text>" << Qt::endl;
        return 2;
    }
    const QString text = QString::fromLocal8Bit(argv[2]);
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
    writer.setMargin(4);
    const ZXing::BitMatrix matrix = writer.encode(text.toStdWString(), 0, 0);
    // Eight pixels a module, as a screenshot of a code on a web page might be.
    constexpr int scale = 8;
    QImage image(matrix.width() * scale, matrix.height() * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < matrix.height(); ++y) {
        for (int x = 0; x < matrix.width(); ++x) {
            if (matrix.get(x, y))
                painter.fillRect(x * scale, y * scale, scale, scale, Qt::black);
        }
    }
    painter.end();
    return image.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
