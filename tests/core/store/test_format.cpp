// The data file byte by byte: what the store writes, what it reads, and what
// it does with each kind of damaged or undecodable frame.

#include "StoreTestSupport.h"

#include "common/Errors.h"
#include "store/BinaryReader.h"
#include "store/OTPCollectionAdapter.h"

#include <QtEndian>
#include <cmath>
#include <functional>
#include <limits>

namespace pendrel::test {
namespace {

using StoreFormat = StoreFixture;

// Pins the frame layout of the data file from both sides: fixed hex for what the store writes,
// hand-built frames for what it reads. A frame is a length, a key, a type code with its value, and
// a CRC-32; a frame that ends after the key deletes that key. The store tests write bytes, open
// the box and compare its keys and records, the notices and the file left behind, with a restart
// so that the next open reads the file again. A damaged tail is cut off with one notice, while a
// frame whose checksum matches but whose content cannot be decoded fails the open and leaves the
// file untouched. The later tests hand payloads or single values straight to the record adapter
// and the binary reader, without a file.
TEST_F(StoreFormat, WritesAKnownRecordAsTheExpectedBytes)
{
    // clang-format off
    const QByteArray expected = QByteArray::fromHex(
        "7b000000"                      // frame length 123
        "00 00000000"                   // integer key 0
        "20 0b"                         // type code 32, 11 fields
        "00 04 04000000 746f7470"       // 0 otpType "totp"
        "01 04 05000000 6140622e63"     // 1 accountName "a@b.c"
        "02 04 06000000 313233343536"   // 2 otpValue "123456"
        "03 01 0000000000003e40"        // 3 periodSeconds 30.0
        "04 01 0000000000001c40"        // 4 currentCounter 7.0
        "05 01 0000000000001840"        // 5 otpLength 6.0
        "06 04 08000000 4a42535759334450" // 6 secretKey "JBSWY3DP"
        "07 04 04000000 53484131"       // 7 algorithm "SHA1"
        "08 04 01000000 58"             // 8 issuerName "X"
        "09 03 01"                      // 9 isActive true
        "0a 12 00b08756febc7842 00"     // 10 createdAt 1700000000123 ms, local
        "e498cc26");                    // CRC-32 of the 119 bytes before
    // clang-format on

    auto record = OTPCollection::create({.accountName = QStringLiteral("a@b.c"),
                                         .otpValue = QStringLiteral("123456"),
                                         .currentCounter = 7,
                                         .secretKey = QStringLiteral("JBSWY3DP"),
                                         .issuerName = QStringLiteral("X"),
                                         .createdAt = DateTime{1700000000123456, false}});
    // An empty box hands out key 0 first, which the key bytes above rely on.
    EXPECT_EQ(openBox().add(record), 0);
    // The length counts itself and the checksum: 119 + 4 = 123. createdAt goes in with
    // 1700000000123456 microseconds and is stored as 1700000000123 milliseconds, so the last 456
    // microseconds are dropped. The final 00 of that field is the local-time flag.
    EXPECT_EQ(readData().toHex(), expected.toHex());

    // Removing appends to the file and leaves the put frame in place, so the deletion is looked
    // for right behind the first 123 bytes. Its length is 4 for the length, 1 + 4 for the key and
    // 4 for the checksum, 13 in all.
    openBox().remove(0);
    const QByteArray deletion = QByteArray::fromHex("0d000000 00 00000000 f9f34617"); // 13 bytes
    EXPECT_EQ(readData().mid(expected.size()).toHex(), deletion.toHex());
}

// The input comes from the test's own frame builder and not from the store's writer, so a mistake
// made alike in writing and reading cannot cancel itself out.
TEST_F(StoreFormat, OpensAGoldenFileWrittenFromTheFormatTable)
{
    GoldenRecord first;
    first.createdAt = std::make_pair(1700000000123.0, quint8(1));
    GoldenRecord second;
    second.accountName = "b\xc3\xa9"
                         "b"; // "béb" in UTF-8
    second.otpType = "hotp";
    second.currentCounter = 41.9; // read back truncated toward zero
    second.isActive = 7;          // any non-zero byte is true
    GoldenRecord third;
    third.accountName = "gone";

    // The integer keys leave gaps, and key 9 is put and then deleted, so only 0 and 5 may load.
    // The last frame holds key type 1, the length 3 and "abc"; deleting a key that was never put
    // must pass without an error or a notice.
    writeData(
        first.putFrame(0) + second.putFrame(5) + third.putFrame(9) + deletionFrame(9) +
        frameAround(
            Bytes().u8(1).u8(3).raw("abc").bytes)); // deletion under a text key: nothing to remove

    AccountBox &box = openBox();
    ASSERT_EQ(keysOf(box), (std::vector<qint64>{0, 5}));
    const auto records = box.values();
    EXPECT_EQ(records[0]->accountName, QStringLiteral("alice@example.com"));
    EXPECT_EQ(records[0]->secretKey, QStringLiteral("JBFHX9CSUMMI2IFV"));
    EXPECT_EQ(records[0]->issuerName, QStringLiteral("Example"));
    EXPECT_EQ(records[0]->periodSeconds, 30);
    EXPECT_EQ(records[0]->otpLength, 6);
    // Stored milliseconds come back as microseconds, so the last three digits are 000; flag 1
    // reads as UTC.
    EXPECT_EQ(records[0]->createdAt, (DateTime{1700000000123000, true}));
    EXPECT_EQ(records[1]->accountName, QStringLiteral("b\u00e9b"));
    EXPECT_EQ(records[1]->otpType, QStringLiteral("hotp"));
    EXPECT_EQ(records[1]->currentCounter, 41);
    EXPECT_TRUE(records[1]->isActive);
    EXPECT_FALSE(records[1]->createdAt.has_value());
    EXPECT_TRUE(notices.isEmpty());

    // The put frame of key 9 is still in the file, so the counter passed it.
    EXPECT_EQ(box.add(makeAccount(QStringLiteral("next"))), 10);
}

// A data file may hold records under text keys (written by another writer of
// the format): they load after the integer keys, in ascending order, and are
// saved, removed and compacted under their own keys.
TEST_F(StoreFormat, RecordsUnderTextKeysLoadAndStayUnderTheirKeys)
{
    // Frames a record under a text key: key type 1, one length byte, the key's UTF-8 bytes, then
    // type code 32 and the payload. The length counts bytes and not characters, so "été" is
    // written with 5, and one byte allows at most 255.
    const auto underText = [](const QByteArray &key, const GoldenRecord &record) {
        return frameAround(Bytes().u8(1).u8(quint8(key.size())).raw(key).u8(32).bytes +
                           record.payload());
    };
    // The same key bytes with no type code or value behind them, which is what makes the frame a
    // deletion.
    const auto deletionUnderText = [](const QByteArray &key) {
        return frameAround(Bytes().u8(1).u8(quint8(key.size())).raw(key).bytes);
    };
    const auto named = [](const QByteArray &name) {
        GoldenRecord record;
        record.accountName = name;
        return record;
    };
    // The frames are deliberately out of order, with text keys ahead of integers and 7 ahead of 2,
    // so the order checked below can only come from sorting and not from the file.
    writeData(underText("beta", named("b")) + named("seven").putFrame(7) +
              underText("Alpha", named("a")) + underText("zeta", named("z")) +
              deletionUnderText("zeta") + named("two").putFrame(2) +
              underText("\xc3\xa9t\xc3\xa9", named("accented")));
    // Lists each record as key=name in the box's own order. Text keys print in quotes and integer
    // keys without, so the two kinds cannot be confused in the comparison.
    const auto keysAndNames = [](const AccountBox &box) {
        QStringList seen;
        for (const auto &record : box.values())
            seen.append(record->key()->toString() + QLatin1Char('=') + record->accountName);
        return seen;
    };

    AccountBox &box = openBox();
    // UTF-16 order: capitals before small letters, "é" after both.
    EXPECT_EQ(keysAndNames(box),
              (QStringList{QStringLiteral("2=two"), QStringLiteral("7=seven"),
                           QStringLiteral("\"Alpha\"=a"), QStringLiteral("\"beta\"=b"),
                           QStringLiteral("\"\u00e9t\u00e9\"=accented")}));
    EXPECT_EQ(box.add(makeAccount(QStringLiteral("eight"))), 8) << "text keys take no part";

    // Fetched after the add, so the order is 2, 7, 8, "Alpha", "beta", "été": index 3 is "Alpha"
    // and index 4 is "beta". Adding another integer key above would shift both indexes.
    const auto records = box.values();
    records[4]->accountName = QStringLiteral("renamed");
    records[4]->save();
    EXPECT_EQ(records[4]->key(), RecordKey::text(QStringLiteral("beta")));
    records[3]->remove();
    box.put(RecordKey::text(QStringLiteral("gamma")), makeAccount(QStringLiteral("g")));
    // Six after the add, minus "Alpha", plus "gamma".
    EXPECT_EQ(box.size(), 6);

    // Until here the file still holds the frames of removed keys. Compacting must drop both the
    // key removed in this session and "zeta", which was already deleted in the file as loaded.
    box.compact();
    const QByteArray compacted = readData();
    EXPECT_FALSE(compacted.contains("Alpha"));
    EXPECT_FALSE(compacted.contains("zeta"));
    // Reading the compacted file again shows that the rename, the new key and the order come from
    // the bytes on disk and not from the records in memory.
    restart();
    EXPECT_EQ(
        keysAndNames(openBox()),
        (QStringList{QStringLiteral("2=two"), QStringLiteral("7=seven"), QStringLiteral("8=eight"),
                     QStringLiteral("\"beta\"=renamed"), QStringLiteral("\"gamma\"=g"),
                     QStringLiteral("\"\u00e9t\u00e9\"=accented")}));
    EXPECT_TRUE(notices.isEmpty());
}

// One exact corruption of a sound four-frame file each, and what the open makes of it.
// Damage with sound frames behind it is recovered instead (test_recovery.cpp).
struct Corruption {
    const char *name;
    // Edits a copy of the sound file in place. frames holds the offsets of the four frames and, as
    // a fifth entry, the end of the file, so f[4] - 1 is the last checksum byte.
    std::function<void(QByteArray &file, const std::vector<qsizetype> &frames)> corrupt;
    // When true, the two members below are not looked at: the file must stay byte for byte as it
    // was.
    bool openFails;
    std::vector<qint64> keptKeys; // when the open succeeds
    // An index into the same five offsets: 3 drops the last frame, while 4 keeps all four and
    // drops only what was appended.
    int cutAtFrame;               // the frame the file is cut at; -1: nothing cut
};

// Places inside a frame written by GoldenRecord with its default values.
constexpr qsizetype keyTypeAt = 4;
// Behind the 4-byte length, the key type byte and the 4-byte integer key.
constexpr qsizetype typeCodeAt = 9;
constexpr qsizetype fieldCountAt = 10;
// The field count at 10 is followed by field 0's number at 11 and its type code at 12, so its text
// length starts at 13.
constexpr qsizetype otpTypeLengthAt = 13;
// 13 + 4 length bytes + the 4 bytes of "totp". A different default otpType length would move this
// and every later place.
constexpr qsizetype accountNameNumberAt = 21;
// Field 1's number, its type code and a 4-byte length come first: 21 + 1 + 1 + 4 = 27.
constexpr qsizetype accountNameFirstByteAt = 27;

// Field 3's double: after "alice@example.com" (17 bytes), field 2 with
// "123456" (1 + 1 + 4 + 6 bytes), and field 3's number and type code.
constexpr qsizetype periodPayloadAt = accountNameFirstByteAt + 17 + 12 + 2;

// Overwrites the 8 bytes of a stored number without changing the file's size. The frame's checksum
// no longer matches afterwards, so callers follow up with fixChecksum.
void setDouble(QByteArray &file, qsizetype at, double value)
{
    qToLittleEndian(std::bit_cast<quint64>(value), file.data() + at);
}

// The cases that are cut damage the tail, where the last frame or the bytes behind it cannot be a
// whole frame. The cases that fail mostly alter an earlier frame and then renew its checksum, so
// the frame counts as intact and its content is what gets refused.
const std::vector<Corruption> &corruptions()
{
    using F = std::vector<qsizetype>;
    static const std::vector<Corruption> cases = {
        {"checksum byte flipped in the last frame",
         [](QByteArray &file, const F &f) { file[f[4] - 1] = char(file[f[4] - 1] ^ 0x01); },
         false,
         {0, 1, 2},
         3},
        {"one stray byte after the last frame",
         [](QByteArray &file, const F &) { file.append('\x7b'); },
         false,
         {0, 1, 2, 3},
         4},
        {"three stray bytes after the last frame",
         [](QByteArray &file, const F &) { file.append("\x7b\0\0", 3); },
         false,
         {0, 1, 2, 3},
         4},
        {"file shrunk by one byte",
         [](QByteArray &file, const F &) { file.chop(1); },
         false,
         {0, 1, 2},
         3},
        {"length below 8 in the last frame",
         [](QByteArray &file, const F &f) { file[f[3]] = 7; },
         false,
         {0, 1, 2},
         3},
        {"length past the end of the file in the last frame",
         [](QByteArray &file, const F &f) {
             // The file keeps its size; only the claimed length reaches beyond it, so the frame
             // counts as incomplete.
             qToLittleEndian<quint32>(0x7fffffff, file.data() + f[3]);
         },
         false,
         {0, 1, 2},
         3},
        {"key type 2 with a sound checksum",
         [](QByteArray &file, const F &f) {
             // Key types 0 and 1 are integer and text. Without the renewed checksum the frame
             // would count as damaged with a sound frame behind it, which is a different case from
             // an undecodable one.
             file[f[2] + keyTypeAt] = 2;
             fixChecksum(file, f[2]);
         },
         true,
         {},
         -1},
        {"a record without field 1 (its number changed to 99)",
         [](QByteArray &file, const F &f) {
             // Unknown field numbers are dropped on reading, so the record ends up without an
             // account name, which is required.
             file[f[2] + accountNameNumberAt] = 99;
             fixChecksum(file, f[2]);
         },
         true,
         {},
         -1},
        {"an integer that is NaN",
         [](QByteArray &file, const F &f) {
             setDouble(file, f[1] + periodPayloadAt, std::numeric_limits<double>::quiet_NaN());
             fixChecksum(file, f[1]);
         },
         true,
         {},
         -1},
        {"an integer of 2^63",
         [](QByteArray &file, const F &f) {
             // One more than the largest qint64, and exact as a double, so it is the smallest
             // value above the range that could slip through a careless comparison.
             setDouble(file, f[1] + periodPayloadAt, 9223372036854775808.0);
             fixChecksum(file, f[1]);
         },
         true,
         {},
         -1},
        {"a text length past the end of the frame",
         [](QByteArray &file, const F &f) {
             // Close to the 32-bit limit on purpose: the text starts 17 bytes into the frame, and
             // 0xfffffff0 + 17 wraps to 1 in 32 bits, so a bounds check done in that width would
             // let it pass.
             qToLittleEndian<quint32>(0xfffffff0, file.data() + f[1] + otpTypeLengthAt);
             fixChecksum(file, f[1]);
         },
         true,
         {},
         -1},
        {"a field count larger than the frame can hold",
         [](QByteArray &file, const F &f) {
             // Each field takes at least a number and a type code, so 255 of them need 510 bytes
             // or more.
             file[f[1] + fieldCountAt] = char(255);
             fixChecksum(file, f[1]);
         },
         true,
         {},
         -1},
        {"a text that is not UTF-8",
         [](QByteArray &file, const F &f) {
             // The byte 0xff occurs nowhere in valid UTF-8.
             file[f[1] + accountNameFirstByteAt] = char(0xff);
             fixChecksum(file, f[1]);
         },
         true,
         {},
         -1},
        {"a record code without a codec",
         [](QByteArray &file, const F &f) {
             file[f[1] + typeCodeAt] = 33;
             fixChecksum(file, f[1]);
         },
         true,
         {},
         -1},
        {"a plain text where an account belongs",
         [](QByteArray &file, const F &f) {
             file[f[1] + typeCodeAt] = 4;
             fixChecksum(file, f[1]);
         },
         true,
         {},
         -1},
        {"an undecodable frame before a torn tail: fails, and nothing is cut",
         [](QByteArray &file, const F &f) {
             // Chopping three bytes alone would be repaired by cutting the last frame. With frame
             // 1 undecodable the open has to fail before that cut reaches the file.
             file[f[1] + keyTypeAt] = 2;
             fixChecksum(file, f[1]);
             file.chop(3);
         },
         true,
         {},
         -1},
    };
    return cases;
}

TEST_F(StoreFormat, EachCorruptionIsCutOrRefusedAsExpected)
{
    QByteArray sound;
    for (quint32 key = 0; key < 4; ++key)
        sound += GoldenRecord().putFrame(key);
    // The end of the file is added as a fifth offset, so a cut behind the last frame can be named
    // like any other.
    const auto frames = [&] {
        auto offsets = frameOffsets(sound);
        offsets.push_back(sound.size());
        return offsets;
    }();

    for (const Corruption &c : corruptions()) {
        SCOPED_TRACE(c.name);
        // Comes before the file is replaced, so that the box opened for the previous case is gone
        // and the next open reads the new bytes.
        restart();
        notices.clear();
        QByteArray file = sound;
        c.corrupt(file, frames);
        writeData(file);

        if (c.openFails) {
            EXPECT_THROW(openBox(), PendrelError);
            EXPECT_EQ(readData(), file) << "nothing may be cut";
            // A failed open must not leave a half-read store behind under its name.
            EXPECT_THROW(layer->store(QStringLiteral("otp_collection")), StateError);
            EXPECT_TRUE(notices.isEmpty());
            continue;
        }
        AccountBox &box = openBox();
        EXPECT_EQ(keysOf(box), c.keptKeys);
        EXPECT_EQ(readData(), file.left(frames[size_t(c.cutAtFrame)]));
        EXPECT_EQ(notices.size(), 1);
        // The repaired file takes new writes right behind its last sound frame.
        box.put(0, box.values().front());
        restart();
        EXPECT_EQ(keysOf(openBox()), c.keptKeys);
    }
}

TEST_F(StoreFormat, KeysAndValuesThatRunPastTheirFrameFailTheOpen)
{
    // Each frame is well formed outside and too short inside: one key byte where four belong, a
    // text key claiming 200 bytes with 2 present, and type code 32 without even a field count.
    const std::vector<std::pair<const char *, QByteArray>> frames = {
        {"integer key cut short", frameAround(Bytes().u8(0).u8(1).bytes)},
        {"text key longer than the frame", frameAround(Bytes().u8(1).u8(200).raw("ab").bytes)},
        {"value code without payload", frameAround(intKey(0) + Bytes().u8(32).bytes)},
    };
    for (const auto &[name, frame] : frames) {
        SCOPED_TRACE(name);
        restart();
        writeData(GoldenRecord().putFrame(0) + frame);
        EXPECT_THROW(openBox(), PendrelError);
        // The bad frame is the last one, yet it is not cut as a damaged tail would be, because its
        // length and checksum are in order.
        EXPECT_EQ(dataSize(), GoldenRecord().putFrame(0).size() + frame.size());
    }
}

TEST_F(StoreFormat, AStoreReadLaterFailsOnlyWhenReadAndStaysUnread)
{
    const QByteArray file =
        GoldenRecord().putFrame(0) + frameAround(intKey(1) + Bytes().u8(32).bytes);
    writeData(file);
    // With later reading the open itself succeeds, although frame 1 has no payload; the error
    // appears at the read.
    AccountBox &box = layer->open(QStringLiteral("otp_collection"), {}, StoreReading::Later);
    EXPECT_THROW(box.read(), PendrelError);
    // The second read must fail like the first and not take the records of a half-finished read
    // for a complete one. Asking for values is then a StateError, since the box still counts as
    // unread.
    EXPECT_THROW(box.read(), PendrelError);
    EXPECT_THROW(box.values(), StateError);
    EXPECT_EQ(readData(), file);
}

TEST_F(StoreFormat, BytesBetweenValueAndChecksumAreSkipped)
{
    // The frame's length and checksum cover the five extra bytes, so the frame is sound; decoding
    // stops after the declared fields and ignores the rest.
    writeData(
        frameAround(intKey(3) + Bytes().u8(32).raw(GoldenRecord().payload()).raw("extra").bytes));
    EXPECT_EQ(keysOf(openBox()), std::vector<qint64>{3});
    EXPECT_TRUE(notices.isEmpty());
}

// The record codec on its own: read defaults and refusals, field by field.
OTPCollectionPtr readRecord(const QByteArray &payload)
{
    BinaryReader reader(payload);
    return OTPCollectionAdapter().read(reader);
}

TEST(OTPCollectionAdapter, MissingFieldsTakeTheirReadDefaults)
{
    struct Case {
        int skip;
        std::function<bool(const OTPCollection &)> holds;
    };
    const std::vector<Case> cases = {
        {0, [](const OTPCollection &r) { return r.otpType == QStringLiteral("totp"); }},
        {3, [](const OTPCollection &r) { return r.periodSeconds == 0; }},
        {4, [](const OTPCollection &r) { return r.currentCounter == 0; }},
        {8, [](const OTPCollection &r) { return r.issuerName.isEmpty(); }},
        {9, [](const OTPCollection &r) { return !r.isActive; }},
        {10, [](const OTPCollection &r) { return !r.createdAt.has_value(); }},
    };
    for (const Case &c : cases) {
        GoldenRecord golden;
        // These values differ from the read defaults, so a case passes only if the default was
        // really applied and the written value was not read.
        golden.otpType = "hotp";
        golden.currentCounter = 9;
        golden.createdAt = std::make_pair(1.0, quint8(0));
        golden.skip = c.skip;
        EXPECT_TRUE(c.holds(*readRecord(golden.payload()))) << "without field " << c.skip;
    }
}

TEST(OTPCollectionAdapter, RequiredFieldsAndWrongKindsFailTheRead)
{
    for (int skip : {1, 2, 5, 6, 7}) {
        GoldenRecord golden;
        golden.skip = skip;
        EXPECT_THROW(readRecord(golden.payload()), FormatError) << "without field " << skip;
    }
    // Pairs a field number with a value of another kind, such as a number for the account name or
    // a text for the period.
    const std::vector<std::pair<quint8, QByteArray>> wrongKinds = {
        {1, Bytes().integer(5).bytes},   {3, Bytes().text("30").bytes},
        {5, Bytes().boolean(1).bytes},   {9, Bytes().integer(1).bytes},
        {10, Bytes().text("now").bytes}, {2, Bytes().dateTime(0, 0).bytes},
    };
    for (const auto &[number, value] : wrongKinds) {
        // A later pair for the same number replaces the sound one.
        QByteArray payload = GoldenRecord().payload();
        // The payload declares 11 fields in its first byte. Without raising it to 12 the added
        // pair would lie behind the declared fields and never be read.
        payload[0] = 12;
        payload += Bytes().u8(number).raw(value).bytes;
        EXPECT_THROW(readRecord(payload), FormatError) << "field " << int(number);
    }
}

TEST(OTPCollectionAdapter, LaterPairsWinAndUnknownNumbersAreDropped)
{
    QByteArray payload = GoldenRecord().payload();
    // 11 fields plus the three pairs appended below.
    payload[0] = 14;
    payload += Bytes().u8(1).text("bob").bytes;
    // The value of an unknown field still has to be decoded to its full length, or the pair for
    // field 3 behind it would be read from the wrong place.
    payload += Bytes().u8(42).dateTime(5, 1).bytes;
    payload += Bytes().u8(3).none().bytes; // none reads as missing: 0
    const auto record = readRecord(payload);
    EXPECT_EQ(record->accountName, QStringLiteral("bob"));
    EXPECT_EQ(record->periodSeconds, 0);
}

// Types and algorithms that most records share are read into one shared
// copy; texts that only resemble them stay exactly as stored.
TEST(OTPCollectionAdapter, TypeAndAlgorithmTextsReadAsStored)
{
    // Beside the exact names stand near misses: other case, a missing or extra character, a
    // trailing space, a no-break space and an empty text. A match on length or prefix alone would
    // turn one of them into the common name.
    const QByteArray texts[] = {"totp", "hotp",  "SHA1", "SHA256",       "SHA512",      "TOTP",
                                "tot",  "totp ", "",     "SHA1\xc2\xa0", "t\xc3\xb6tp", "SHA5120"};
    for (const QByteArray &text : texts) {
        GoldenRecord golden;
        golden.otpType = text;
        golden.algorithm = text;
        const auto record = readRecord(golden.payload());
        EXPECT_EQ(record->otpType, QString::fromUtf8(text)) << text.toHex().constData();
        EXPECT_EQ(record->algorithm, QString::fromUtf8(text)) << text.toHex().constData();
    }
    // A shared text changes in the one record it is set in.
    GoldenRecord golden;
    const auto first = readRecord(golden.payload());
    const auto second = readRecord(golden.payload());
    first->algorithm.append(QLatin1Char('!'));
    EXPECT_EQ(second->algorithm, QStringLiteral("SHA1"));
}

TEST(BinaryReader, TextsKeepALeadingByteOrderMark)
{
    // The bytes EF BB BF encode U+FEFF. A decoder that takes them for an encoding mark would
    // return just "x" and so change the stored text.
    const QByteArray bom = "\xef\xbb\xbf"
                           "x";
    const QByteArray value = Bytes().text(bom).bytes;
    BinaryReader reader(value);
    EXPECT_EQ(std::get<Utf8Text>(reader.readValue()).toString(), QStringLiteral("\ufeffx"));
}

TEST(BinaryReader, RefusesMalformedUtf8AndHugeNumbers)
{
    // An overlong encoding of U+0000, the surrogate U+D800, and a three-byte sequence missing its
    // last byte.
    for (const QByteArray &bad :
         {QByteArray("\xc0\x80"), QByteArray("\xed\xa0\x80"), QByteArray("\xe2\x82")}) {
        const QByteArray value = Bytes().text(bad).bytes;
        BinaryReader reader(value);
        EXPECT_THROW(reader.readValue(), FormatError) << bad.toHex().constData();
    }
    // The limit is about 9.223e18 in either direction, so 9.3e18 lies just outside.
    for (double bad : {std::numeric_limits<double>::infinity(), -9.3e18, 9.3e18}) {
        const QByteArray value = Bytes().integer(bad).bytes;
        BinaryReader reader(value);
        EXPECT_THROW(reader.readValue(), RangeError) << bad;
    }
    // -2^63 is the one value of that size that fits.
    const QByteArray lowestValue = Bytes().integer(-9223372036854775808.0).bytes;
    BinaryReader lowest(lowestValue);
    EXPECT_EQ(std::get<qint64>(lowest.readValue()), std::numeric_limits<qint64>::min());
    // A date whose milliseconds fit but whose microseconds would not.
    const QByteArray dateValue = Bytes().dateTime(9.3e15, 0).bytes;
    BinaryReader date(dateValue);
    EXPECT_THROW(date.readValue(), RangeError);
}

} // namespace
} // namespace pendrel::test
