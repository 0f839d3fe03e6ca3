#pragma once
// The seam between the store and encryption: a store whose format has a
// sealer keeps the value bytes of every frame sealed (encrypted and
// authenticated), with the frame's key bytes bound to them, so that the data
// file reveals no record and a frame cannot be moved to another key unnoticed.
// The store knows no cipher; the vault supplies the one it uses.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>
#include <optional>

namespace pendrel {

class FrameSealer {
public:
    virtual ~FrameSealer() = default;

    // Whether a key is held. Without one a store in this format stays sealed:
    // open, locked against other processes, but with no record loaded.
    virtual bool hasKey() const = 0;

    // `value` sealed under the key, with `head` (the frame's key type and
    // key bytes) as associated data. Throws StateError without a key.
    virtual QByteArray seal(QByteArrayView head, QByteArrayView value) const = 0;

    // The value that `sealed` holds, or nullopt when it fails authentication
    // under the key and `head` (other key, other frame, changed bytes).
    // Throws StateError without a key.
    virtual std::optional<QByteArray> open(QByteArrayView head, QByteArrayView sealed) const = 0;
};

// How a store keeps its data file: the file name's extension (the data file
// is "<name>.<extension>", its compaction file "<name>.<extension>c") and,
// for an encrypted store, the sealer of its frame values.
struct StoreFormat {
    QString extension = QStringLiteral("store");
    std::shared_ptr<const FrameSealer> sealer;
};

} // namespace pendrel
