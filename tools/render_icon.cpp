// Renders an SVG drawing into a square PNG icon at build time:
//   render_icon <in.svg> <size in pixels> <out.png>
// A drawing that is not square keeps its proportions and is centred on a
// transparent square canvas.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

namespace {

// Icon themes go up to 512 px; 4096 keeps the canvas far from any limit.
constexpr int largestSize = 4096;

int fail(const QString &message)
{
    QTextStream(stderr) << "render_icon: " << message << Qt::endl;
    return 1;
}

// The largest rectangle with the drawing's proportions that fits the square,
// centred in it.
QRectF centredIn(QSizeF drawing, int side)
{
    const QSizeF fitted = drawing.scaled(side, side, Qt::KeepAspectRatio);
    return {(side - fitted.width()) / 2, (side - fitted.height()) / 2, fitted.width(),
            fitted.height()};
}

} // namespace

int main(int argc, char *argv[])
{
    // Drawings with text need the font database, which needs a GUI
    // application; the build never has a display, so no window system.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() != 4)
        return fail(QStringLiteral("usage: render_icon <in.svg> <size> <out.png>"));

    bool number = false;
    const int side = args[2].toInt(&number);
    if (!number || side < 1 || side > largestSize)
        return fail(QStringLiteral("the size must be a whole number from 1 to %1, not \"%2\"")
                        .arg(largestSize)
                        .arg(args[2]));

    QSvgRenderer renderer(args[1]);
    if (!renderer.isValid())
        return fail(QStringLiteral("%1 is not a readable SVG drawing").arg(args[1]));
    const QSizeF drawing = renderer.viewBoxF().size();
    if (drawing.isEmpty())
        return fail(QStringLiteral("%1 has an empty view box").arg(args[1]));

    QImage icon(side, side, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, centredIn(drawing, side));
    painter.end();
    if (!icon.save(args[3], "PNG"))
        return fail(QStringLiteral("could not write %1").arg(args[3]));
    return 0;
}
