#pragma once
// What the user hands the import screen (a chosen or dropped file, the
// clipboard, dropped data, the screens' pictures) read into one ImportScan:
// files are read within the size limits, images go through the QR codec,
// everything else through the scan's text and export readers. Nothing is
// stored here, and every input that cannot be read becomes a problem.

#include "import/ImportScan.h"

#include <QImage>
#include <QString>
#include <QStringList>

class QMimeData;

namespace pendrel::app {

class ImportInputs {
public:
    // A file chosen or dropped: an image (PNG, JPEG, BMP, GIF, WebP) is read
    // for QR codes, any other file goes to the scan as it is.
    void addFile(const QString &path);
    // The clipboard's image, else its text.
    void addClipboard();
    // Dropped data: local files, links (otpauth:// ones read as text), an
    // image, or text.
    void addMimeData(const QMimeData &data);
    // Every QR code on every screen. False, with a problem that says so,
    // when the platform gives no picture of the screens.
    bool addScreens();

    // Whether dropped data holds anything addMimeData reads.
    static bool canTake(const QMimeData &data);

    // What every input so far describes, the problems of this unit after
    // those of the scan.
    ImportFindings findings() const;
    // True once anything was added.
    bool isEmpty() const { return _inputs == 0; }
    void clear();

private:
    void addImage(const QImage &image, const QString &source);
    void addPastedText(const QString &text, const QString &source);

    ImportScan _scan;
    QStringList _problems;
    int _inputs = 0;
};

} // namespace pendrel::app
