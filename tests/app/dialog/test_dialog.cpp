// The account dialog as a card opens it: rename, details, the QR code and
// link, remove, and the ways of closing it without saving.

#include "FakeServices.h"
#include "TestStore.h"

#include "components/OTPAccountDialog.h"
#include "components/OTPCollectionComponent.h"
#include "import/ImportError.h"
#include "import/KeyUri.h"
#include "platform/ZXingQrCodec.h"
#include "widgets/FormField.h"
#include "widgets/ModalDialogHost.h"
#include "widgets/SelectableText.h"
#include "widgets/TabStops.h"
#include "widgets/ToastQueue.h"

#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>
#include <algorithm>
#include <gtest/gtest.h>

using namespace pendrel;
using namespace pendrel::app;
using namespace pendrel::test;

namespace {

// Drives the dialog the way a user reaches it, through the edit button of a real card. open() may
// be called repeatedly in one test: each call stores another account and replaces the window,
// while the store keeps the earlier records.
class Dialog : public ::testing::Test {
protected:
    // The real codec, so that the drawn code is read as a phone would.
    Dialog() { Services::instance().registerQrCodec(std::make_unique<ZXingQrCodec>()); }

    // A window with one card for a stored account; the card's edit button
    // opens the dialog.
    ModalDialogHost *open(OTPCollection::Fields fields, int windowWidth = 1000)
    {
        record = OTPCollection::create(std::move(fields));
        store.add({record});
        // Replacing the window also deletes the previous card and dialog, which are its children.
        // Pointers to widgets from an earlier round must not be used after this.
        window = std::make_unique<QWidget>();
        window->resize(windowWidth, 700);
        card = new OTPCollectionComponent(record, window.get());
        card->setGeometry(20, 20, 320, 185);
        window->show();
        card->findChild<QToolButton *>(QStringLiteral("editButton"))->click();
        // Null if the click opened no dialog, which is why callers wrap open() in ASSERT_TRUE
        // before touching the host.
        host = window->findChild<ModalDialogHost *>();
        // Jumps to the end of the opening animation so that geometry is final without waiting for
        // it.
        if (host)
            host->transition()->setCurrentTime(ModalDialogHost::transitionMilliseconds);
        QCoreApplication::sendPostedEvents();
        return host;
    }

    FormField *nameField() const
    {
        return host->findChild<FormField *>(QStringLiteral("accountNameField"));
    }
    void setName(const QString &text)
    {
        // Selecting everything first makes the typed text replace the old name. With empty text no
        // key is typed, so the Backspace below deletes the selection instead.
        nameField()->lineEdit()->selectAll();
        QTest::keyClicks(nameField()->lineEdit(), text);
        if (text.isEmpty())
            QTest::keyClick(nameField()->lineEdit(), Qt::Key_Backspace);
    }
    void clickSave() { host->findChild<QToolButton *>(QStringLiteral("saveButton"))->click(); }
    void showDetails()
    {
        host->findChild<QPushButton *>(QStringLiteral("showDetailsButton"))->click();
        QCoreApplication::sendPostedEvents();
    }
    bool closed()
    {
        // A closed dialog is deleted through a deferred delete, which has to be asked for by type
        // here because no event loop is running to deliver it. The QPointer then turns null by
        // itself.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return host.isNull();
    }
    template <typename Widget> Widget *child(const char *name) const
    {
        return host->findChild<Widget *>(QString::fromLatin1(name));
    }
    void showQrCode()
    {
        child<QPushButton>("showQrCodeButton")->click();
        // The pressed button removes itself by a deferred delete; delivering it now lets the test
        // see the dialog as it stays.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The records as a restarted app would read them.
    std::vector<OTPCollectionPtr> reread() { return store.reopen().values(); }
    QString toast() const { return ToastQueue::instance().currentMessage(); }

    // Declared first so that the fake services outlive the store and the widgets that use them.
    AppTestEnvironment env;
    TestStore store;
    std::unique_ptr<QWidget> window;
    OTPCollectionPtr record;
    // Owned by the window, like the dialog host.
    OTPCollectionComponent *card = nullptr;
    // A QPointer and not a raw pointer, since closed() relies on it becoming null when the dialog
    // is deleted.
    QPointer<ModalDialogHost> host;
};

} // namespace

TEST_F(Dialog, OpensOverABackdropWithTheNameFieldFocused)
{
    // A window 1000 wide gets a panel of 600, one pixel less gets 500, and a window of 599 is
    // filled by its panel.
    const struct {
        int windowWidth;
        int panelWidth;
    } cases[] = {{1000, 600}, {999, 500}, {599, 599}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.windowWidth);
        ASSERT_TRUE(open({.accountName = QStringLiteral("me")}, c.windowWidth));
        EXPECT_EQ(host->geometry(), window->rect());
        EXPECT_EQ(host->panel()->width(), c.panelWidth);
        EXPECT_EQ(host->transition()->duration(), 400);
        EXPECT_EQ(nameField()->text(), QStringLiteral("me"));
        // Asks the window for its focus child, which is set even if the window system never
        // activates the window.
        EXPECT_EQ(window->focusWidget(), nameField()->lineEdit());
        // Tab goes round the dialog's controls and never reaches the card beneath.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
            EXPECT_TRUE(host->isAncestorOf(window->focusWidget()));
        }
    }
}

TEST_F(Dialog, BackdropClickAndEscapeCloseWithoutSaving)
{
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "backdrop");
        ASSERT_TRUE(open({.accountName = QStringLiteral("me")}));
        int saves = 0;
        // The subscription lasts as long as this variable, so it ends with the round. It is taken
        // after open(), which keeps the saving of the account itself out of the count.
        Subscription watch = store.box().watch([&saves](const BoxChange &) { ++saves; });
        setName(QStringLiteral("typed"));
        // A press on the panel itself keeps the dialog.
        QTest::mouseClick(host, Qt::LeftButton, {}, host->panel()->geometry().center());
        EXPECT_FALSE(closed());
        if (escape)
            QTest::keyClick(nameField()->lineEdit(), Qt::Key_Escape);
        else
            QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_TRUE(closed());
        // Gives a save that was merely queued the chance to be counted before zero is expected.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(saves, 0);
        EXPECT_EQ(record->accountName, QStringLiteral("me"));
    }
}

// The name goes unchanged into both the store and the message, without trimming or escaping. Three
// typed spaces therefore give a message that starts with four.
TEST_F(Dialog, SaveWritesTheNameAsTypedAndReports)
{
    const struct {
        const char *typed;
        const char *message;
    } cases[] = {
        {"me", "me has been updated."}, // unchanged: still written
        {"   ", "    has been updated."},
        {"<h1>Big</h1><img src=x>", "<h1>Big</h1><img src=x> has been updated."},
        {"New Name", "New Name has been updated."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // Without this the message checked could be the one left by the previous round.
        ToastQueue::instance().clear();
        ASSERT_TRUE(open({.accountName = QStringLiteral("me")}));
        int saves = 0;
        Subscription watch = store.box().watch([&saves](const BoxChange &) { ++saves; });
        setName(QString::fromUtf8(c.typed));
        clickSave();
        EXPECT_TRUE(closed());
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(saves, 1);
        EXPECT_EQ(toast(), QString::fromUtf8(c.message));
        // A name is shown as typed, never read as markup.
        const auto *shown = window->findChild<QLabel *>(QStringLiteral("toast"));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->textFormat(), Qt::PlainText);
        // Each round adds a new account, so the one just renamed is the last in the box.
        EXPECT_EQ(store.box().values().back()->accountName, QString::fromUtf8(c.typed));
    }
    EXPECT_EQ(reread().back()->accountName, QStringLiteral("New Name"));
}

TEST_F(Dialog, ANameOverItsLimitIsRefusedNotCutAndTheDialogStays)
{
    ASSERT_TRUE(open({.accountName = QStringLiteral("me")}));
    // One character over the limit. A field that cut its input would keep 1024 characters and save
    // a name the user did not choose, so the dialog must refuse it and say why.
    nameField()->lineEdit()->setText(QString(1025, QLatin1Char('n')));
    clickSave();
    // An assertion, because the lines below reach into the dialog and need it to exist.
    ASSERT_FALSE(closed());
    EXPECT_EQ(nameField()->errorText(),
              QStringLiteral("Account name is longer than 1024 characters"));
    EXPECT_EQ(record->accountName, QStringLiteral("me"));
}

TEST_F(Dialog, EmptyNameIsRefusedAndTheDialogStays)
{
    ASSERT_TRUE(open({.accountName = QStringLiteral("me")}));
    setName(QString());
    // The message appears as soon as the field is emptied, before Save is pressed.
    EXPECT_EQ(nameField()->errorText(), QStringLiteral("Account name is required"));
    clickSave();
    EXPECT_FALSE(closed());
    EXPECT_EQ(record->accountName, QStringLiteral("me"));
    EXPECT_TRUE(toast().isEmpty());
}

// TOTP accounts show their period and HOTP accounts their counter. The issuer row is left out when
// there is no issuer and also when the issuer is the word manual. The secret is shown as stored,
// in lower case if it was given so.
TEST_F(Dialog, DetailsShowTheRowsOfTheAccountsTypeAndIssuer)
{
    const struct {
        const char *name;
        OTPCollection::Fields fields;
        QStringList labels;
        QStringList values;
    } cases[] = {
        {"TOTP with an issuer",
         {.otpType = QStringLiteral("totp"),
          .periodSeconds = 60,
          .otpLength = 8,
          .secretKey = QStringLiteral("jbakq3syrdoz7pza"),
          .algorithm = QStringLiteral("SHA256"),
          .issuerName = QStringLiteral("GitHub")},
         {QStringLiteral("Issuer"), QStringLiteral("Secret key"),
          QStringLiteral("Period in seconds (30-60)"), QStringLiteral("Algorithm"),
          QStringLiteral("Digits"), QStringLiteral("Method")},
         {QStringLiteral("GitHub"), QStringLiteral("jbakq3syrdoz7pza"), QStringLiteral("60"),
          QStringLiteral("SHA256"), QStringLiteral("8"), QStringLiteral("TOTP")}},
        {"HOTP with the issuer manual",
         {.otpType = QStringLiteral("hotp"),
          .currentCounter = 42,
          .secretKey = QStringLiteral("KEY"),
          .issuerName = QStringLiteral("manual")},
         {QStringLiteral("Secret key"), QStringLiteral("Current Counter"),
          QStringLiteral("Algorithm"), QStringLiteral("Digits"), QStringLiteral("Method")},
         {QStringLiteral("KEY"), QStringLiteral("42"), QStringLiteral("SHA1"), QStringLiteral("6"),
          QStringLiteral("HOTP")}},
        {"TOTP without an issuer",
         {.secretKey = QStringLiteral("KEY")},
         {QStringLiteral("Secret key"), QStringLiteral("Period in seconds (30-60)"),
          QStringLiteral("Algorithm"), QStringLiteral("Digits"), QStringLiteral("Method")},
         {QStringLiteral("KEY"), QStringLiteral("30"), QStringLiteral("SHA1"), QStringLiteral("6"),
          QStringLiteral("TOTP")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(open(c.fields));
        // Remove does not exist until the details are shown, so an account cannot be deleted from
        // the first view.
        EXPECT_EQ(host->findChild<QPushButton *>(QStringLiteral("removeButton")), nullptr);
        // Watches the button so that its deletion, and not just its hiding, can be seen.
        QPointer<QPushButton> showButton =
            host->findChild<QPushButton *>(QStringLiteral("showDetailsButton"));
        showDetails();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(showButton.isNull());

        QStringList labels, values;
        for (QLabel *label : host->findChildren<QLabel *>(QStringLiteral("detailLabel")))
            labels << label->text();
        for (SelectableText *value :
             host->findChildren<SelectableText *>(QStringLiteral("detailValue")))
            values << value->text();
        // Compared as whole lists, so the order of the rows counts and an extra row fails too.
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(values, c.values);
        auto *remove = host->findChild<QPushButton *>(QStringLiteral("removeButton"));
        ASSERT_TRUE(remove);
        // A widget counts as visible only if its parents are visible as well.
        EXPECT_TRUE(remove->isVisible());
    }
}

TEST_F(Dialog, DetailValuesOfferOnlyCopyAndSelectAllAndCopyAsSecret)
{
    ASSERT_TRUE(open({.secretKey = QStringLiteral("JBFHX9CSUMMI2IFV")}));
    showDetails();
    // The first value is the secret because this account has no issuer, whose row would come
    // before it.
    auto *secret = host->findChildren<SelectableText *>(QStringLiteral("detailValue")).front();
    // The caller owns the menu, so it is held here and freed with the test.
    std::unique_ptr<QMenu> menu(secret->createContextMenu());
    QStringList entries;
    for (QAction *action : menu->actions())
        entries << action->text();
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Copy"), QStringLiteral("Select All")}));

    // The first six characters, JBSWY3, are what the shortcut has to copy; the menu then copies
    // the whole key. Both paths must reach the fake clipboard.
    secret->setSelection(0, 6);
    QTest::keyClick(secret, Qt::Key_C, Qt::ControlModifier);
    menu->actions().at(1)->trigger(); // Select All
    menu->actions().at(0)->trigger(); // Copy
    EXPECT_EQ(env.clipboard->texts,
              (QStringList{QStringLiteral("JBSWY3"), QStringLiteral("JBFHX9CSUMMI2IFV")}));
    // The copied key disappears after the default delay, which shows that the copy went through
    // the clipboard guard.
    env.time->advance(qint64(AppSettings{}.clipboardClearSeconds) * 1000);
    EXPECT_TRUE(env.clipboard->current.isEmpty());
}

TEST_F(Dialog, RemoveReportsTheStoredNameNotTheEditedOne)
{
    ASSERT_TRUE(open({.accountName = QStringLiteral("stored name")}));
    // Typed but never saved, so the message must still use the name the store knows.
    setName(QStringLiteral("edited"));
    showDetails();
    host->findChild<QPushButton *>(QStringLiteral("removeButton"))->click();
    EXPECT_TRUE(closed());
    EXPECT_EQ(toast(), QStringLiteral("stored name has been removed."));
    EXPECT_FALSE(record->isStored());
    // Read again from the file, so the account is gone from disk as well as from memory.
    EXPECT_TRUE(reread().empty());
}

TEST_F(Dialog, QrCodeIsHiddenUntilAskedThenReadsBackAsTheAccount)
{
    // The period and algorithm differ from the defaults, and the name and issuer hold an at sign
    // and a space. A link that dropped a parameter or escaped text wrongly would not read back the
    // same.
    const OTPCollection::Fields fields{.accountName = QStringLiteral("ada@example.com"),
                                       .periodSeconds = 60,
                                       .secretKey = QStringLiteral("JBFHX9CSUMMI2IFV"),
                                       .algorithm = QStringLiteral("SHA512"),
                                       .issuerName = QStringLiteral("Ex ample")};
    ASSERT_TRUE(open(fields));
    EXPECT_FALSE(child<QPushButton>("showQrCodeButton"));
    showDetails();
    QPointer<QPushButton> show = child<QPushButton>("showQrCodeButton");
    ASSERT_TRUE(show);
    EXPECT_TRUE(show->isVisible());
    auto *image = child<QLabel>("qrCodeImage");
    auto *copy = child<QPushButton>("copyLinkButton");
    ASSERT_TRUE(image && copy);
    // The picture and the copy button already exist but stay hidden, so opening the details does
    // not expose the secret as a code.
    EXPECT_FALSE(image->isVisible());
    EXPECT_FALSE(copy->isVisible());

    // Pressed from the keyboard, the button gives way to the link's button,
    // which Tab reaches before Remove.
    show->setFocus();
    QTest::keyClick(show, Qt::Key_Space);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(show.isNull());
    EXPECT_TRUE(image->isVisible());
    // The pressed button is deleted, so keyboard focus must be handed on or it would be lost.
    EXPECT_EQ(window->focusWidget(), copy);
    const std::vector<QWidget *> stops = tabStopsIn(host);
    const auto copyAt = std::find(stops.begin(), stops.end(), copy);
    ASSERT_NE(copyAt, stops.end());
    // Checked before the next stop is read, since the copy button could be the last one.
    ASSERT_NE(copyAt + 1, stops.end());
    EXPECT_EQ((*(copyAt + 1))->objectName(), QStringLiteral("removeButton"));

    // Large enough for a camera, sharp, with its white quiet zone.
    const QImage drawn = image->pixmap().toImage();
    EXPECT_GE(drawn.width(), 200);
    EXPECT_LE(drawn.width(), 250);
    EXPECT_EQ(drawn.width(), drawn.height());
    EXPECT_EQ(drawn.pixel(0, 0), qRgb(255, 255, 255));
    // Decodes the pixels on screen rather than the text they were drawn from, so scaling or a
    // missing margin would show up here.
    const QStringList texts = ZXingQrCodec().decode(drawn);
    ASSERT_EQ(texts.size(), 1);
    const OTPCollectionFields read = parseKeyUri(texts.front());
    EXPECT_EQ(read.accountName, fields.accountName);
    EXPECT_EQ(read.issuerName, fields.issuerName);
    EXPECT_EQ(read.secretKey, fields.secretKey);
    EXPECT_EQ(read.algorithm, fields.algorithm);
    EXPECT_EQ(read.periodSeconds, fields.periodSeconds);
}

TEST_F(Dialog, CopyLinkCopiesExactlyTheLinkAsASecret)
{
    ASSERT_TRUE(open({.accountName = QStringLiteral("me"),
                      .secretKey = QStringLiteral("JBFHX9CSUMMI2IFV"),
                      .issuerName = QStringLiteral("Bank")}));
    showDetails();
    showQrCode();
    child<QPushButton>("copyLinkButton")->click();
    // A list with exactly one entry, so the link is copied once and with nothing around it.
    EXPECT_EQ(env.clipboard->texts, QStringList{keyUriFor(record->fields())});
    EXPECT_TRUE(env.clipboard->holdsSecret());
    EXPECT_EQ(toast(), QStringLiteral("Link copied to clipboard"));
    env.time->advance(qint64(AppSettings{}.clipboardClearSeconds) * 1000);
    EXPECT_TRUE(env.clipboard->current.isEmpty());
}

TEST_F(Dialog, AnAccountWithoutALinkShowsWhyInsteadOfACode)
{
    ASSERT_TRUE(open({.accountName = QStringLiteral("no key")}));
    QString reason;
    try {
        // An account without a secret key has no link, and this call throws. The message is taken
        // from the exception so that the test follows its wording; the dialog must show the same
        // text.
        keyUriFor(record->fields());
    } catch (const ImportError &error) {
        reason = error.message();
    }
    ASSERT_FALSE(reason.isEmpty());
    showDetails();
    showQrCode();
    auto *image = child<QLabel>("qrCodeImage");
    EXPECT_TRUE(image->isVisible());
    EXPECT_EQ(image->text(), reason);
    // The label holds the reason in place of a picture, and with no link there is nothing to copy.
    EXPECT_TRUE(image->pixmap().isNull());
    EXPECT_FALSE(child<QPushButton>("copyLinkButton")->isVisible());
}
