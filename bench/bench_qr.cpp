// Finding QR codes on a screenshot, beside zbar on the very same grey bytes.
// Prints the median time of each and their ratio, and the whole screen-scan
// path (grey conversion plus decoding) as the import screen runs it.

#include "import/KeyUri.h"
#include "platform/ZXingQrCodec.h"

#include <benchmark/benchmark.h>
#include <zbar.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace pendrel;
using namespace pendrel::app;
using namespace zbar;

namespace {

const ZXingQrCodec codec;

QStringList links()
{
    return {keyUriFor({.accountName = QStringLiteral("ada.lovelace@example.com"),
                       .secretKey = QStringLiteral("JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP"),
                       .issuerName = QStringLiteral("Example Mail")}),
            keyUriFor({.accountName = QStringLiteral("grace"),
                       .periodSeconds = 60,
                       .otpLength = 8,
                       .secretKey = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"),
                       .algorithm = QStringLiteral("SHA256"),
                       .issuerName = QStringLiteral("Cloud Console")})};
}

// A 1920x1080 desktop: grey ground, a few windows with title bars and text,
// and (unless `withCodes` is false) the two codes as web pages show them, at
// 4 and 3 pixels per module.
QImage makeScreen(bool withCodes = true)
{
    QImage screen(1920, 1080, QImage::Format_RGB32);
    screen.fill(QColor(0x5c, 0x63, 0x6e));
    QPainter painter(&screen);
    painter.setFont(QFont(QStringLiteral("Sans"), 11));
    const struct {
        QRect frame;
        const char *title;
    } windows[] = {{{60, 40, 980, 760}, "Two-factor setup - Browser"},
                   {{1100, 300, 760, 700}, "Security settings - Browser"},
                   {{400, 820, 900, 220}, "Terminal"}};
    for (const auto &window : windows) {
        painter.fillRect(window.frame, Qt::white);
        painter.fillRect(window.frame.adjusted(0, 0, 0, 32 - window.frame.height()),
                         QColor(0xdd, 0xe1, 0xe6));
        painter.setPen(Qt::black);
        painter.drawText(window.frame.topLeft() + QPoint(12, 22),
                         QString::fromLatin1(window.title));
        for (int line = 0; line < 8; ++line)
            painter.drawText(window.frame.topLeft() + QPoint(24, 60 + line * 22),
                             QStringLiteral("Scan the code below with your authenticator app, "
                                            "then enter the six-digit code it shows."));
    }
    painter.fillRect(QRect(1150, 360, 300, 40), QColor(0x51, 0x5f, 0xe6));
    if (!withCodes)
        return screen;
    const QStringList texts = links();
    const QPoint places[] = {{300, 260}, {1400, 600}};
    const int scales[] = {4, 3};
    for (int i = 0; i < 2; ++i) {
        const QImage code = codec.encode(texts[i]);
        painter.drawImage(places[i], code.scaled(code.size() * scales[i], Qt::IgnoreAspectRatio,
                                                 Qt::FastTransformation));
    }
    return screen;
}

const QImage &screen()
{
    static const QImage image = makeScreen();
    return image;
}

const QImage &greyScreen()
{
    static const QImage image = screen().convertToFormat(QImage::Format_Grayscale8);
    return image;
}

// zbar's scanner for QR codes only, and the grey screen as a Y800 image
// (zbar wants rows without padding, which a 1920-pixel grey row has).
struct Zbar {
    Zbar() : scanner(zbar_image_scanner_create()), image(zbar_image_create())
    {
        zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
        zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
        const QImage &grey = greyScreen();
        zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
        zbar_image_set_size(image, unsigned(grey.width()), unsigned(grey.height()));
        zbar_image_set_data(image, grey.constBits(), size_t(grey.sizeInBytes()), nullptr);
    }
    ~Zbar()
    {
        zbar_image_destroy(image);
        zbar_image_scanner_destroy(scanner);
    }
    QStringList scan() const
    {
        QStringList texts;
        if (zbar_scan_image(scanner, image) <= 0)
            return texts;
        for (const zbar_symbol_t *symbol = zbar_image_first_symbol(image); symbol;
             symbol = zbar_symbol_next(symbol))
            texts << QString::fromUtf8(zbar_symbol_get_data(symbol),
                                       qsizetype(zbar_symbol_get_data_length(symbol)));
        return texts;
    }
    zbar_image_scanner_t *scanner;
    zbar_image_t *image;
};

void QrScreen_decode_pendrel(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(codec.decode(greyScreen()));
}

void QrScreen_decode_zbar(benchmark::State &state)
{
    const Zbar zbar;
    for (auto _ : state)
        benchmark::DoNotOptimize(zbar.scan());
}

// The import screen's path: a 32-bit screenshot in, texts out.
void QrScreen_convertAndDecode_pendrel(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(codec.decode(screen()));
}

// A screen without a code is read twice: as it is and as its negative.
void QrScreen_noCode_pendrel(benchmark::State &state)
{
    const QImage empty = makeScreen(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(codec.decode(empty));
}

BENCHMARK(QrScreen_decode_pendrel)->Unit(benchmark::kMillisecond);
BENCHMARK(QrScreen_decode_zbar)->Unit(benchmark::kMillisecond);
BENCHMARK(QrScreen_convertAndDecode_pendrel)->Unit(benchmark::kMillisecond);
BENCHMARK(QrScreen_noCode_pendrel)->Unit(benchmark::kMillisecond);

// The times are only comparable if both find both codes.
bool bothFindBoth()
{
    QStringList expected = links();
    QStringList ours = codec.decode(screen());
    QStringList peer = Zbar().scan();
    expected.sort();
    ours.sort();
    peer.sort();
    if (ours != expected)
        std::fprintf(stderr, "pendrel found %lld of the 2 codes\n", qlonglong(ours.size()));
    if (peer != expected)
        std::fprintf(stderr, "zbar found %lld of the 2 codes\n", qlonglong(peer.size()));
    return ours == expected && peer == expected;
}

// The console output plus each benchmark's time per scan for the ratio
// lines: the median when the run has repetitions, else the single run.
class TimeReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || (run.run_type == Run::RT_Iteration && run.repetitions <= 1))
                milliseconds[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> milliseconds;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Fonts for the drawn screen.
    QGuiApplication application(argc, argv);
    if (!bothFindBoth())
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto &times = reporter.milliseconds;
    const auto ours = times.find("QrScreen_decode_pendrel");
    const auto peer = times.find("QrScreen_decode_zbar");
    if (ours != times.end() && peer != times.end())
        std::printf("Screen decode: pendrel %.1f ms, zbar %.1f ms, ratio pendrel/zbar %.2f\n",
                    ours->second, peer->second, ours->second / peer->second);
    const auto whole = times.find("QrScreen_convertAndDecode_pendrel");
    if (whole != times.end())
        std::printf("Screen scan (grey conversion + decode): pendrel %.1f ms\n", whole->second);
    const auto none = times.find("QrScreen_noCode_pendrel");
    if (none != times.end())
        std::printf("Screen scan without a code: pendrel %.1f ms\n", none->second);
    return 0;
}
