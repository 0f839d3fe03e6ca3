// The home screen's list as a model, without widgets: the search filter over
// issuer and account name, newest first, and the notices it follows.

#include "FakeServices.h"
#include "TestStore.h"

#include "pages/HomeAccountList.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <span>

using namespace pendrel;
using namespace pendrel::app;
using namespace pendrel::test;

namespace {

class AccountList : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Keys 0 to 3, in this order.
        store.add({
            OTPCollection::create({.accountName = QStringLiteral("alice@example.com"),
                                   .issuerName = QStringLiteral("GitHub")}),
            OTPCollection::create(
                {.accountName = QStringLiteral("Bob"), .issuerName = QStringLiteral("Mail")}),
            OTPCollection::create({.accountName = QStringLiteral("carol")}),
            OTPCollection::create({.accountName = QStringLiteral("hub admin"),
                                   .issuerName = QStringLiteral("Ärzte")}),
        });
    }

    AppTestEnvironment env;
    TestStore store;
    HomeAccountList list;
};

} // namespace

TEST_F(AccountList, SearchMatchesIssuerOrAccountNameInAnyCaseNewestFirst)
{
    const struct {
        QString query;
        std::vector<qint64> keys;
    } cases[] = {
        {QString(), {3, 2, 1, 0}},
        {QStringLiteral("hub"), {3, 0}},    // account name and issuer
        {QStringLiteral("GITHUB"), {0}},    // case of the query
        {QStringLiteral("bob"), {1}},       // case of the name
        {QStringLiteral("äRZ"), {3}},       // beyond ASCII
        {QStringLiteral("@example."), {0}}, // any part of the name
        {QStringLiteral("mail bob"), {}},   // one text, not words
        {QStringLiteral("zzz"), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        list.rebuild(store.box().values(), c.query);
        EXPECT_EQ(list.ids(), c.keys);
        EXPECT_EQ(list.search(), c.query);
        EXPECT_EQ(list.isEmpty(), c.keys.empty());
    }
}

TEST_F(AccountList, NoticesKeepTheFilterAndTheOrder)
{
    list.rebuild(store.box().values(), QStringLiteral("a"));
    ASSERT_EQ(list.ids(), (std::vector<qint64>{3, 2, 1, 0}));
    const Subscription watch =
        store.box().watch([this](const BoxChange &change) { list.apply(change); });
    QSignalSpy idsChanges(&list, &CardGridModel::idsChanged);
    QSignalSpy itemChanges(&list, &CardGridModel::itemChanged);

    // A rename out of the filter drops the key; a new match lands in order.
    const OTPCollectionPtr bob = list.recordFor(1);
    bob->accountName = QStringLiteral("Rob");
    bob->issuerName = QString();
    bob->save();
    QCoreApplication::sendPostedEvents();
    store.add({OTPCollection::create({.accountName = QStringLiteral("dave")})});
    store.add({OTPCollection::create({.accountName = QStringLiteral("zed")})});
    EXPECT_EQ(list.ids(), (std::vector<qint64>{4, 3, 2, 0}));
    EXPECT_EQ(idsChanges.count(), 2);

    // A change that keeps the record listed redraws it in place.
    const OTPCollectionPtr carol = list.recordFor(2);
    carol->otpValue = QStringLiteral("123456");
    carol->save();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(itemChanges.count(), 1);
    EXPECT_EQ(itemChanges.front().front().toLongLong(), 2);
    EXPECT_EQ(list.ids(), (std::vector<qint64>{4, 3, 2, 0}));
}

TEST_F(AccountList, ADeliveryOfManyChangesMergesOnceAndEndsAsARebuildWould)
{
    list.rebuild(store.box().values(), QStringLiteral("a"));
    const Subscription watch = store.box().watchBatches(
        [this](std::span<const BoxChange> changes) { list.apply(changes); });
    QSignalSpy idsChanges(&list, &CardGridModel::idsChanged);
    QSignalSpy itemChanges(&list, &CardGridModel::itemChanged);
    QSignalSpy itemReplacements(&list, &CardGridModel::itemReplaced);

    // All in one event-loop turn: a batch of matches and misses, a key
    // removed, one renamed out of the filter, one saved, one replaced, and a
    // key added and removed again.
    std::vector<OTPCollectionPtr> batch;
    for (int i = 0; i < 300; ++i)
        batch.push_back(OTPCollection::create(
            {.accountName = (i % 3 ? QStringLiteral("alpha%1") : QStringLiteral("zed%1")).arg(i)}));
    store.box().addAll(batch);
    store.box().remove(0);
    const OTPCollectionPtr bob = list.recordFor(1);
    bob->accountName = QStringLiteral("Rob");
    bob->issuerName = QString();
    bob->save();
    list.recordFor(2)->save();
    store.box().put(3, OTPCollection::create({.accountName = QStringLiteral("anna")}));
    const qint64 gone =
        store.box().add(OTPCollection::create({.accountName = QStringLiteral("a")}));
    store.box().remove(gone);
    QCoreApplication::sendPostedEvents();

    const std::vector<qint64> followed = list.ids();
    std::vector<OTPCollectionPtr> followedRecords;
    for (const qint64 key : followed)
        followedRecords.push_back(list.recordFor(key));
    list.rebuild(store.box().values(), QStringLiteral("a"));
    EXPECT_EQ(followed, list.ids());
    EXPECT_EQ(followed.size(), 202U);
    for (std::size_t i = 0; i < followed.size(); ++i)
        EXPECT_EQ(followedRecords[i], list.recordFor(followed[i]));
    EXPECT_EQ(idsChanges.count(), 1);
    ASSERT_EQ(itemChanges.count(), 1);
    EXPECT_EQ(itemChanges.front().front().toLongLong(), 2);
    ASSERT_EQ(itemReplacements.count(), 1);
    EXPECT_EQ(itemReplacements.front().front().toLongLong(), 3);
}

// Accounts under text keys (from a data file written elsewhere) follow the
// integer-keyed ones, in the store's order, each under an id of its own.
TEST_F(AccountList, TextKeyedAccountsFollowTheNewestFirstOnesUnderIdsOfTheirOwn)
{
    const OTPCollectionPtr beta = OTPCollection::create({.accountName = QStringLiteral("beta")});
    const OTPCollectionPtr alpha = OTPCollection::create({.accountName = QStringLiteral("alpha")});
    store.box().put(RecordKey::text(QStringLiteral("b")), beta);
    store.box().put(RecordKey::text(QStringLiteral("a")), alpha);
    list.rebuild(store.box().values(), QString());
    const qint64 alphaId = list.idFor(RecordKey::text(QStringLiteral("a")));
    const qint64 betaId = list.idFor(RecordKey::text(QStringLiteral("b")));
    ASSERT_EQ(list.ids(), (std::vector<qint64>{3, 2, 1, 0, alphaId, betaId}));
    EXPECT_LT(alphaId, 0);
    EXPECT_NE(alphaId, betaId);
    EXPECT_EQ(list.recordFor(alphaId), alpha);
    EXPECT_EQ(list.recordFor(betaId), beta);

    const Subscription watch =
        store.box().watch([this](const BoxChange &change) { list.apply(change); });
    QSignalSpy itemChanges(&list, &CardGridModel::itemChanged);
    beta->issuerName = QStringLiteral("Mail");
    beta->save();
    alpha->remove();
    store.add({OTPCollection::create({.accountName = QStringLiteral("dave")})});
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(list.ids(), (std::vector<qint64>{4, 3, 2, 1, 0, betaId}));
    ASSERT_EQ(itemChanges.count(), 1);
    EXPECT_EQ(itemChanges.front().front().toLongLong(), betaId);

    // The id stays with its key across a rebuild.
    list.rebuild(store.box().values(), QStringLiteral("mail"));
    EXPECT_EQ(list.ids(), (std::vector<qint64>{1, betaId}));
}
