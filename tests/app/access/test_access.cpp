// What assistive tools see: the accessible tree of the home screen and the
// setup form (also while it moves in), walked as a screen reader walks it,
// and the tooltips of names and icon buttons.

#include "CardFixture.h"

#include "components/OTPCollectionComponent.h"
#include "pages/HomePage.h"
#include "pages/SetUpPage.h"
#include "routes/AppPages.h"
#include "widgets/ElidedLabel.h"
#include "widgets/LinkLabel.h"
#include "widgets/Navigator.h"
#include "widgets/ScreenSnapshot.h"
#include "widgets/VirtualCardGrid.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using namespace pendrel;
using namespace pendrel::app;
using namespace pendrel::test;

namespace {

// The expected code 279 037 follows from this secret and the time set in SetUp(); a change to
// either changes the code.
const QString rfcSecret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");

// Qt's accessibility cache owns the interface, so no test deletes it.
QAccessibleInterface *accessible(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

QString name(QAccessibleInterface *node)
{
    return node->text(QAccessible::Name);
}

// Every node under `root`, depth first, as a screen reader reaches them.
void collect(QAccessibleInterface *root, std::vector<QAccessibleInterface *> &nodes)
{
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface *child = root->child(i);
        // A fatal assertion leaves only the function it stands in, which must return void. That is
        // why the nodes come back through a parameter.
        ASSERT_NE(child, nullptr);
        // A parent goes in before its children, which gives the reading order.
        nodes.push_back(child);
        collect(child, nodes);
    }
}

// `root` itself is not in the list, only what lies below it.
std::vector<QAccessibleInterface *> tree(QWidget *root)
{
    std::vector<QAccessibleInterface *> nodes;
    collect(accessible(root), nodes);
    return nodes;
}

// The node a screen reader would find under `root` for `widget`.
QAccessibleInterface *nodeOf(QWidget *root, QObject *widget)
{
    // Searched from the root, not queried from the widget directly: a widget can have an interface
    // and still be out of a screen reader's reach, and that must fail here.
    for (QAccessibleInterface *node : tree(root)) {
        if (node->object() == widget)
            return node;
    }
    // Marks the test as failed but does not stop it. A caller that could go on with the null
    // result checks it with ASSERT_NE.
    ADD_FAILURE() << "not in the tree: " << widget->objectName().toStdString();
    return nullptr;
}

class Access : public CardFixture {
protected:
    // advance() takes a distance, so the present time is subtracted to land on a fixed moment.
    // 1,999,999,980 is a multiple of 30, which leaves 10 of the 30 seconds, the number the card
    // names expect.
    void SetUp() override
    {
        // RFC 6238's test time 2000000000 s: 20 s into a 30 s period, and
        // the 6-digit SHA-1 code there is known.
        env.time->advance(2'000'000'000'000 - env.time->nowMillis());
    }

    // The tests store their records first and then open the page, so that it has them from the
    // start.
    HomePage &openHome()
    {
        home = std::make_unique<HomePage>(store.box());
        home->resize(1200, 800);
        home->show();
        // Runs the events that showing the page has posted, such as layout, before a test looks
        // for cards.
        QCoreApplication::processEvents();
        return *home;
    }

    // Finds the card by the record's key, so the record must already be stored and have an integer
    // key.
    QWidget *card(const OTPCollectionPtr &record) const
    {
        return home->grid()->cardFor(*record->key()->integer());
    }
    // Goes through the tree as well, so it also shows that the button can be reached from the
    // page.
    QAccessibleInterface *button(const OTPCollectionPtr &record, const char *objectName) const
    {
        return nodeOf(home.get(),
                      card(record)->findChild<QToolButton *>(QLatin1String(objectName)));
    }

    // A member, so that the page outlives openHome() and the nodes a test holds stay valid until
    // it ends.
    std::unique_ptr<HomePage> home;
};

} // namespace

TEST_F(Access, CardsAreGroupsNamedByAccountCodeAndTimeLeftAsTheyTick)
{
    // Works by counter, not by time: its name has the code, grouped as 755 224, but no seconds
    // left.
    auto hotp = stored({.otpType = QStringLiteral("hotp"),
                        .accountName = QStringLiteral("me"),
                        .otpValue = QStringLiteral("755224"),
                        .currentCounter = 4,
                        .secretKey = rfcSecret,
                        .issuerName = QStringLiteral("Bank")});
    // Covers three rules at once: an inactive record's code is not read out, the issuer "manual"
    // is left out, and "jane DOE" is read as "Jane doe".
    auto masked = stored({.accountName = QStringLiteral("jane DOE"),
                          .secretKey = rfcSecret,
                          .issuerName = QStringLiteral("manual"),
                          .isActive = false});
    // Newest, so its card is made first and takes the fresh-account mark.
    auto github = freshlySaved({.accountName = QStringLiteral("octocat"),
                                .secretKey = rfcSecret,
                                .issuerName = QStringLiteral("GitHub")});
    openHome();

    const struct {
        OTPCollectionPtr record;
        QString group;
        QString account;
    } cases[] = {
        {github, QStringLiteral("GitHub, octocat, code 279 037, 10 seconds left"),
         QStringLiteral("GitHub (octocat)")},
        {hotp, QStringLiteral("Bank, me, code 755 224"), QStringLiteral("Bank (me)")},
        {masked, QStringLiteral("Jane doe, code hidden"), QStringLiteral("Jane doe")},
    };
    for (const auto &c : cases) {
        // Names the record in a failure message, since the checks below are the same lines for all
        // three.
        SCOPED_TRACE(c.group.toStdString());
        QAccessibleInterface *group = nodeOf(home.get(), card(c.record));
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->role(), QAccessible::Grouping);
        EXPECT_EQ(name(group), c.group);
        EXPECT_EQ(name(button(c.record, "copyButton")),
                  QStringLiteral("Copy code for ") + c.account);
        EXPECT_EQ(name(button(c.record, "refreshButton")),
                  QStringLiteral("New code for ") + c.account);
        EXPECT_EQ(name(button(c.record, "editButton")), QStringLiteral("Edit ") + c.account);
        // The counter stays with the refresh button, as its description.
        EXPECT_EQ(button(c.record, "refreshButton")->text(QAccessible::Description),
                  QString::number(c.record->currentCounter));
    }

    // The node is looked up once and asked again after each step, so the name has to follow the
    // clock and not the moment of the lookup.
    QAccessibleInterface *group = nodeOf(home.get(), card(github));
    // From 10 seconds down to 1, which also checks the singular "1 second".
    env.time->advance(9000);
    EXPECT_EQ(name(group), QStringLiteral("GitHub, octocat, code 279 037, 1 second left"));
    env.time->advance(1000); // the period ends: the code is masked
    EXPECT_EQ(name(group), QStringLiteral("GitHub, octocat, code hidden"));

    // The clock now stands at 2,000,000,010 s, again a multiple of 30, hence the full 30 seconds
    // after the click. The expected code is taken from the record, as only the first one is
    // written out here.
    QTest::mouseClick(card(github)->findChild<QToolButton *>(QStringLiteral("refreshButton")),
                      Qt::LeftButton);
    // A new period has begun: its code, with the whole period left.
    EXPECT_EQ(name(group), QStringLiteral("GitHub, octocat, code %1 %2, 30 seconds left")
                               .arg(github->otpValue.left(3), github->otpValue.mid(3)));
}

TEST_F(Access, IconButtonsSayTheirActionInATooltip)
{
    auto record = stored({.accountName = QStringLiteral("octocat"), .secretKey = rfcSecret});
    openHome();
    // The tooltips leave out the account that the accessible names carry: "Copy code" here, "Copy
    // code for GitHub (octocat)" there.
    const struct {
        const char *button;
        QString tip;
    } cases[] = {
        {"copyButton", QStringLiteral("Copy code")},
        {"refreshButton", QStringLiteral("New code")},
        {"editButton", QStringLiteral("Edit account")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(card(record)->findChild<QToolButton *>(QLatin1String(c.button))->toolTip(), c.tip)
            << c.button;
    // The # belongs to the object name itself; findChild() compares the whole name and knows no
    // selectors.
    EXPECT_EQ(home->findChild<QWidget *>(QStringLiteral("#openMenu"))->toolTip(),
              QStringLiteral("Open menu"));
    EXPECT_EQ(home->findChild<QWidget *>(QStringLiteral("#closeMenu"))->toolTip(),
              QStringLiteral("Close menu"));
}

TEST_F(Access, SearchGlyphIsLeftOutAndFooterLinksArePressableLinks)
{
    stored({.accountName = QStringLiteral("octocat"), .secretKey = rfcSecret});
    openHome();
    QAccessibleInterface *search = nodeOf(home.get(), home->searchField());
    EXPECT_EQ(search->role(), QAccessible::EditableText);
    EXPECT_EQ(name(search), QStringLiteral("Search"));
    QAccessibleInterface *glyph =
        nodeOf(home.get(), home->findChild<QWidget *>(QStringLiteral("searchIcon")));
    // The glyph is still a node of the tree, otherwise nodeOf() would fail. What makes a reader
    // pass over it is the invisible state together with the empty name and the Whitespace role.
    EXPECT_TRUE(glyph->state().invisible);
    EXPECT_TRUE(name(glyph).isEmpty());
    EXPECT_EQ(glyph->role(), QAccessible::Whitespace);

    // `opens` is only the end of the address, so the check does not depend on the site's host.
    const struct {
        const char *link;
        QString text;
        QString opens;
    } cases[] = {
        {"termsLink", QStringLiteral("Terms of Service"), QStringLiteral("/en/terms")},
        {"privacyLink", QStringLiteral("Privacy"), QStringLiteral("/en/privacy")},
        {"helpLink", QStringLiteral("Help"), QStringLiteral("/en/otp/help")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link);
        QAccessibleInterface *link =
            nodeOf(home.get(), home->findChild<LinkLabel *>(QLatin1String(c.link)));
        EXPECT_EQ(link->role(), QAccessible::Link);
        EXPECT_EQ(name(link), c.text);
        EXPECT_TRUE(link->state().linked);
        // Pressed the way an assistive tool does it, with no mouse event.
        link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // Guards last() against an empty list in the first round. In later rounds the list is
        // already filled, and a press without effect shows in the ending: "/en/terms" does not end
        // with "/en/privacy".
        ASSERT_FALSE(env.urls->opened.isEmpty());
        EXPECT_TRUE(env.urls->opened.last().endsWith(c.opens));
    }
}

TEST_F(Access, SetupTypeIsARadioGroupAndTheAlgorithmBoxIsLabelled)
{
    SetUpPage page(store.box());
    page.resize(1200, 800);
    page.show();
    auto *selector = page.findChild<QWidget *>(QStringLiteral("otpType"));
    QAccessibleInterface *group = nodeOf(&page, selector);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(name(group), QStringLiteral("Select the type of password you want to generate"));
    // Fatal, because the next two lines take both children without a check.
    ASSERT_EQ(group->childCount(), 2);
    QAccessibleInterface *totp = group->child(0);
    QAccessibleInterface *hotp = group->child(1);
    for (QAccessibleInterface *segment : {totp, hotp})
        EXPECT_EQ(segment->role(), QAccessible::RadioButton);
    EXPECT_EQ(name(totp), QStringLiteral("TOTP"));
    EXPECT_EQ(name(hotp), QStringLiteral("HOTP"));
    EXPECT_TRUE(totp->state().checked);
    EXPECT_FALSE(hotp->state().checked);

    // The same two nodes are read again afterwards: pressing one segment has to release the other.
    hotp->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(totp->state().checked);
    EXPECT_TRUE(hotp->state().checked);
    // A counter-based password has no period. The hidden field shows that the press changed the
    // form and not just the segment.
    EXPECT_FALSE(page.findChild<QWidget *>(QStringLiteral("periodField"))->isVisible());

    // Qt names a drop-down by its current item on Linux and by its label
    // elsewhere; the label reaches every platform as a relation.
    auto *box = page.findChild<QComboBox *>(QStringLiteral("algorithm"));
    QAccessibleInterface *algorithm = nodeOf(&page, box);
    EXPECT_EQ(algorithm->role(), QAccessible::ComboBox);
    EXPECT_EQ(box->accessibleName(), QStringLiteral("Algorithm"));
    QStringList labels;
    // Each pair holds the other node first and then its relation to this one; the filter keeps the
    // nodes that label the box.
    for (const auto &[other, relation] : algorithm->relations(QAccessible::Label))
        labels << name(other);
    EXPECT_EQ(labels, QStringList{QStringLiteral("Algorithm")});
    // The drop-down's arrow is not read out: Qt leaves it out of the tree,
    // or the tree passes over it.
    const QObject *arrow = page.findChild<QWidget *>(QStringLiteral("algorithmArrow"));
    // Accepts both outcomes: if the arrow is not in the tree the first half holds for every node,
    // and if it is, that node must be invisible.
    for (QAccessibleInterface *node : tree(&page))
        EXPECT_TRUE(node->object() != arrow || node->state().invisible);
}

TEST_F(Access, AScreenMovingInIsReadFromItsLiveControlsNotItsPicture)
{
    Navigator navigator(AppPages::routes());
    navigator.resize(1200, 800);
    navigator.show();
    navigator.push(QStringLiteral("/setup"));
    // Puts the transition at its half-way point without waiting for real time. Only the
    // navigator's own animations are set; those inside the pages are left alone.
    for (auto *animation : navigator.findChildren<QVariantAnimation *>(Qt::FindDirectChildrenOnly))
        animation->setCurrentTime(Navigator::transitionMilliseconds / 2);

    auto *snapshot = navigator.findChild<ScreenSnapshot *>();
    // Without the picture the screen would not be in motion, and the checks below would prove
    // nothing.
    ASSERT_NE(snapshot, nullptr);
    QAccessibleInterface *picture = nodeOf(&navigator, snapshot);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->state().invisible);
    EXPECT_TRUE(name(picture).isEmpty());
    EXPECT_EQ(picture->role(), QAccessible::Whitespace);

    // Half way through, the new page is already the current one, and its field must be found in
    // the navigator's tree beside the picture.
    QAccessibleInterface *field = nodeOf(
        &navigator, navigator.currentPage()->findChild<QLineEdit *>(QStringLiteral("accountName")));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->role(), QAccessible::EditableText);
    EXPECT_FALSE(field->state().invisible);
}

TEST_F(Access, ACutNameShowsItsFullTextAsAPlainTooltipAndIsReadInFull)
{
    ElidedLabel label;
    // Has a tag, an ampersand and a double space: read as HTML, the tag would vanish and the two
    // spaces would shrink to one.
    const QString text = QStringLiteral("<b>Acme</b> & Sons  International Holdings");
    label.setText(text);
    label.resize(2000, 30);
    label.show();
    EXPECT_TRUE(label.toolTip().isEmpty()); // nothing is cut

    label.resize(60, 30);
    ASSERT_FALSE(label.toolTip().isEmpty());
    // Qt guesses from the text whether a tooltip is rich. If it guessed plain, the user would see
    // the escaped characters as they stand.
    ASSERT_TRUE(Qt::mightBeRichText(label.toolTip()));
    // Renders the markup as the tooltip would and gives back the text the user ends up seeing.
    QTextDocument shown;
    shown.setHtml(label.toolTip());
    EXPECT_EQ(shown.toPlainText(), text);
    // Assistive tools read the name in full, and never the tooltip's markup.
    EXPECT_EQ(name(accessible(&label)), text);
    // Qt falls back to the tooltip when a widget has no accessible description, so the label has
    // to keep the markup out itself.
    EXPECT_TRUE(accessible(&label)->text(QAccessible::Description).isEmpty());

    // Once the name fits again the tooltip has to go, so it must be worked out anew on each
    // resize.
    label.resize(2000, 30);
    EXPECT_TRUE(label.toolTip().isEmpty());
}
