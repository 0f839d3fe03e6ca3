// The import screen with fake clipboard, QR codec and screen grabber: what
// it lists before anything is stored, what "IMPORT" stores (the ticked new
// accounts, in one write), the messages of bad inputs, and the ways in from
// the home screen (Ctrl+V, drops).

#include "FakeServices.h"
#include "TestStore.h"

#include "pages/HomePage.h"
#include "pages/ImportPage.h"
#include "routes/AppPages.h"
#include "widgets/Navigator.h"
#include "widgets/ToastQueue.h"

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

using namespace pendrel;
using namespace pendrel::app;
using namespace pendrel::test;

namespace {

// The optional parameters are left out, so this link's row shows the values assumed for them: 6
// digits, every 30 s, SHA1.
const QString totpLink = QStringLiteral(
    "otpauth://totp/Example:alice@example.com?secret=JBFHX9CSUMMI2IFV&issuer=Example");
const QString hotpLink =
    QStringLiteral("otpauth://hotp/Counter:bob?secret="
                   "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&issuer=Counter&counter=1");
// No issuer here, and digits, period and algorithm all differ from what the first link gets by
// default. Its row is therefore named plain "carol" and reads 8 digits, every 60 s, SHA256.
const QString sha256Link = QStringLiteral(
    "otpauth://totp/carol?secret=KRSXG5CTMVRXEZLU&algorithm=SHA256&digits=8&period=60");
// The remark and the blank line between the links must not turn into entries: tests that paste
// this text expect exactly two.
const QString pastedText = QStringLiteral("# two accounts\n%1\n\n%2\n").arg(totpLink, hotpLink);

// Every test starts on the import screen with the home screen beneath it, so a finished import or
// Escape has a place to return to. The pages come from the real route table; the services behind
// them are the fakes in env.
class ImportScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        navigator.resize(1200, 800);
        navigator.show();
        navigator.push(QStringLiteral("/home"));
        navigator.push(QStringLiteral("/import"));
        // Runs the events that showing the window and pushing the pages have queued, before a test
        // looks at the page.
        QCoreApplication::processEvents();
    }

    // The cast gives null when another screen is on top. Tests that change the screen therefore
    // check the route with ASSERT_EQ before they use page() again.
    ImportPage *page() const { return qobject_cast<ImportPage *>(navigator.currentPage()); }
    HomePage *home() const { return qobject_cast<HomePage *>(navigator.currentPage()); }
    // The search covers the current page alone, so a control of the same name on the home screen
    // beneath is not found. A wrong name or type gives null.
    template <typename T = QWidget> T *control(const QString &name) const
    {
        return navigator.currentPage()->findChild<T *>(name);
    }
    QString toast() const { return ToastQueue::instance().currentMessage(); }
    // click() does nothing on a disabled button. The refusals expected for an empty or unticked
    // list thus also show that the button stays enabled in those states.
    void pressImport() const { control<QPushButton>(QStringLiteral("importButton"))->click(); }

    // The texts the list shows under one object name, in order.
    QStringList texts(const QString &name) const
    {
        QStringList shown;
        for (const QLabel *label : navigator.currentPage()->findChildren<QLabel *>(name))
            shown << label->text();
        return shown;
    }
    // Looked up afresh on each call, so a test sees the boxes as its last step left them. An index
    // counts boxes, not rows: an entry that is already stored has a row but no box.
    QList<QCheckBox *> checks() const
    {
        return navigator.currentPage()->findChildren<QCheckBox *>(QStringLiteral("importCheck"));
    }
    // The secrets come back as the records hold them, with no change of case or spacing. The test
    // of duplicates relies on this to tell the old record from a second copy.
    QStringList storedSecrets() const
    {
        QStringList secrets;
        for (const auto &record : store.box().values())
            secrets << record->secretKey;
        return secrets;
    }

    // The file is closed, and so flushed, when the QFile goes out of scope at the return. The page
    // can then read the whole content by its path.
    QString writeFile(const QString &name, const QByteArray &data) const
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return path;
    }
    // A PNG that the fake codec reads `codes` from (none: a picture without
    // QR codes).
    QString qrImage(const QString &name, const QStringList &codes) const
    {
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        // The codes travel as a text entry of the PNG, one per line, which survives saving and
        // loading. The picture itself stays a white square.
        if (!codes.isEmpty())
            image.setText(QStringLiteral("qr"), codes.join(QLatin1Char('\n')));
        const QString path = folder.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    // A small valid PNG whose header claims `width` x `height` pixels.
    QString claimedSizePng(const QString &name, quint32 width, quint32 height) const
    {
        // The pixel data remains that of a 40 x 40 picture and the file stays small. Only the size
        // in the header changes, so a refusal has to come from reading the header.
        QFile file(qrImage(name, {}));
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // The IHDR chunk: length at 8, type at 12, width at 16, height at
        // 20, its CRC over type and data at 29.
        const auto put = [&bytes](int at, quint32 value) {
            // PNG numbers are big-endian, so the highest byte goes first. For 8000, which is
            // 0x1F40, the shifts 24, 16, 8 and 0 give the bytes 00 00 1F 40.
            for (int i = 0; i < 4; ++i)
                bytes[at + i] = char((value >> (24 - 8 * i)) & 0xff);
        };
        put(16, width);
        put(20, height);
        // The sum covers 4 bytes of type and 13 of data, 17 in all from offset 12, which ends just
        // before the CRC at 29. It has to follow both size changes, or the header would fail its
        // own check and the file would count as damaged, not as too large.
        put(29, quint32(crc32(0, reinterpret_cast<const Bytef *>(bytes.constData() + 12), 17)));
        // readAll() left the position at the end, so without this the changed bytes would be
        // appended. The length is unchanged, so the write covers the old content exactly.
        file.seek(0);
        file.write(bytes);
        return file.fileName();
    }

    // Sends the two events straight to the widget, entering first, as a real drag would. A drop
    // counts only where the entering drag was accepted. The failed assertion leaves just this
    // helper, not the test that called it.
    void drop(QWidget *target, QMimeData &data) const
    {
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(target, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(target, &dropped);
    }

    // Members are built in this order and destroyed in reverse, so the navigator and its pages go
    // before the store and the fake services they work with.
    AppTestEnvironment env;
    TestStore store;
    Navigator navigator{AppPages::routes()};
    QTemporaryDir folder;
};

} // namespace

TEST_F(ImportScreen, PastedLinksAreListedAndOnlyTheTickedOnesAreStoredInOneWrite)
{
    env.clipboard->userCopies(pastedText);
    QTest::keyClick(page(), Qt::Key_V, Qt::ControlModifier);

    EXPECT_EQ(texts(QStringLiteral("importName")),
              (QStringList{QStringLiteral("Example: alice@example.com"),
                           QStringLiteral("Counter: bob")}));
    EXPECT_EQ(texts(QStringLiteral("importDetails")),
              (QStringList{QStringLiteral("TOTP · 6 digits · every 30 s · SHA1"),
                           QStringLiteral("HOTP · 6 digits · counter 1 · SHA1")}));
    ASSERT_EQ(checks().size(), 2);
    EXPECT_TRUE(checks()[0]->isChecked() && checks()[1]->isChecked());
    // Nothing is stored before the user confirms.
    EXPECT_TRUE(storedSecrets().isEmpty());

    // Both boxes start ticked, so this click unticks the TOTP account and leaves the HOTP one to
    // be imported.
    checks()[0]->click();
    int writes = 0;
    // The callback runs once per batch and ignores how many changes the batch holds, so the
    // counter measures writes, not accounts. The subscription is held in a variable to keep the
    // watch alive past the import.
    const Subscription watch =
        store.box().watchBatches([&writes](std::span<const BoxChange>) { ++writes; });
    pressImport();
    // Delivers what the import has posted, so that the batch is counted before the checks below.
    QCoreApplication::sendPostedEvents();

    EXPECT_EQ(storedSecrets(), QStringList{QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ")});
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(navigator.routeNames(), QStringList{QStringLiteral("/home")});
    EXPECT_EQ(toast(), QStringLiteral("1 account was imported."));
}

TEST_F(ImportScreen, AStoredSecretIsShownAsAlreadyAddedAndNotAddedAgain)
{
    // The same key typed in lower case with spaces.
    store.add({OTPCollection::create({.accountName = QStringLiteral("old"),
                                      .secretKey = QStringLiteral("jbsw y3dp ehpk 3pxp")})});
    // Three links, of which the first has the stored key in another spelling: the comparison has
    // to ignore case and spaces.
    env.clipboard->userCopies(QStringList{totpLink, hotpLink, sha256Link}.join(QLatin1Char('\n')));
    page()->paste();

    EXPECT_EQ(texts(QStringLiteral("importDetails")),
              (QStringList{QStringLiteral("TOTP · 6 digits · every 30 s · SHA1 · already added"),
                           QStringLiteral("HOTP · 6 digits · counter 1 · SHA1"),
                           QStringLiteral("TOTP · 8 digits · every 60 s · SHA256")}));
    // The stored one has no box to tick.
    EXPECT_EQ(checks().size(), 2);

    pressImport();
    // One old record plus the two new ones. A second copy of the stored key would make it four.
    EXPECT_EQ(store.box().size(), 3);
    // The old record keeps its lower-case spelling with spaces, so a match for the link's spelling
    // could only come from adding it again.
    EXPECT_EQ(storedSecrets().count(QStringLiteral("JBFHX9CSUMMI2IFV")), 0);
    EXPECT_EQ(toast(), QStringLiteral("2 accounts were imported."));
}

TEST_F(ImportScreen, LeavingOrUntickingEverythingStoresNothing)
{
    env.clipboard->userCopies(pastedText);
    page()->paste();
    // The boxes start ticked, so one click on each leaves nothing chosen. The loop takes the list
    // once, before the first click.
    for (QCheckBox *check : checks())
        check->click();
    pressImport();
    EXPECT_EQ(toast(), QStringLiteral("No account is ticked for import."));
    // The refusal keeps the screen open, so the user can still tick something.
    EXPECT_EQ(navigator.currentRouteName(), QStringLiteral("/import"));

    QTest::keyClick(page(), Qt::Key_Escape);
    EXPECT_EQ(navigator.currentRouteName(), QStringLiteral("/home"));
    EXPECT_TRUE(storedSecrets().isEmpty());
}

TEST_F(ImportScreen, EachBadInputGetsItsMessageAndStoresNothing)
{
    // Of these inputs, this is the one whose pixels get as far as the codec. It accounts for the
    // single decode counted at the end.
    const QString noCodes = qrImage(QStringLiteral("photo.png"), {});
    // 16 << 20 is 16777216 bytes, exactly 16 MiB. The extra byte makes this the smallest file over
    // the limit.
    const QString huge = writeFile(QStringLiteral("huge.txt"), QByteArray((16 << 20) + 1, 'a'));
    // 64.8 million pixels: over 64 megapixels, though under 64 × 2^20.
    const QString wide = claimedSizePng(QStringLiteral("wide.png"), 8000, 8100);
    // Just a path: nothing is created there, so opening it fails.
    const QString missing = folder.filePath(QStringLiteral("missing.txt"));
    // A named pipe without a writer: opening it would never return.
    const QString pipe = folder.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const struct {
        QString path;
        QString message;
    } cases[] = {
        {noCodes, QStringLiteral("photo.png: No QR code found in this image.")},
        {huge, QStringLiteral("huge.txt: the file is larger than 16 MiB and was not read.")},
        {wide,
         QStringLiteral("wide.png: the image is larger than 64 megapixels and was not read.")},
        {missing, QStringLiteral("missing.txt: the file could not be opened")},
        {pipe, QStringLiteral("pipe: only files can be imported, not folders or devices.")},
    };
    for (const auto &input : cases) {
        SCOPED_TRACE(input.path.toStdString());
        // Drops the problem of the previous input, as exactly one is expected in each round.
        page()->clearList();
        // The path is queued as the answer of the file dialog before chooseFile() asks for it.
        env.dialogs->openAnswers << input.path;
        page()->chooseFile();
        const QStringList problems = texts(QStringLiteral("importProblem"));
        ASSERT_EQ(problems.size(), 1);
        // Compared by its beginning, so that a message may go on with further detail, such as the
        // reason why a file did not open.
        EXPECT_TRUE(problems[0].startsWith(input.message)) << problems[0].toStdString();
        EXPECT_TRUE(page()->candidates().empty());
        pressImport();
        EXPECT_EQ(toast(), QStringLiteral("There is nothing to import yet."));
        // Without this, the same text left from one round would satisfy the toast check of the
        // next, even if IMPORT had said nothing.
        ToastQueue::instance().clear();
    }
    // The large image was refused from its header: no pixels reached the codec.
    EXPECT_EQ(env.qrCodec->decodes, 1);
    EXPECT_TRUE(storedSecrets().isEmpty());
}

TEST_F(ImportScreen, ScanningTheScreensReadsTheirCodesOrSaysWhyItCannot)
{
    // No grabs, as on Wayland: the other ways in are named.
    control<QPushButton>(QStringLiteral("scanScreenButton"))->click();
    ASSERT_EQ(texts(QStringLiteral("importProblem")).size(), 1);
    EXPECT_TRUE(texts(QStringLiteral("importProblem"))[0].contains(QStringLiteral("Wayland")));
    EXPECT_TRUE(texts(QStringLiteral("importProblem"))[0].contains(
        QStringLiteral("Paste or Choose a file")));

    // Clears the message about the failed scan too; the check at the end expects no problem in the
    // list.
    page()->clearList();
    QImage first = env.qrCodec->encode(totpLink);
    QImage second = env.qrCodec->encode(hotpLink);
    // One code on each of two screens. Two candidates show that the scan goes on after the first
    // screen that has a code.
    env.screenGrabber->screens = {first, second};
    page()->scanScreens();
    EXPECT_EQ(page()->candidates().size(), 2u);
    EXPECT_TRUE(texts(QStringLiteral("importProblem")).isEmpty());
}

TEST_F(ImportScreen, FilesAndDropsAddToTheListAndKeepTheTicks)
{
    env.dialogs->openAnswers << qrImage(QStringLiteral("code.png"), {totpLink});
    control<QPushButton>(QStringLiteral("chooseFileButton"))->click();
    ASSERT_EQ(checks().size(), 1);
    // Unticked before more entries arrive, so that the check after the drop can tell whether
    // adding them resets earlier choices.
    checks()[0]->click();

    // A text file of links dropped on the screen joins the list.
    QMimeData data;
    // The second link ends the file without a line break and must still be read.
    data.setUrls({QUrl::fromLocalFile(writeFile(
        QStringLiteral("links.txt"), (hotpLink + QLatin1Char('\n') + sha256Link).toUtf8()))});
    drop(page(), data);
    ASSERT_EQ(checks().size(), 3);
    EXPECT_FALSE(checks()[0]->isChecked());
    EXPECT_TRUE(checks()[1]->isChecked() && checks()[2]->isChecked());

    // An image dragged from a web page: its address cannot be read, its
    // pixels can.
    page()->clearList();
    QMimeData webImage;
    webImage.setUrls({QUrl(QStringLiteral("https://example.com/code.png"))});
    webImage.setImageData(env.qrCodec->encode(sha256Link));
    drop(page(), webImage);
    EXPECT_EQ(texts(QStringLiteral("importName")), QStringList{QStringLiteral("carol")});
    EXPECT_TRUE(texts(QStringLiteral("importProblem")).isEmpty());
}

TEST_F(ImportScreen, TheKeyboardAloneTicksAndImports)
{
    env.clipboard->userCopies(pastedText);
    // The key goes to the focused widget, a button, not to the page itself. The paste shortcut
    // must work from there as well.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    // The list's new rows show once the event loop runs.
    QCoreApplication::processEvents();
    const auto focused = [] { return QApplication::focusWidget()->objectName(); };
    EXPECT_EQ(focused(), QStringLiteral("chooseFileButton"));
    QStringList stops;
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        stops << focused();
    }
    EXPECT_EQ(stops,
              (QStringList{QStringLiteral("pasteButton"), QStringLiteral("scanScreenButton"),
                           QStringLiteral("importCheck"), QStringLiteral("importCheck"),
                           QStringLiteral("clearListButton"), QStringLiteral("importButton")}));
    // Back to the second box: Space unticks it, Enter on IMPORT imports.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    // Two steps back from IMPORT: over the clear button to the second box, which is the HOTP
    // account.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_FALSE(checks()[1]->isChecked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The secret of the first link, whose box stayed ticked.
    EXPECT_EQ(storedSecrets(), QStringList{QStringLiteral("JBFHX9CSUMMI2IFV")});
    EXPECT_EQ(navigator.routeNames(), QStringList{QStringLiteral("/home")});
}

TEST_F(ImportScreen, CtrlVOnTheHomeScreenOpensTheImportUnlessTheSearchFieldTakesIt)
{
    // With nothing stored, the home screen hides its search field, and a hidden field cannot take
    // the focus. One account brings it on show.
    store.add({OTPCollection::create(
        {.accountName = QStringLiteral("old"), .secretKey = QStringLiteral("KRSXG5CT")})});
    // Takes the import screen away, so that home() finds the home screen on top.
    navigator.pop();
    env.clipboard->userCopies(pastedText);

    // The search field pastes into itself.
    auto *search = home()->searchField();
    search->setFocus();
    QTest::keyClick(search, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(navigator.currentRouteName(), QStringLiteral("/home"));

    home()->setFocus();
    QTest::keyClick(home(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(navigator.currentRouteName(), QStringLiteral("/import"));
    // The shortcut opens the screen and hands it the clipboard in one step: both links are listed
    // without a second paste.
    EXPECT_EQ(page()->candidates().size(), 2u);
}

TEST_F(ImportScreen, ADropOnTheHomeScreenOpensTheImportWithIt)
{
    navigator.pop();
    QMimeData data;
    data.setUrls(
        {QUrl::fromLocalFile(writeFile(QStringLiteral("links.txt"), pastedText.toUtf8()))});
    drop(home(), data);
    ASSERT_EQ(navigator.currentRouteName(), QStringLiteral("/import"));
    EXPECT_EQ(page()->candidates().size(), 2u);
    // A drop fills the list but confirms nothing, just like a paste on the import screen.
    EXPECT_TRUE(storedSecrets().isEmpty());
}
