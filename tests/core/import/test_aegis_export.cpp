/*
 * Checks the reader for Aegis JSON exports at three levels of trouble. An entry that cannot be
 * used is skipped with a reason while its neighbours are still read, a document that is encrypted,
 * foreign or too new is refused with an ImportError, and a scan over several files turns such an
 * error into a problem listed under the file's name. Small helpers build the JSON by joining text,
 * so a test spells out just the part it is about. The messages are compared closely because they
 * are shown to users.
 */
#include "import/AegisExport.h"
#include "import/ImportError.h"
#include "import/ImportScan.h"

#include <gtest/gtest.h>

using namespace pendrel;

namespace {

// A plain export around the given entries (JSON array elements).
QByteArray plainExport(const QByteArray &entries, int dbVersion = 2)
{
    // The entries are pasted in as they are, so the caller puts the commas between them; an empty
    // array gives a valid export without entries. Null slots and params are what a plain header
    // looks like.
    return R"({"version": 1, "header": {"slots": null, "params": null}, "db": {"version": )" +
           QByteArray::number(dbVersion) + R"(, "entries": [)" + entries + "]}}";
}

QByteArray totpEntry(const QByteArray &info, const QByteArray &extra = {})
{
    // info takes the members without the braces around them. extra goes right before "info", so
    // unless it is empty it must end with a comma.
    return R"({"type": "totp", "uuid": "0f0e", "name": "alice@example.com", "issuer": "Example", )"
           R"("note": "", "icon": null, )" +
           extra + R"("info": {)" + info + "}}";
}

// Valid settings for a time-based code; tests use them for the entry that must be read.
const QByteArray goodInfo =
    R"("secret": "JBSWY3DPEHPK3PXP", "algo": "SHA1", "digits": 6, "period": 30)";

QString refusal(const QByteArray &json)
{
    try {
        readAegisExport(json);
    } catch (const ImportError &error) {
        return error.message();
    }
    // Stands for "no error". It matches none of the expected messages, so a document that was read
    // by mistake fails the comparison. Other exception types pass through and fail the test.
    return QStringLiteral("read");
}

TEST(AegisExport, ReadsTotpAndHotpEntries)
{
    // The first entry carries extra members that the reader must ignore. The second has a null
    // issuer, a loosely spelled secret and a period that a counter-based code does not need. The
    // third leaves the issuer out and has a name with a JSON escape.
    const AegisEntries read = readAegisExport(plainExport(
        totpEntry(goodInfo, R"("favorite": true, "groups": ["g"], )") + "," +
            R"({"type": "hotp", "name": "bob", "issuer": null,)"
            R"( "info": {"secret": "gezd gnbv-gy3t qojq==", "algo": "SHA512", "digits": 8,)"
            R"( "counter": 9007199254740992, "period": 30}},)"
            R"({"type": "totp", "name": "J\u00fcrgen",)"
            R"( "info": {"secret": "GEZDGNBVGY3TQOJQ", "algo": "SHA256", "digits": 6, "period": 60}})",
        3));
    EXPECT_TRUE(read.skipped.empty());
    ASSERT_EQ(read.accounts.size(), 3u);

    const OTPCollectionFields &alice = read.accounts[0];
    EXPECT_EQ(alice.otpType, QStringLiteral("totp"));
    EXPECT_EQ(alice.accountName, QStringLiteral("alice@example.com"));
    EXPECT_EQ(alice.issuerName, QStringLiteral("Example"));
    EXPECT_EQ(alice.secretKey, QStringLiteral("JBFHX9CSUMMI2IFV"));
    EXPECT_EQ(alice.algorithm, QStringLiteral("SHA1"));
    EXPECT_EQ(alice.otpLength, 6);
    EXPECT_EQ(alice.periodSeconds, 30);
    // The reader does not compute codes; that happens when the accounts are imported.
    EXPECT_TRUE(alice.otpValue.isEmpty());

    const OTPCollectionFields &bob = read.accounts[1];
    EXPECT_EQ(bob.otpType, QStringLiteral("hotp"));
    // A null issuer and a missing one, as in the third entry, both give an empty name.
    EXPECT_EQ(bob.issuerName, QString());
    // The secret comes back cleaned: "gezd gnbv-gy3t qojq==" without its spaces, hyphen and
    // padding, in upper case.
    EXPECT_EQ(bob.secretKey, QStringLiteral("GEZDGNBVGY3TQOJQ"));
    EXPECT_EQ(bob.algorithm, QStringLiteral("SHA512"));
    EXPECT_EQ(bob.otpLength, 8);
    // 2^53 = 9007199254740992 is the highest counter allowed. Up to there a double holds each
    // whole number exactly.
    EXPECT_EQ(bob.currentCounter, qint64(1) << 53);

    // In the raw string of the input the escape stays as text for the JSON parser to decode; here
    // the compiler turns it into the letter.
    EXPECT_EQ(read.accounts[2].accountName, QStringLiteral("J\u00fcrgen"));
    EXPECT_EQ(read.accounts[2].issuerName, QString());
    EXPECT_EQ(read.accounts[2].algorithm, QStringLiteral("SHA256"));
    EXPECT_EQ(read.accounts[2].periodSeconds, 60);
}

TEST(AegisExport, EveryDatabaseVersionIsRead)
{
    for (const int version : {1, 2, 3}) {
        SCOPED_TRACE(version);
        EXPECT_EQ(readAegisExport(plainExport(totpEntry(goodInfo), version)).accounts.size(), 1u);
    }
    // An export without entries is still an export, so it gives an empty list and not an error.
    EXPECT_EQ(readAegisExport(plainExport({})).accounts.size(), 0u);
}

struct SkipCase {
    const char *name;
    // One element of the entries array as raw JSON. It need not be an object: one case is a bare
    // number.
    QByteArray entry;
    // The full text the user sees, compared whole.
    const char *reason;
};

TEST(AegisExport, EntriesPendrelCannotUseAreSkippedWithTheirReason)
{
    // Replaces the whole info of a named, otherwise valid entry, so the reason can only come from
    // the settings given.
    const auto info = [](const char *replacement) { return totpEntry(QByteArray(replacement)); };
    // The limits are tried one step outside: a period of 0 and of 86401, a name of 1025
    // characters, a counter of -1. The counter 9007199254740993 is 2^53 + 1, which a double would
    // round down to the allowed maximum, so the reader has to notice it before such rounding. A
    // digit count of 6.0 is refused although it equals 6, and so is the text "6". The secret " - "
    // counts as missing, since nothing is left once separators are dropped.
    const SkipCase cases[] = {
        {"steam", R"({"type": "steam", "name": "me", "issuer": "Steam", "info": {}})",
         "Steam codes are not supported."},
        {"yandex", R"({"type": "yandex", "name": "me", "info": {}})",
         "Yandex codes are not supported."},
        {"motp", R"({"type": "motp", "name": "me", "info": {}})", "mOTP codes are not supported."},
        {"unknown type", R"({"type": "fancy", "name": "me", "info": {}})",
         "Its type \"fancy\" is not supported."},
        {"no type", R"({"name": "me"})", "It has no type."},
        {"not an object", "42", "It is not an Aegis entry."},
        {"no name", R"({"type": "totp", "info": {}})", "It has no account name."},
        {"issuer a number", R"({"type": "totp", "name": "me", "issuer": 3, "info": {}})",
         "Its issuer is not text."},
        {"no info", R"({"type": "totp", "name": "me"})", "It has no code settings."},
        {"no secret", info(R"("algo": "SHA1", "digits": 6, "period": 30)"), "It has no secret."},
        {"blank secret", info(R"("secret": " - ", "algo": "SHA1", "digits": 6, "period": 30)"),
         "It has no secret."},
        {"bad secret", info(R"("secret": "JBSWY3DP1", "algo": "SHA1", "digits": 6, "period": 30)"),
         "Its secret is not valid Base32."},
        {"md5", info(R"("secret": "JBSWY3DP", "algo": "MD5", "digits": 6, "period": 30)"),
         "MD5 codes are not supported."},
        {"sha224", info(R"("secret": "JBSWY3DP", "algo": "SHA224", "digits": 6, "period": 30)"),
         "Its algorithm must be SHA1, SHA256 or SHA512."},
        {"7 digits", info(R"("secret": "JBSWY3DP", "algo": "SHA1", "digits": 7, "period": 30)"),
         "Its number of digits must be 6 or 8."},
        {"digits 6.0", info(R"("secret": "JBSWY3DP", "algo": "SHA1", "digits": 6.0, "period": 30)"),
         "Its number of digits must be 6 or 8."},
        {"digits text",
         info(R"("secret": "JBSWY3DP", "algo": "SHA1", "digits": "6", "period": 30)"),
         "Its number of digits must be 6 or 8."},
        {"period 0", info(R"("secret": "JBSWY3DP", "algo": "SHA1", "digits": 6, "period": 0)"),
         "Its period must be a whole number of seconds from 1 to 86400."},
        {"period too long",
         info(R"("secret": "JBSWY3DP", "algo": "SHA1", "digits": 6, "period": 86401)"),
         "Its period must be a whole number of seconds from 1 to 86400."},
        {"no period", info(R"("secret": "JBSWY3DP", "algo": "SHA1", "digits": 6)"),
         "Its period must be a whole number of seconds from 1 to 86400."},
        {"hotp without counter",
         R"({"type": "hotp", "name": "me", "info": {"secret": "JBSWY3DP", "algo": "SHA1", "digits": 6}})",
         "Its counter must be a whole number from 0 to 9007199254740992."},
        {"hotp counter too high",
         R"({"type": "hotp", "name": "me", "info": {"secret": "JBSWY3DP", "algo": "SHA1",)"
         R"( "digits": 6, "counter": 9007199254740993}})",
         "Its counter must be a whole number from 0 to 9007199254740992."},
        {"hotp counter negative",
         R"({"type": "hotp", "name": "me", "info": {"secret": "JBSWY3DP", "algo": "SHA1",)"
         R"( "digits": 6, "counter": -1}})",
         "Its counter must be a whole number from 0 to 9007199254740992."},
        {"empty name", R"({"type": "totp", "name": "", "info": {)" + goodInfo + "}}",
         "It has no account name."},
        {"name too long",
         R"({"type": "totp", "name": ")" + QByteArray(1025, 'n') + R"(", "info": {)" + goodInfo +
             "}}",
         "Account name is longer than 1024 characters."},
    };
    // Several cases lack more than one thing, so they also fix the order of the checks: a Steam
    // entry with empty info is reported for its type, and an entry without a name for the name and
    // not for its empty info.
    for (const SkipCase &skip : cases) {
        SCOPED_TRACE(skip.name);
        // The bad entry comes first, so a reader that stopped at it would lose the good one.
        const AegisEntries read =
            readAegisExport(plainExport(skip.entry + "," + totpEntry(goodInfo)));
        // Must hold before the first element is used.
        ASSERT_EQ(read.skipped.size(), 1u);
        EXPECT_EQ(read.skipped[0].reason, QString::fromUtf8(skip.reason));
        // The good entry after it is still read.
        EXPECT_EQ(read.accounts.size(), 1u);
    }

    // Relies on the Steam entry staying first in the table.
    const AegisEntries steam = readAegisExport(plainExport(cases[0].entry));
    ASSERT_EQ(steam.skipped.size(), 1u);
    // The name shown for a skipped entry joins issuer and account name.
    EXPECT_EQ(steam.skipped[0].name, QStringLiteral("Steam: me"));
}

TEST(AegisExport, AnEncryptedExportIsRefusedAndSaysSo)
{
    // Three forms: slots with a key in them, slots given as an object, and null slots with text
    // where the database object should be. The last shows that the header alone does not decide.
    const QByteArray encrypted[] = {
        R"({"version": 1, "header": {"slots": [{"type": 1, "uuid": "x", "key": "00"}],)"
        R"( "params": {"nonce": "00", "tag": "00"}}, "db": "c2VjcmV0IGJ5dGVz"})",
        R"({"version": 1, "header": {"slots": {}, "params": {}}, "db": "c2VjcmV0"})",
        // Plain-looking header, but the database is ciphertext.
        R"({"version": 1, "header": {"slots": null, "params": null}, "db": "c2VjcmV0"})",
    };
    for (const QByteArray &json : encrypted) {
        SCOPED_TRACE(json.toStdString());
        EXPECT_EQ(refusal(json),
                  QStringLiteral("This is an encrypted Aegis export, so nothing of it was read. "
                                 "Pendrel reads only unencrypted exports: export your accounts "
                                 "from Aegis again without encryption."));
    }
}

TEST(AegisExport, JsonThatIsNoAegisExportIsRefused)
{
    const QString notAnExport = QStringLiteral(
        "This JSON file is not an export Pendrel can read. Pendrel reads the plain (unencrypted) "
        "JSON export of Aegis.");
    // Most are valid JSON with one required part missing or of the wrong type, such as a version
    // given as text or entries given as an object. The last one is complete but for a byte 0xff
    // inside a string, which is not valid UTF-8. It is written as an ordinary literal because a
    // raw string would keep \xff as four characters.
    const QByteArray others[] = {
        "{",
        "[]",
        "{}",
        R"({"services": []})",
        R"({"version": 1, "header": {}, "db": null})",
        R"({"version": 1, "header": [], "db": {"version": 2, "entries": []}})",
        R"({"version": 1, "header": {}, "db": {"version": 2}})",
        R"({"version": 1, "header": {}, "db": {"version": 2, "entries": {}}})",
        R"({"header": {}, "db": {"version": 2, "entries": []}})",
        R"({"version": "1", "header": {}, "db": {"version": 2, "entries": []}})",
        "{\"version\": 1, \"header\": {}, \"db\": {\"version\": 2, \"entries\": [], \"x\": "
        "\"\xff\"}}",
    };
    for (const QByteArray &json : others) {
        SCOPED_TRACE(json.toStdString());
        EXPECT_EQ(refusal(json), notAnExport);
    }
    // Versions 1 to 3 of the database are read, so 4 is the first one refused. The message gives
    // both numbers, the file's version and then the database's.
    EXPECT_EQ(refusal(plainExport({}, 4)),
              QStringLiteral("This Aegis export has a version Pendrel cannot read yet (1, "
                             "database 4)."));
    // Here the file's own version is too high while the database version would be fine.
    EXPECT_EQ(refusal(R"({"version": 2, "header": {}, "db": {"version": 2, "entries": []}})"),
              QStringLiteral("This Aegis export has a version Pendrel cannot read yet (2, "
                             "database 2)."));
}

TEST(AegisScan, JsonFilesGoToTheAegisReader)
{
    ImportScan scan;
    // The line break and spaces in front must not keep the content from being recognized as JSON.
    scan.addFile("\n  " + plainExport(totpEntry(goodInfo) + "," +
                                      R"({"type": "steam", "name": "me", "info": {}})"),
                 QStringLiteral("aegis.json"));
    // A refused file does not throw out of the scan: its message is kept, and files added later
    // are still read.
    scan.addFile(R"({"version": 1, "header": {"slots": [], "params": {}}, "db": "AAAA"})",
                 QStringLiteral("locked.json"));
    scan.addFile("{\"what\": 1}", QStringLiteral("other.json"));
    const ImportFindings findings = scan.findings();
    ASSERT_EQ(findings.accounts.size(), 1u);
    EXPECT_EQ(findings.accounts[0].accountName, QStringLiteral("alice@example.com"));
    // A skipped entry is reported apart from the problems, because the rest of its file was read.
    ASSERT_EQ(findings.skipped.size(), 1u);
    EXPECT_EQ(findings.skipped[0].reason, QStringLiteral("Steam codes are not supported."));
    ASSERT_EQ(findings.problems.size(), 2);
    // Problems come in the order the files were added, each starting with its file's name, so the
    // user can tell which file is meant.
    EXPECT_TRUE(findings.problems[0].startsWith(
        QStringLiteral("locked.json: This is an encrypted Aegis export")))
        << findings.problems[0].toStdString();
    EXPECT_TRUE(findings.problems[1].startsWith(
        QStringLiteral("other.json: This JSON file is not an export Pendrel can read.")));
}

} // namespace
