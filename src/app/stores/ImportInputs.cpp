#include "stores/ImportInputs.h"

#include "platform/Services.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace pendrel::app {

namespace {

// The image formats read for QR codes. Other formats Qt knows (XPM, XBM,
// PBM) are text underneath and could be mistaken for a text file of links.
bool isImportImageFormat(const QByteArray &format)
{
    static const QByteArray formats[] = {"png", "jpeg", "jpg", "bmp", "gif", "webp"};
    return std::find(std::begin(formats), std::end(formats), format.toLower()) != std::end(formats);
}

const QString noQrCode = QStringLiteral("No QR code found in this image.");

} // namespace

void ImportInputs::addFile(const QString &path)
{
    ++_inputs;
    const QFileInfo info(path);
    const QString name = info.fileName();
    // Opening a named pipe would wait for a writer with the window frozen,
    // and a folder reads as an empty file: only regular files are read.
    if (info.exists() && !info.isFile()) {
        _problems
            << QStringLiteral("%1: only files can be imported, not folders or devices.").arg(name);
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        _problems << QStringLiteral("%1: the file could not be opened (%2).")
                         .arg(name, file.errorString());
        return;
    }
    // Checked before reading, so that a huge file is never held in memory.
    if (file.size() > maxImportFileBytes) {
        _problems
            << QStringLiteral("%1: the file is larger than 16 MiB and was not read.").arg(name);
        return;
    }
    // Read at most one byte past the limit: a file that grows meanwhile (or
    // a device that tells no size) is refused all the same.
    const QByteArray bytes = file.read(maxImportFileBytes + 1);
    if (bytes.size() > maxImportFileBytes) {
        _problems
            << QStringLiteral("%1: the file is larger than 16 MiB and was not read.").arg(name);
        return;
    }
    if (file.error() != QFileDevice::NoError) {
        _problems
            << QStringLiteral("%1: the file could not be read (%2).").arg(name, file.errorString());
        return;
    }

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!isImportImageFormat(reader.format())) {
        _scan.addFile(bytes, name);
        return;
    }
    // The size comes from the header; the pixels are only read when it is
    // within the limit.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        _problems << QStringLiteral("%1: the image could not be read.").arg(name);
        return;
    }
    if (qint64(size.width()) * qint64(size.height()) > maxQrImagePixels) {
        _problems << QStringLiteral("%1: the image is larger than 64 megapixels and was not read.")
                         .arg(name);
        return;
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        _problems << QStringLiteral("%1: the image could not be read (%2).")
                         .arg(name, reader.errorString());
        return;
    }
    addImage(image, name);
}

void ImportInputs::addClipboard()
{
    ++_inputs;
    const ClipboardService &clipboard = Services::instance().clipboard();
    const QImage image = clipboard.image();
    if (!image.isNull()) {
        addImage(image, QStringLiteral("Pasted image"));
        return;
    }
    const QString text = clipboard.text();
    if (text.trimmed().isEmpty()) {
        _problems << QStringLiteral("The clipboard holds no image and no text to import.");
        return;
    }
    addPastedText(text, {});
}

bool ImportInputs::canTake(const QMimeData &data)
{
    return data.hasUrls() || data.hasImage() || data.hasText();
}

void ImportInputs::addMimeData(const QMimeData &data)
{
    // An image dragged from a web page comes as its web address and its
    // pixels: the pixels are what can be read here.
    const QList<QUrl> urls = data.urls();
    const bool readableUrl = std::any_of(urls.begin(), urls.end(), [](const QUrl &url) {
        return url.isLocalFile() ||
               url.scheme().startsWith(QLatin1String("otpauth"), Qt::CaseInsensitive);
    });
    if (data.hasUrls() && (readableUrl || !data.hasImage())) {
        QStringList links;
        for (const QUrl &url : urls) {
            if (url.isLocalFile()) {
                addFile(url.toLocalFile());
            } else if (url.scheme().startsWith(QLatin1String("otpauth"), Qt::CaseInsensitive)) {
                links << url.toString(QUrl::FullyEncoded);
            } else {
                ++_inputs;
                _problems << QStringLiteral("%1: only files on this computer and otpauth:// links "
                                            "can be imported.")
                                 .arg(url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery |
                                                          QUrl::RemoveFragment));
            }
        }
        if (!links.isEmpty())
            addPastedText(links.join(QLatin1Char('\n')), QStringLiteral("Dropped link"));
        return;
    }
    if (data.hasImage()) {
        ++_inputs;
        addImage(qvariant_cast<QImage>(data.imageData()), QStringLiteral("Dropped image"));
        return;
    }
    if (data.hasText()) {
        ++_inputs;
        addPastedText(data.text(), {});
        return;
    }
    ++_inputs;
    _problems << QStringLiteral("The dropped data holds no file, image or text to import.");
}

bool ImportInputs::addScreens()
{
    ++_inputs;
    const std::vector<QImage> screens = Services::instance().screenGrabber().grabScreens();
    if (screens.empty()) {
        _problems << QStringLiteral(
            "The screen could not be captured here (some desktops, such as Wayland ones, do not "
            "allow it). Use Paste or Choose a file… instead.");
        return false;
    }
    QStringList texts;
    for (const QImage &screen : screens)
        texts << Services::instance().qrCodec().decode(screen);
    texts.removeDuplicates();
    if (texts.isEmpty())
        _problems << QStringLiteral("No QR code found on the screen.");
    else
        _scan.addQrTexts(texts, QStringLiteral("Screen"));
    return true;
}

void ImportInputs::addImage(const QImage &image, const QString &source)
{
    if (image.isNull()) {
        _problems << QStringLiteral("%1: the image could not be read.").arg(source);
        return;
    }
    if (qint64(image.width()) * qint64(image.height()) > maxQrImagePixels) {
        _problems << QStringLiteral("%1: the image is larger than 64 megapixels and was not read.")
                         .arg(source);
        return;
    }
    const QStringList texts = Services::instance().qrCodec().decode(image);
    if (texts.isEmpty()) {
        _problems << QStringLiteral("%1: %2").arg(source, noQrCode);
        return;
    }
    _scan.addQrTexts(texts, source);
}

void ImportInputs::addPastedText(const QString &text, const QString &source)
{
    // The same bound as a file's: text is two bytes a character.
    if (text.size() > maxImportFileBytes / 2) {
        _problems << QStringLiteral("The text is longer than 8 million characters and was not "
                                    "read.");
        return;
    }
    _scan.addText(text, source);
}

ImportFindings ImportInputs::findings() const
{
    ImportFindings found = _scan.findings();
    found.problems << _problems;
    return found;
}

void ImportInputs::clear()
{
    _scan.clear();
    _problems.clear();
    _inputs = 0;
}

} // namespace pendrel::app
