#pragma once
// Splits the bytes of a data file into frames and checks each frame's length
// and checksum, without looking inside. It stops at the first damaged frame
// (too short for a length field, a length below 8 or past the end of the
// data, a wrong checksum) and reports where and why; what to do about the
// damage is the opener's decision.

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace pendrel {

struct RawFrame {
    quint64 offset = 0;
    quint32 length = 0;
    // The frame between its length field and its checksum: key and value.
    QByteArrayView contents;
};

struct FrameDamage {
    quint64 offset = 0;
    QString reason;
};

class FrameReader {
public:
    // The data must outlive the reader and the frames it returns.
    explicit FrameReader(QByteArrayView data) : _data(data) {}

    // The next sound frame; none at the end of the data or at a damaged frame.
    std::optional<RawFrame> next();

    // Set once next() has stopped at a damaged frame.
    const std::optional<FrameDamage> &damage() const { return _damage; }

private:
    std::optional<RawFrame> stop(QString reason);

    QByteArrayView _data;
    qsizetype _offset = 0;
    std::optional<FrameDamage> _damage;
};

} // namespace pendrel
