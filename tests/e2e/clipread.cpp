// Prints what the X clipboard holds: its text on the first line, then
// "secret" when the owner marked it for clipboard managers to forget.

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QTextStream out(stdout);
    if (!data)
        return 1;
    out << data->text() << Qt::endl;
    if (data->data(QStringLiteral("x-kde-passwordManagerHint")) == "secret")
        out << "secret" << Qt::endl;
    return 0;
}
