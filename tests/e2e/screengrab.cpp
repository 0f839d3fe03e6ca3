// What the end-to-end checks see of the X screen:
//   screengrab <file.png>                       saves the whole screen as PNG
//   screengrab --count RRGGBB <x> <y> <w> <h>   prints how many pixels of the
//                                               rectangle have that colour (±8)

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>
#include <cstdlib>

namespace {

int usage()
{
    QTextStream(stderr) << "usage: screengrab <file.png> | --count RRGGBB x y w h" << Qt::endl;
    return 2;
}

bool near(int a, int b)
{
    return std::abs(a - b) <= 8;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    if (args.size() == 2)
        return shot.save(args[1], "PNG") ? 0 : 1;
    if (args.size() != 7 || args[1] != QLatin1String("--count"))
        return usage();

    const QColor colour(QLatin1Char('#') + args[2]);
    const QRect area =
        QRect(args[3].toInt(), args[4].toInt(), args[5].toInt(), args[6].toInt()) & shot.rect();
    long count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = shot.pixelColor(x, y);
            if (near(pixel.red(), colour.red()) && near(pixel.green(), colour.green()) &&
                near(pixel.blue(), colour.blue()))
                ++count;
        }
    }
    QTextStream(stdout) << count << Qt::endl;
    return 0;
}
