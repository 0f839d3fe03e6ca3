#pragma once
// Keeps the bytes of a damaged data file before the store repairs it: an
// exact, owner-only, synced copy beside it, named after the data file with
// ".damaged-" and the UTC time (e.g. "x.store.damaged-20261217T101500Z").
// An existing copy is never overwritten; a "-2", "-3", ... suffix is added.

#include <QString>

namespace pendrel {

class File;
class FileSystem;

// Copies `data` (the file at `dataPath`, in the folder `directory`) and
// returns the copy's path once the copy and its folder entry are durable.
// Throws what the file layer throws; a partial copy is deleted.
QString keepDamagedCopy(FileSystem &files, File &data, const QString &dataPath,
                        const QString &directory);

} // namespace pendrel
