#pragma once
// Splits a data file into frames and checks each frame's length and
// checksum, without looking inside. At a damaged frame (too short for a
// length field, a length below 8 or past the end of the file, a wrong
// checksum) it searches forward for the next offset where a whole frame
// checks out. Damage with such a frame behind it is skipped and reported;
// damage with none behind it is a torn tail and ends the reading. What to do
// about either is the opener's decision.
//
// The file is read through a bounded window, never whole, so the memory it
// takes does not grow with the file; runs of zero bytes are stepped over in
// large strides (and holes of sparse files without reading them), since a
// frame never starts with a zero length.

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace pendrel {

class File;

struct RawFrame {
    quint64 offset = 0;
    quint32 length = 0;
    // The frame between its length field and its checksum: key and value.
    QByteArray contents;
};

struct FrameDamage {
    quint64 offset = 0;
    quint64 length = 0;
    // Why the frame at `offset` is not sound.
    QString reason;
};

class FrameReader {
public:
    // The file must outlive the reader. It may change while it is read by a
    // reader without the store's lock: bytes appended after the reader was
    // made are not looked at, and bytes cut off by then read as a torn tail.
    explicit FrameReader(File &file);

    // The next sound frame in file order; none at the end of the file.
    std::optional<RawFrame> next();

    // The frame at `offset` when it is sound there, as next() would give it;
    // none otherwise, with the reason in `reason` (when given). For reading
    // back one frame of a known place; the position of next() stays.
    std::optional<RawFrame> frameAt(quint64 offset, QString *reason = nullptr);

    // The damaged regions passed over so far, in file order: each is followed
    // by a sound frame.
    const std::vector<FrameDamage> &skipped() const { return _skipped; }

    // Set once next() has met damage that no sound frame follows; it runs to
    // the end of the file.
    const std::optional<FrameDamage> &tail() const { return _tail; }

private:
    // The bytes at [offset, offset + length), fewer at the end of the file;
    // valid until the next call. `length` is at most the window size.
    QByteArrayView peek(quint64 offset, qsizetype length);

    // The length of the frame at `offset` if it is sound, else 0 with the
    // reason in `reason` (when given).
    quint32 soundFrameAt(quint64 offset, QString *reason);

    // The bytes at [offset, offset + length), read in window-sized pieces.
    QByteArray read(quint64 offset, qsizetype length);

    // The first offset after `from` where a sound frame starts; the size of
    // the file when there is none.
    quint64 resynchronise(quint64 from);

    // The first offset from `from` on whose byte is not zero, or the size.
    quint64 skipZeros(quint64 from);

    File &_file;
    quint64 _size;
    quint64 _offset = 0;
    QByteArray _window;
    quint64 _windowStart = 0;
    std::vector<FrameDamage> _skipped;
    std::optional<FrameDamage> _tail;
};

} // namespace pendrel
