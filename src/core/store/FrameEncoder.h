#pragma once
// Encodes the frames of one write into a single buffer, so that the whole
// write reaches the data file with one write call. With a sealer, each
// frame's value (a deletion frame's empty one included) is sealed with the
// frame's key bytes bound to it.

#include "collections/RecordKey.h"

#include <QByteArray>

namespace pendrel {

class FrameSealer;
class OTPCollection;
class RecordAdapter;

class FrameEncoder {
public:
    // The sealer, when given, must outlive the encoder.
    explicit FrameEncoder(const FrameSealer *sealer = nullptr);

    // Appends a put frame of the record under the key and returns the frame's
    // length. On a throw (a value that cannot be stored) the buffer is as before.
    // An integer key must lie in 0 to 4294967295.
    quint32 appendPut(const RecordKey &key, const OTPCollection &record,
                      const RecordAdapter &adapter);

    // Appends a deletion frame (13 bytes under an integer key, 40 more when
    // sealed) and returns its length.
    quint32 appendDeletion(const RecordKey &key);

    const QByteArray &bytes() const { return _buffer; }

private:
    void beginFrame(const RecordKey &key);
    // Appends `value` after the key of the frame begun at `start`, sealed
    // when the encoder has a sealer.
    void appendValue(qsizetype start, QByteArray &value);
    quint32 finishFrame(qsizetype start);

    const FrameSealer *_sealer;
    QByteArray _buffer;
};

} // namespace pendrel
