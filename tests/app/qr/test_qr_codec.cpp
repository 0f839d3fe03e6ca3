// The QR codec on the real library: what it draws reads back, and it finds
// codes in screenshots however they are placed, turned or coloured.

#include "import/KeyUri.h"
#include "platform/ZXingQrCodec.h"

#include <QPainter>
#include <QTransform>
#include <gtest/gtest.h>
#include <ostream>

using namespace pendrel;
using namespace pendrel::app;

// Failures show the texts themselves.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

const ZXingQrCodec codec;

// The code of `text` as a screen shows it: each module `scale` pixels.
QImage drawn(const QString &text, int scale = 4)
{
    const QImage code = codec.encode(text);
    return code.scaled(code.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// A grey desktop with a window, some text and the given codes at their places.
QImage screen(QSize size, const std::vector<std::pair<QString, QPoint>> &codes)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x9a, 0xa4, 0xb0));
    QPainter painter(&image);
    painter.fillRect(QRect(40, 30, size.width() / 2, size.height() / 3), Qt::white);
    painter.drawText(QPoint(60, 60), QStringLiteral("Scan this code with your phone"));
    for (const auto &[text, place] : codes)
        painter.drawImage(place, drawn(text));
    return image;
}

const OTPCollectionFields account{.accountName = QStringLiteral("ada@example.com"),
                                  .periodSeconds = 60,
                                  .otpLength = 8,
                                  .secretKey = QStringLiteral("JBSWY3DPEHPK3PXP"),
                                  .algorithm = QStringLiteral("SHA256"),
                                  .issuerName = QStringLiteral("Ex ample")};

} // namespace

TEST(QrCodec, AnAccountLinkReadsBackAsTheSameAccount)
{
    const QString link = keyUriFor(account);
    const QStringList texts = codec.decode(drawn(link));
    ASSERT_EQ(texts, QStringList{link});
    const OTPCollectionFields read = parseKeyUri(texts.front());
    EXPECT_EQ(read.accountName, account.accountName);
    EXPECT_EQ(read.issuerName, account.issuerName);
    EXPECT_EQ(read.secretKey, account.secretKey);
    EXPECT_EQ(read.algorithm, account.algorithm);
    EXPECT_EQ(read.periodSeconds, account.periodSeconds);
    EXPECT_EQ(read.otpLength, account.otpLength);
}

TEST(QrCodec, TextBeyondAsciiReadsBackUnchanged)
{
    const QString text = QStringLiteral("Grüße, Ἀθῆναι ✓ 東京");
    EXPECT_EQ(codec.decode(drawn(text)), QStringList{text});
}

TEST(QrCodec, DrawsOnePixelPerModuleInsideAWhiteQuietZone)
{
    // The shortest texts make a version 1 code: 21 modules, 4 of quiet zone
    // on each side; its top-left finder pattern starts at module (4, 4).
    const QImage code = codec.encode(QStringLiteral("hello"));
    ASSERT_EQ(code.size(), QSize(29, 29));
    for (int i = 0; i < 29; ++i) {
        EXPECT_EQ(qGray(code.pixel(i, 3)), 255) << i;
        EXPECT_EQ(qGray(code.pixel(3, i)), 255) << i;
    }
    EXPECT_EQ(qGray(code.pixel(4, 4)), 0);
    EXPECT_EQ(qGray(code.pixel(10, 10)), 0);
    EXPECT_EQ(qGray(code.pixel(11, 11)), 255);
}

TEST(QrCodec, TextTooLongForAnyCodeGivesANullImage)
{
    EXPECT_TRUE(codec.encode(QString(4000, u'x')).isNull());
}

TEST(QrCodec, FindsEveryCodeOnceInReadingOrder)
{
    // The right code of the top row sits a little higher than the left one;
    // the copy of the first code at the bottom is not given twice.
    const QImage image = screen(QSize(900, 700), {{QStringLiteral("top right"), QPoint(480, 20)},
                                                  {QStringLiteral("top left"), QPoint(40, 50)},
                                                  {QStringLiteral("below"), QPoint(600, 330)},
                                                  {QStringLiteral("top left"), QPoint(60, 420)}});
    EXPECT_EQ(codec.decode(image),
              (QStringList{QStringLiteral("top left"), QStringLiteral("top right"),
                           QStringLiteral("below")}));
}

TEST(QrCodec, FindsTurnedAndInvertedCodes)
{
    const QString text = keyUriFor(account);
    const QImage upright = screen(QSize(500, 400), {{text, QPoint(80, 40)}});

    QImage inverted = upright;
    inverted.invertPixels();
    // Black modules on a transparent ground, whose hidden colour is black.
    QImage transparent = drawn(text).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < transparent.height(); ++y) {
        for (int x = 0; x < transparent.width(); ++x) {
            if (qGray(transparent.pixel(x, y)) == 255)
                transparent.setPixel(x, y, qRgba(0, 0, 0, 0));
        }
    }
    const std::pair<const char *, QImage> cases[] = {
        {"90", upright.transformed(QTransform().rotate(90))},
        {"180", upright.transformed(QTransform().rotate(180))},
        {"270", upright.transformed(QTransform().rotate(270))},
        {"30", upright.transformed(QTransform().rotate(30))},
        {"inverted", inverted},
        {"transparent", transparent},
    };
    for (const auto &[name, image] : cases)
        EXPECT_EQ(codec.decode(image), QStringList{text}) << name;
}

TEST(QrCodec, ImagesWithoutACodeGiveNothing)
{
    EXPECT_TRUE(codec.decode(screen(QSize(640, 480), {})).isEmpty());
    EXPECT_TRUE(codec.decode(QImage()).isEmpty());
    EXPECT_TRUE(codec.decode(QImage(1, 1, QImage::Format_Mono)).isEmpty());
}

TEST(QrCodec, RefusesImagesOverTheSizeLimit)
{
    // Just over 64 megapixels, with a readable code in its corner.
    QImage huge(8192, 7813, QImage::Format_Grayscale8);
    ASSERT_FALSE(huge.isNull());
    huge.fill(255);
    QPainter(&huge).drawImage(0, 0, drawn(QStringLiteral("too big to scan")));
    EXPECT_GT(qint64(huge.width()) * huge.height(), maxQrImagePixels);
    EXPECT_TRUE(codec.decode(huge).isEmpty());
}
