/*
 * Feeds pasted text, QR texts and file bytes to an ImportScan and checks the accounts and problem
 * messages that come out. The add calls gather into one scan, and findings() reports on what has
 * been gathered so far, so it can be called again between adds; clear() starts over. Inputs are
 * mostly built with link(), and namesOf() reduces the accounts to their names, so one comparison
 * covers both which accounts were read and their order. Messages are compared word for word, so a
 * change of wording in the importer has to be made here too.
 */
#include "container/RNCryptor.h"
#include "import/ImportScan.h"

#include <gtest/gtest.h>

using namespace pendrel;

namespace {

// The two-argument arg() fills both places in one pass, so a percent sign in the name is not taken
// for another place marker. The name goes in without percent-encoding, so names such as "good too"
// also put a raw space in the label.
QString link(const QString &name, const QString &secret = QStringLiteral("JBFHX9CSUMMI2IFV"))
{
    return QStringLiteral("otpauth://totp/Example:%1?secret=%2&issuer=Example").arg(name, secret);
}

QStringList namesOf(const ImportFindings &findings)
{
    QStringList names;
    for (const OTPCollectionFields &account : findings.accounts)
        names.append(account.accountName);
    return names;
}

TEST(ImportScan, ReadsOneLinkPerLineAndSkipsBlankAndCommentLines)
{
    ImportScan scan;
    // Line ends are mixed: CRLF after alice, LF elsewhere and none after carol's link. Bob's link
    // has spaces on both sides, which must not become part of it, and a link behind # must stay
    // unread.
    scan.addText(QStringLiteral("# my accounts\n") + link(QStringLiteral("alice")) +
                 QStringLiteral("\r\n\n   \t\n  ") + link(QStringLiteral("bob")) +
                 QStringLiteral("  \n#") + link(QStringLiteral("commented")) +
                 QStringLiteral("\n") +
                 QStringLiteral("otpauth://hotp/carol?secret=GEZDGNBVGY3TQOJQ&counter=7"));

    const ImportFindings findings = scan.findings();
    EXPECT_EQ(namesOf(findings), (QStringList{QStringLiteral("alice"), QStringLiteral("bob"),
                                              QStringLiteral("carol")}));
    EXPECT_TRUE(findings.problems.isEmpty()) << findings.problems.join(u'\n').toStdString();
    EXPECT_TRUE(findings.skipped.empty());
    EXPECT_EQ(findings.accounts[0].issuerName, QStringLiteral("Example"));
    EXPECT_EQ(findings.accounts[2].otpType, QStringLiteral("hotp"));
    EXPECT_EQ(findings.accounts[2].currentCounter, 7);
}

TEST(ImportScan, BadLinesAreProblemsWithTheirLineNumbers)
{
    const QString text = link(QStringLiteral("good")) +
                         QStringLiteral("\nhello there\n\notpauth://totp/x?secret=JBSWY3DP1\n") +
                         link(QStringLiteral("good too"));
    ImportScan pasted;
    pasted.addText(text);
    EXPECT_EQ(pasted.findings().problems,
              (QStringList{QStringLiteral("Line 2: This is not an otpauth:// link."),
                           QStringLiteral("Line 4: The link's secret is not valid Base32.")}));
    EXPECT_EQ(namesOf(pasted.findings()),
              (QStringList{QStringLiteral("good"), QStringLiteral("good too")}));

    ImportScan named;
    named.addText(text, QStringLiteral("links.txt"));
    EXPECT_EQ(
        named.findings().problems,
        (QStringList{QStringLiteral("links.txt, line 2: This is not an otpauth:// link."),
                     QStringLiteral("links.txt, line 4: The link's secret is not valid Base32.")}));
}

TEST(ImportScan, ManyBadLinesAreCountedAfterTheFirstHundred)
{
    QString text;
    for (int i = 0; i < 250; ++i)
        text += QStringLiteral("not a link\n");
    text += link(QStringLiteral("last"));
    ImportScan scan;
    scan.addText(text, QStringLiteral("big.txt"));
    const ImportFindings findings = scan.findings();
    // ASSERT, because the checks below index up to 100 and would run past the end of a shorter
    // list.
    ASSERT_EQ(findings.problems.size(), 101);
    EXPECT_EQ(findings.problems[99],
              QStringLiteral("big.txt, line 100: This is not an otpauth:// link."));
    EXPECT_EQ(findings.problems[100], QStringLiteral("big.txt: 150 more lines cannot be read."));
    EXPECT_EQ(namesOf(findings), QStringList{QStringLiteral("last")});
}

TEST(ImportScan, QrTextsSayWhichImageAndCode)
{
    ImportScan scan;
    // A lone QR text is named by its source alone; with several, the number of the code is added,
    // counted from 1.
    scan.addQrTexts({QStringLiteral("https://example.com")}, QStringLiteral("Screen"));
    // The line end after the first link must not spoil it.
    scan.addQrTexts({link(QStringLiteral("a")) + QStringLiteral("\n"), QStringLiteral("nonsense")},
                    QStringLiteral("codes.png"));
    const ImportFindings findings = scan.findings();
    EXPECT_EQ(namesOf(findings), QStringList{QStringLiteral("a")});
    EXPECT_EQ(
        findings.problems,
        (QStringList{QStringLiteral("Screen: This is not an otpauth:// link."),
                     QStringLiteral("codes.png, QR code 2: This is not an otpauth:// link.")}));
}

TEST(ImportScan, TextFilesAreReadAsLinks)
{
    ImportScan scan;
    scan.addFile(QByteArray("\xEF\xBB\xBF") + link(QStringLiteral("j\u00fcrgen")).toUtf8() +
                     "\nbad\n",
                 QStringLiteral("links.txt"));
    const ImportFindings findings = scan.findings();
    EXPECT_EQ(namesOf(findings), QStringList{QStringLiteral("j\u00fcrgen")});
    EXPECT_EQ(findings.problems,
              QStringList{QStringLiteral("links.txt, line 2: This is not an otpauth:// link.")});
}

TEST(ImportScan, FilesThatCannotBeImportedNameTheFile)
{
    ImportScan scan;
    // One byte over the limit; the test after this one covers a file of exactly the limit.
    scan.addFile(QByteArray(maxImportFileBytes + 1, 'a'), QStringLiteral("huge.txt"));
    // The lengths are passed because these bytes contain NULs, where a QByteArray made from a bare
    // literal would end.
    scan.addFile(QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), QStringLiteral("photo.bin"));
    // Neither 0xFF nor 0xFE can occur in UTF-8, so this cannot be read as text.
    scan.addFile(QByteArray("\xff\xfe o t p", 8), QStringLiteral("utf16.txt"));
    // 32 characters of a well-formed link plus the NUL: length 33 keeps that last byte, and it
    // alone makes the file refused.
    scan.addFile(QByteArray("otpauth://totp/a?secret=JBSWY3DP\0", 33), QStringLiteral("nul.txt"));
    // Blank and comment lines give no problems of their own, so a file of nothing else gets one
    // for the whole file.
    scan.addFile(QByteArray("\n# nothing here\n"), QStringLiteral("empty.txt"));
    const ImportFindings findings = scan.findings();
    EXPECT_TRUE(findings.accounts.empty());
    EXPECT_EQ(findings.problems,
              (QStringList{
                  QStringLiteral("huge.txt is larger than 16 MiB, so Pendrel does not read it."),
                  QStringLiteral("photo.bin is not a file Pendrel can import."),
                  QStringLiteral("utf16.txt is not a file Pendrel can import."),
                  QStringLiteral("nul.txt is not a file Pendrel can import."),
                  QStringLiteral("empty.txt holds no otpauth:// links."),
              }));
}

TEST(ImportScan, AFileOfExactlyTheLimitIsRead)
{
    QByteArray bytes = link(QStringLiteral("edge")).toUtf8();
    // Line feeds fill the file up to the limit. They are blank lines to the scan, so the link
    // stays the one finding and no problems arise.
    bytes += QByteArray(maxImportFileBytes - bytes.size(), '\n');
    ImportScan scan;
    scan.addFile(bytes, QStringLiteral("edge.txt"));
    EXPECT_EQ(namesOf(scan.findings()), QStringList{QStringLiteral("edge")});
    EXPECT_TRUE(scan.findings().problems.isEmpty());
}

TEST(ImportScan, APendrelBackupIsSentToRestore)
{
    const QString plaintext = QStringLiteral("[]");
    // Salts and IVs are drawn anew each time: enough rounds to meet every
    // bit pattern the text form's third letter can take.
    for (int round = 0; round < 32; ++round) {
        ImportScan scan;
        // The container's raw bytes are no text, yet they must be told apart from a file that
        // cannot be imported.
        scan.addFile(RNCryptor::encryptToContainer(QStringLiteral("pw"), plaintext),
                     QStringLiteral("backup.bin"));
        // The text form ends in a line feed here, which must not hide that it is a backup.
        scan.addFile(RNCryptor::encrypt(QStringLiteral("pw"), plaintext).toLatin1() + '\n',
                     QStringLiteral("backup.txt"));
        // ASSERT ends the test at the first round that fails, instead of repeating the same report
        // up to 32 times.
        ASSERT_EQ(
            scan.findings().problems,
            (QStringList{QStringLiteral("backup.bin is a Pendrel backup: open it with Restore."),
                         QStringLiteral("backup.txt is a Pendrel backup: open it with Restore.")}));
    }
}

TEST(ImportScan, MoreThanTenThousandAccountsAreOneProblemAndNoAccounts)
{
    QString text;
    // Fills the scan to exactly the limit, which is still allowed.
    for (int i = 0; i < maxImportAccounts; ++i)
        text += link(QStringLiteral("a%1").arg(i)) + QLatin1Char('\n');
    ImportScan scan;
    scan.addText(text);
    EXPECT_EQ(scan.findings().accounts.size(), std::size_t(maxImportAccounts));
    EXPECT_TRUE(scan.findings().problems.isEmpty());

    // The limit holds for the scan's total and not for each call: this text has one link, but the
    // sum is now 10,001. The accounts are then withheld altogether, not cut to the first 10,000.
    scan.addText(link(QStringLiteral("one too many")));
    const ImportFindings findings = scan.findings();
    EXPECT_TRUE(findings.accounts.empty());
    EXPECT_EQ(findings.problems,
              QStringList{QStringLiteral(
                  "This import holds 10,001 accounts, more than the 10,000 Pendrel takes at once. "
                  "Nothing of it can be imported: import it in smaller parts.")});
}

TEST(ImportScan, ClearForgetsEverything)
{
    ImportScan scan;
    // Gives one account and one problem, so that clear() has both to forget.
    scan.addText(link(QStringLiteral("a")) + QStringLiteral("\nbad"));
    scan.clear();
    const ImportFindings findings = scan.findings();
    EXPECT_TRUE(findings.accounts.empty());
    EXPECT_TRUE(findings.problems.isEmpty());
    EXPECT_TRUE(findings.skipped.empty());
}

} // namespace
