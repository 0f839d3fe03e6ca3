#pragma once
// Encodes the frames of one write into a single buffer, so that the whole
// write reaches the data file with one write call. Only integer keys are
// written: the account store hands out no other kind.

#include <QByteArray>

namespace pendrel {

class OTPCollection;
class RecordAdapter;

class FrameEncoder {
public:
    FrameEncoder();

    // Appends a put frame of the record under the key and returns the frame's
    // length. On a throw (a value that cannot be stored) the buffer is as before.
    quint32 appendPut(quint32 key, const OTPCollection &record, const RecordAdapter &adapter);

    // Appends a deletion frame (always 13 bytes) and returns its length.
    quint32 appendDeletion(quint32 key);

    const QByteArray &bytes() const { return _buffer; }

private:
    void beginFrame(quint32 key);
    quint32 finishFrame(qsizetype start);

    QByteArray _buffer;
};

} // namespace pendrel
