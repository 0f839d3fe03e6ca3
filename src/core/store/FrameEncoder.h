#pragma once
// Encodes the frames of one write into a single buffer, so that the whole
// write reaches the data file with one write call.

#include "collections/RecordKey.h"

#include <QByteArray>

namespace pendrel {

class OTPCollection;
class RecordAdapter;

class FrameEncoder {
public:
    FrameEncoder();

    // Appends a put frame of the record under the key and returns the frame's
    // length. On a throw (a value that cannot be stored) the buffer is as before.
    // An integer key must lie in 0 to 4294967295.
    quint32 appendPut(const RecordKey &key, const OTPCollection &record,
                      const RecordAdapter &adapter);

    // Appends a deletion frame (13 bytes under an integer key) and returns its length.
    quint32 appendDeletion(const RecordKey &key);

    const QByteArray &bytes() const { return _buffer; }

private:
    void beginFrame(const RecordKey &key);
    quint32 finishFrame(qsizetype start);

    QByteArray _buffer;
};

} // namespace pendrel
