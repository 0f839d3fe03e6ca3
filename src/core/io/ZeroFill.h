#pragma once
// Overwrites a file's bytes before it is deleted, so that what it held does
// not stay readable in the freed blocks. Best effort by nature: the file
// system may have written the data elsewhere before (journals, copy-on-write,
// snapshots).

namespace pendrel {

class File;

// Writes zeros over the whole file in bounded pieces and syncs it. Throws
// IoError as the file's writes and sync do.
void zeroFill(File &file);

} // namespace pendrel
