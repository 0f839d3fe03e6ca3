/*
 * Turns the contents of a frame into its key and, for a put frame, its record. decodeFrame and
 * checkFrame share one path: decodeWith supplies the reader and adds the frame's offset to errors,
 * readHead consumes the key and type code, and the codec found there builds the record or only
 * checks it. A sealed frame has to pass through unsealFrame first, because its type code lies
 * inside the sealed bytes.
 */
#include "store/FrameDecoder.h"

#include "common/Errors.h"
#include "store/AdapterRegistry.h"
#include "store/BinaryReader.h"
#include "store/FrameFormat.h"
#include "store/FrameSealer.h"

namespace pendrel {
namespace {

// Reads the key and, for a put frame, returns the codec of its value with
// the reader placed at the payload; null for a deletion frame.
const RecordAdapter *readHead(BinaryReader &reader, const AdapterRegistry &adapters,
                              DecodedFrame &decoded)
{
    const quint8 keyType = reader.readByte();
    if (keyType == frame::integerKey) {
        decoded.key = qint64(reader.readUint32());
    } else if (keyType == frame::textKey) {
        const quint8 length = reader.readByte();
        decoded.key = RecordKey::text(reader.readUtf8(length).toString());
    } else {
        throw FormatError(QStringLiteral("The key type %1 is unknown.").arg(keyType));
    }

    // A put frame has at least a type code after its key, so nothing left means a deletion.
    decoded.isDeletion = reader.remaining() == 0;
    if (decoded.isDeletion)
        return nullptr;

    const quint8 code = reader.readByte();
    if (const RecordAdapter *adapter = adapters.forCode(code))
        return adapter;
    // Both branches throw; the code only decides which message explains the failed lookup.
    if (code < frame::firstRecordCode)
        throw FormatError(
            QStringLiteral("The value has the type code %1 where an account belongs.").arg(code));
    throw FormatError(
        QStringLiteral("No record codec is registered for the type code %1.").arg(code));
}

template <typename Decode> DecodedFrame decodeWith(const RawFrame &raw, Decode &&decode)
{
    // The same error kind, with the frame's place in the file added.
    const auto where = [&raw](const PendrelError &error) {
        return QStringLiteral("The frame at byte %1 cannot be read: %2")
            .arg(raw.offset)
            .arg(error.message());
    };
    // Each kind is rethrown as itself, so callers can still tell them apart; other exceptions pass
    // through without the offset.
    try {
        BinaryReader reader(raw.contents);
        DecodedFrame decoded;
        decode(reader, decoded);
        return decoded;
    } catch (const RangeError &error) {
        throw RangeError(where(error));
    } catch (const FormatError &error) {
        throw FormatError(where(error));
    }
}

} // namespace

std::optional<RawFrame> unsealFrame(const RawFrame &raw, const FrameSealer &sealer)
{
    const QByteArray &contents = raw.contents;
    const qsizetype headSize = frame::keySize(contents);
    if (headSize < 0)
        throw FormatError(QStringLiteral("The frame at byte %1 cannot be read: its key is "
                                         "damaged or of an unknown type.")
                              .arg(raw.offset));

    const QByteArrayView head = QByteArrayView(contents).first(headSize);
    std::optional<QByteArray> value = sealer.open(head, QByteArrayView(contents).sliced(headSize));
    if (!value)
        return std::nullopt;
    // The length stays that of the sealed frame, so offset plus length still gives the frame's end
    // in the file. A sealed deletion of 53 bytes under an integer key opens to 5 bytes of contents
    // but keeps length 53.
    RawFrame opened{raw.offset, raw.length, contents.first(headSize)};
    opened.contents.append(*value);
    // The opened frame has its own copy by now; this one is overwritten before it is freed.
    value->fill('\0');
    return opened;
}

DecodedFrame decodeFrame(const RawFrame &raw, const AdapterRegistry &adapters)
{
    return decodeWith(raw, [&adapters](BinaryReader &reader, DecodedFrame &decoded) {
        if (const RecordAdapter *adapter = readHead(reader, adapters, decoded))
            decoded.record = adapter->read(reader);
    });
}

DecodedFrame checkFrame(const RawFrame &raw, const AdapterRegistry &adapters)
{
    return decodeWith(raw, [&adapters](BinaryReader &reader, DecodedFrame &decoded) {
        if (const RecordAdapter *adapter = readHead(reader, adapters, decoded))
            adapter->check(reader);
    });
}

} // namespace pendrel
