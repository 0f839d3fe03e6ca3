#include "import/ImportError.h"
#include "import/ImportScan.h"
#include "import/MigrationPayload.h"

#include "import/migration.pb.h"

#include <QUrl>
#include <gtest/gtest.h>

using namespace pendrel;

namespace {

using Payload = migration::MigrationPayload;
using Parameters = migration::MigrationPayload::OtpParameters;

// "12345678901234567890" and its Base32 form.
const std::string rfcKey = "12345678901234567890";
// 20 bytes are 160 bits, which is exactly 32 Base32 letters, so no padding is involved.
const QString rfcSecret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");

// Adds an entry with just a secret, a name and an issuer; algorithm, digits, type and counter stay
// unset unless the caller sets them. The returned pointer belongs to the payload and must not be
// deleted or used after the payload is gone.
Parameters *addEntry(Payload &payload, const std::string &name, const std::string &issuer = {},
                     const std::string &secret = rfcKey)
{
    Parameters *entry = payload.add_otp_parameters();
    entry->set_secret(secret);
    entry->set_name(name);
    entry->set_issuer(issuer);
    return entry;
}

// Uses EXPECT and not ASSERT, since ASSERT returns without a value and so does not compile in a
// function that returns one.
QByteArray bytesOf(const Payload &payload)
{
    std::string bytes;
    EXPECT_TRUE(payload.SerializeToString(&bytes));
    // The size is passed along because serialized messages can contain NUL bytes.
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// Takes raw bytes, so that tests can also wrap data that is no valid message. Base64 may contain
// +, / and =, which are percent-encoded for the link: the bytes 10 01 become "EAE=" and then
// "EAE%3D".
QString linkOf(const QByteArray &data)
{
    return QStringLiteral("otpauth-migration://offline?data=") +
           QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(data.toBase64())));
}

QString linkOf(const Payload &payload)
{
    return linkOf(bytesOf(payload));
}

// Makes one part of a split export with a single account. The index counts from 0 while the
// messages to the user count from 1, so index 2 of size 3 is part 3 of 3. The secret is built from
// the name, "a-secret-bytes" for "a", so that accounts of different parts differ in more than
// their names.
Payload part(int id, int index, int size, const std::string &name)
{
    Payload payload;
    payload.set_version(1);
    payload.set_batch_id(id);
    payload.set_batch_index(index);
    payload.set_batch_size(size);
    addEntry(payload, name, "Example", name + "-secret-bytes");
    return payload;
}

QStringList namesOf(const std::vector<OTPCollectionFields> &accounts)
{
    QStringList names;
    for (const OTPCollectionFields &account : accounts)
        names.append(account.accountName);
    return names;
}

// Expects a payload whose single entry cannot be used and returns the reason given for it. With
// any other number of skipped entries it returns a text such as "0 skipped", which fails the
// caller's comparison legibly instead of indexing an empty list.
QString reasonOf(const Payload &payload)
{
    const MigrationExportPart read = readMigrationLink(linkOf(payload));
    EXPECT_TRUE(read.accounts.empty());
    if (read.skipped.size() != 1)
        return QStringLiteral("%1 skipped").arg(read.skipped.size());
    return read.skipped[0].reason;
}

// Returns the message with which the link is refused. A link that is accepted gives "read", which
// matches no expected message, so the caller's comparison fails.
QString refusal(const QString &link)
{
    try {
        readMigrationLink(link);
    } catch (const ImportError &error) {
        return error.message();
    }
    return QStringLiteral("read");
}

TEST(MigrationPayload, ReadsSeveralAccountsWithEveryAlgorithm)
{
    Payload payload;
    payload.set_version(1);
    payload.set_batch_size(1);
    Parameters *first = addEntry(payload, "Example:alice@example.com", "Example");
    first->set_algorithm(Payload::SHA1);
    first->set_digits(Payload::SIX);
    first->set_type(Payload::TOTP);
    // The length 3 keeps the leading NUL byte. The 24 bits split into 00000 00011 11111 10001
    // 0000, the last group filled up with a zero, which gives AD7RA in Base32; the secret is
    // stored without padding.
    Parameters *second = addEntry(payload, "bob", "", std::string("\x00\xff\x10", 3));
    second->set_algorithm(Payload::SHA256);
    second->set_digits(Payload::EIGHT);
    // There is no issuer field, so the issuer comes from the label, and the spaces after the colon
    // are dropped.
    Parameters *third = addEntry(payload, "Label Issuer:  carol");
    third->set_algorithm(Payload::SHA512);
    // The issuer field and the label disagree; the field must win.
    Parameters *fourth = addEntry(payload, "Old:dave", "New");
    fourth->set_type(Payload::HOTP);
    fourth->set_counter(42);
    addEntry(payload, "J\xC3\xBCrgen");

    const MigrationExportPart read = readMigrationLink(linkOf(payload));
    EXPECT_TRUE(read.skipped.empty());
    EXPECT_EQ(read.batchIndex, 0);
    EXPECT_EQ(read.batchSize, 1);
    // ASSERT, because the checks below index all five accounts.
    ASSERT_EQ(read.accounts.size(), 5u);

    const OTPCollectionFields &alice = read.accounts[0];
    EXPECT_EQ(alice.otpType, QStringLiteral("totp"));
    EXPECT_EQ(alice.accountName, QStringLiteral("alice@example.com"));
    EXPECT_EQ(alice.issuerName, QStringLiteral("Example"));
    EXPECT_EQ(alice.secretKey, rfcSecret);
    EXPECT_EQ(alice.algorithm, QStringLiteral("SHA1"));
    EXPECT_EQ(alice.otpLength, 6);
    // None of the entries says anything about a period, so the account gets 30 seconds.
    EXPECT_EQ(alice.periodSeconds, 30);
    EXPECT_TRUE(alice.otpValue.isEmpty());
    EXPECT_FALSE(alice.createdAt);

    const OTPCollectionFields &bob = read.accounts[1];
    EXPECT_EQ(bob.issuerName, QString());
    EXPECT_EQ(bob.secretKey, QStringLiteral("AD7RA"));
    EXPECT_EQ(bob.algorithm, QStringLiteral("SHA256"));
    EXPECT_EQ(bob.otpLength, 8);

    EXPECT_EQ(read.accounts[2].accountName, QStringLiteral("carol"));
    EXPECT_EQ(read.accounts[2].issuerName, QStringLiteral("Label Issuer"));
    EXPECT_EQ(read.accounts[2].algorithm, QStringLiteral("SHA512"));

    const OTPCollectionFields &dave = read.accounts[3];
    EXPECT_EQ(dave.otpType, QStringLiteral("hotp"));
    EXPECT_EQ(dave.currentCounter, 42);
    EXPECT_EQ(dave.accountName, QStringLiteral("dave"));
    EXPECT_EQ(dave.issuerName, QStringLiteral("New"));

    // Unspecified algorithm, digits and type: SHA1, 6 digits, TOTP.
    const OTPCollectionFields &plain = read.accounts[4];
    EXPECT_EQ(plain.accountName, QStringLiteral("J\u00fcrgen"));
    EXPECT_EQ(plain.otpType, QStringLiteral("totp"));
    EXPECT_EQ(plain.algorithm, QStringLiteral("SHA1"));
    EXPECT_EQ(plain.otpLength, 6);
}

TEST(MigrationPayload, EntriesPendrelCannotUseAreSkippedWithTheirReason)
{
    // Builds a payload of one entry that would be readable as it is, then applies a single change
    // or a bad name, so the skip reason can be traced to that one thing.
    const auto with = [](const std::function<void(Parameters &)> &change,
                         const std::string &name = "Example:x") {
        Payload payload;
        change(*addEntry(payload, name));
        return payload;
    };
    // Values such as Algorithm(9) are outside the enums; they survive serializing, so the reader
    // meets them and must name the number. The name "Example:" has an issuer but nothing after the
    // colon. The long secret is 2600 bytes, well under 4096, but at 5 bits a letter it becomes
    // 4160 Base32 letters: the limit is on the stored text, not on the raw key.
    const std::pair<Payload, const char *> cases[] = {
        {with([](Parameters &e) { e.set_algorithm(Payload::MD5); }),
         "MD5 codes are not supported."},
        {with([](Parameters &e) { e.set_algorithm(Payload::Algorithm(9)); }),
         "Its algorithm (9) is not one Pendrel knows."},
        {with([](Parameters &e) { e.set_digits(Payload::DigitCount(3)); }),
         "Its number of digits (3) is not one Pendrel knows."},
        {with([](Parameters &e) { e.set_type(Payload::OtpType(7)); }),
         "Its type (7) is not one Pendrel knows."},
        {with([](Parameters &e) { e.clear_secret(); }), "It has no secret."},
        {with([](Parameters &e) {
             e.set_type(Payload::HOTP);
             e.set_counter(-1);
         }),
         "Its counter must be a whole number from 0 to 9007199254740992."},
        {with([](Parameters &e) {
             e.set_type(Payload::HOTP);
             // One above the highest counter accepted, 2^53. The shift is done on a qint64, as an
             // int is too narrow for it.
             e.set_counter((qint64(1) << 53) + 1);
         }),
         "Its counter must be a whole number from 0 to 9007199254740992."},
        {with([](Parameters &) {}, "Example:"), "It has no account name."},
        {with([](Parameters &) {}, "bad \xff name"), "Its name is not valid UTF-8 text."},
        {with([](Parameters &) {}, std::string(1025, 'n')),
         "Account name is longer than 1024 characters."},
        {with([](Parameters &e) { e.set_secret(std::string(2600, 'k')); }),
         "Secret key is longer than 4096 characters."},
    };
    for (const auto &[payload, reason] : cases) {
        SCOPED_TRACE(reason);
        // reasonOf() also checks that no account was read, so an entry cannot be both skipped and
        // imported.
        EXPECT_EQ(reasonOf(payload), QString::fromUtf8(reason));
    }

    // The skipped entry keeps the name the user knows it by.
    const MigrationExportPart read = readMigrationLink(
        linkOf(with([](Parameters &e) { e.set_algorithm(Payload::MD5); }, "Bank:me")));
    ASSERT_EQ(read.skipped.size(), 1u);
    // The name is put together again from issuer and account with ": " between them, so "Bank:me"
    // is shown as "Bank: me".
    EXPECT_EQ(read.skipped[0].name, QStringLiteral("Bank: me"));
}

TEST(MigrationPayload, AHotpCounterUpToTwoToTheFiftyThreeIsRead)
{
    Payload payload;
    Parameters *entry = addEntry(payload, "counter");
    entry->set_type(Payload::HOTP);
    // The highest counter accepted; the test above covers the next number, which is skipped.
    entry->set_counter(qint64(1) << 53);
    const MigrationExportPart read = readMigrationLink(linkOf(payload));
    ASSERT_EQ(read.accounts.size(), 1u);
    EXPECT_EQ(read.accounts[0].currentCounter, qint64(1) << 53);
}

TEST(MigrationPayload, TheLinkMayLeaveItsBase64UnencodedAndUnpadded)
{
    Payload payload;
    addEntry(payload, "x", "", std::string("\xfb\xff\xbf", 3)); // "+/+/" in the message's Base64
    QByteArray data = bytesOf(payload).toBase64();
    // The test would prove nothing if the data held none of the characters that are normally
    // percent-encoded, so it stops here in that case.
    ASSERT_TRUE(data.contains('+') || data.contains('/'));
    while (data.endsWith('='))
        data.chop(1);
    // The scheme is in upper case and another parameter follows. The reader must accept the first
    // and end the data at the &.
    const QString link = QStringLiteral("OTPAUTH-MIGRATION://offline?data=") +
                         QString::fromLatin1(data) + QStringLiteral("&other=1");
    EXPECT_EQ(readMigrationLink(link).accounts.size(), 1u);
}

TEST(MigrationPayload, BadLinksAndDataAreRefused)
{
    Payload one;
    addEntry(one, "x");
    const QString good = linkOf(one);
    // Cuts at the first =, the one after "data". Padding in the data itself is percent-encoded and
    // cannot be mistaken for it.
    const QString data = good.sliced(good.indexOf(u'=') + 1);
    const QByteArray damaged =
        QStringLiteral("The migration export's data is damaged or cut off, so nothing of it was "
                       "read.")
            .toUtf8();
    // Five letters leave one over after a group of four, and its 6 bits cannot make a byte. "ab-_"
    // uses the URL-safe alphabet, which is not accepted, and %20 decodes to a space that must not
    // be skipped over. In the length case, 0x50 announces 80 bytes where 3 follow. The bytes 10 01
    // are a sound message with one number field, so the refusal there is about the accounts it
    // does not have.
    const std::pair<QString, QByteArray> cases[] = {
        {QStringLiteral("otpauth-migration://online?data=") + data,
         "This is not a migration export: the link does not start with "
         "otpauth-migration://offline?data=."},
        {QStringLiteral("otpauth-migration://offline"), "The migration link has no data."},
        {QStringLiteral("otpauth-migration://offline?data="), "The migration link has no data."},
        {good + QStringLiteral("&data=") + data, "The link gives its data twice."},
        {QStringLiteral("otpauth-migration://offline?data=!!!!"),
         "The migration link's data is not valid Base64."},
        {QStringLiteral("otpauth-migration://offline?data=AAAAA"),
         "The migration link's data is not valid Base64."},
        {QStringLiteral("otpauth-migration://offline?data=ab-_"),
         "The migration link's data is not valid Base64."},
        {QStringLiteral("otpauth-migration://offline?data=AA%20AA"),
         "The migration link's data is not valid Base64."},
        {QStringLiteral("otpauth-migration://offline?data=A==="),
         "The migration link's data is not valid Base64."},
        // Garbage bytes: an end-group tag, a bad wire type, a length past the end.
        {linkOf(QByteArray("\xff\xff\xff\xff", 4)), damaged},
        {linkOf(QByteArray("\x0f\x01", 2)), damaged},
        {linkOf(QByteArray("\x0a\x50xyz", 5)), damaged},
        // A message with no accounts.
        {linkOf(QByteArray()), "The migration link has no data."},
        {linkOf(QByteArray("\x10\x01", 2)), "The migration export holds no accounts."},
    };
    for (const auto &[link, message] : cases) {
        SCOPED_TRACE(link.toStdString());
        EXPECT_EQ(refusal(link), QString::fromUtf8(message));
    }
}

TEST(MigrationPayload, TruncatedDataIsRefusedAtEveryLength)
{
    Payload payload;
    addEntry(payload, "Example:alice@example.com", "Example");
    addEntry(payload, "bob");
    // No version or batch field is set, so the bytes hold the two entries and nothing else.
    const QByteArray bytes = bytesOf(payload);
    // Each cut inside an account leaves a length that runs past the end. A
    // cut between the two accounts is a whole message of one: protobuf
    // cannot tell it from an export of one account.
    const qsizetype firstEnd = 2 + quint8(bytes[1]);
    // Starts at 1, because empty input is another case, and stops short of the full size, which is
    // valid.
    for (qsizetype size = 1; size < bytes.size(); ++size) {
        if (size == firstEnd)
            continue;
        SCOPED_TRACE(size);
        EXPECT_THROW(readMigrationPayload(bytes.first(size)), ImportError);
    }
    // The one cut that cannot be noticed: it reads as an export of a single account.
    EXPECT_EQ(readMigrationPayload(bytes.first(firstEnd)).accounts.size(), 1u);
}

TEST(MigrationPayload, APartSaysWhereItBelongs)
{
    // Index and size come back as they were sent; the index is not turned into a part number here.
    const MigrationExportPart read = readMigrationLink(linkOf(part(77, 2, 3, "c")));
    EXPECT_EQ(read.batchId, 77);
    EXPECT_EQ(read.batchIndex, 2);
    EXPECT_EQ(read.batchSize, 3);

    // A size left out or below 1 means one part.
    Payload loose = part(5, 0, 0, "solo");
    // The size is corrected before the index is checked against it, so index 0 fits the single
    // part.
    EXPECT_EQ(readMigrationLink(linkOf(loose)).batchSize, 1);
    loose.set_batch_size(-4);
    EXPECT_EQ(readMigrationLink(linkOf(loose)).batchSize, 1);

    // With size 3 the indexes run from 0 to 2. Index 3 is reported as part 4 because the message
    // adds one, and in the same way index -1 becomes part 0.
    EXPECT_EQ(refusal(linkOf(part(77, 3, 3, "d"))),
              QStringLiteral("The migration export says this is part 4 of 3, which cannot be."));
    EXPECT_EQ(refusal(linkOf(part(77, -1, 3, "d"))),
              QStringLiteral("The migration export says this is part 0 of 3, which cannot be."));
    // The size 0 counts as 1 here too, so index 1 is already past the end.
    EXPECT_EQ(refusal(linkOf(part(5, 1, 0, "d"))),
              QStringLiteral("The migration export says this is part 2 of 1, which cannot be."));
}

TEST(MigrationScan, ASplitExportIsPutTogetherInPartOrder)
{
    ImportScan scan;
    // The last part arrives first, and from another source than the rest, so the order of the
    // accounts has to come from the index and not from the order of arrival.
    scan.addQrTexts({linkOf(part(9, 2, 3, "c"))}, QStringLiteral("third.png"));
    scan.addText(linkOf(part(9, 0, 3, "a")) + QStringLiteral("\n") + linkOf(part(9, 2, 3, "c")));
    // Missing parts are worked out from what the scan holds when it is asked. This call does not
    // close the export: the part added below fills the gap and the problem is gone from the next
    // findings.
    ImportFindings findings = scan.findings();
    EXPECT_EQ(findings.problems,
              QStringList{QStringLiteral("The migration export is missing part 2 of 3.")});
    // The parts found give their accounts; the same part twice counts once.
    EXPECT_EQ(namesOf(findings.accounts), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));

    scan.addQrTexts({linkOf(part(9, 1, 3, "b"))}, QStringLiteral("Screen"));
    findings = scan.findings();
    EXPECT_TRUE(findings.problems.isEmpty()) << findings.problems.join(u'\n').toStdString();
    EXPECT_EQ(namesOf(findings.accounts),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(findings.accounts[1].issuerName, QStringLiteral("Example"));
}

// The batch id tells exports apart. Export 1 has index 0 of 4, so parts 2, 3 and 4 are missing;
// export 2 has index 1 of 2, so part 1 is. Were they mixed up, the sizes 4 and 2 would clash
// instead. The two messages also cover the wording for one part and for several.
TEST(MigrationScan, MissingPartsAreNamedForEachExport)
{
    ImportScan scan;
    scan.addText(linkOf(part(1, 0, 4, "a")));
    scan.addText(linkOf(part(2, 1, 2, "b")));
    EXPECT_EQ(scan.findings().problems,
              (QStringList{QStringLiteral("The migration export is missing parts 2, 3 and 4 of 4."),
                           QStringLiteral("The migration export is missing part 1 of 2.")}));
}

TEST(MigrationScan, AHugeSizeIsCountedNotListed)
{
    ImportScan scan;
    // The size is just a number in the link, with no parts to back it up. Listing each missing
    // part would make a message of nearly two billion numbers, so they must be counted by
    // subtraction: 2,000,000,000 less the one found.
    scan.addText(linkOf(part(3, 5, 2'000'000'000, "a")));
    // Size 11 with one part found leaves 10 missing, the most that is still listed; size 12 below
    // leaves 11 and gets the count.
    scan.addText(linkOf(part(8, 0, 11, "b")));
    scan.addText(linkOf(part(9, 0, 12, "c")));
    const ImportFindings findings = scan.findings();
    EXPECT_EQ(findings.problems,
              (QStringList{
                  QStringLiteral(
                      "The migration export is missing 1,999,999,999 of its 2,000,000,000 parts."),
                  QStringLiteral("The migration export is missing parts 2, 3, 4, 5, 6, 7, 8, 9, "
                                 "10 and 11 of 11."),
                  QStringLiteral("The migration export is missing 11 of its 12 parts.")}));
    EXPECT_EQ(namesOf(findings.accounts),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

TEST(MigrationScan, PartsThatDisagreeOnTheSizeAreAProblem)
{
    ImportScan scan;
    // Both parts have batch id 4, and the size seen first, 2, stands. The second part is turned
    // away because it says 3, so its account "b" is not imported and its place still counts as
    // missing.
    scan.addText(linkOf(part(4, 0, 2, "a")) + QStringLiteral("\n") + linkOf(part(4, 1, 3, "b")),
                 QStringLiteral("links.txt"));
    const ImportFindings findings = scan.findings();
    EXPECT_EQ(findings.problems,
              (QStringList{QStringLiteral("links.txt, line 2: This part of a migration export "
                                          "says the export has 3 parts, but another part of it "
                                          "says 2."),
                           QStringLiteral("The migration export is missing part 2 of 2.")}));
    EXPECT_EQ(namesOf(findings.accounts), QStringList{QStringLiteral("a")});
}

TEST(MigrationScan, WholeExportsAndSkippedEntriesJoinTheFindings)
{
    Payload payload;
    addEntry(payload, "Example:one");
    // This entry is skipped without making a problem, and the account beside it is still read.
    addEntry(payload, "Example:md5")->set_algorithm(Payload::MD5);
    ImportScan scan;
    scan.addFile((QStringLiteral("otpauth://totp/first?secret=JBFHX9CSUMMI2IFV\n") +
                  linkOf(payload) + QStringLiteral("\notpauth-migration://offline?data=%%%\n"))
                     .toUtf8(),
                 QStringLiteral("export.txt"));
    const ImportFindings findings = scan.findings();
    EXPECT_EQ(namesOf(findings.accounts),
              (QStringList{QStringLiteral("first"), QStringLiteral("one")}));
    // ASSERT, because the two checks below read the first skipped entry.
    ASSERT_EQ(findings.skipped.size(), 1u);
    EXPECT_EQ(findings.skipped[0].name, QStringLiteral("Example: md5"));
    EXPECT_EQ(findings.skipped[0].reason, QStringLiteral("MD5 codes are not supported."));
    EXPECT_EQ(findings.problems,
              QStringList{QStringLiteral(
                  "export.txt, line 3: The migration link's data is not valid Base64.")});
}

} // namespace
