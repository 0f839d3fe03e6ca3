#pragma once
// Replacing a file's whole content so that the file at the path is always
// either the old one or the complete new one, even across a crash.

#include <QByteArrayView>
#include <QString>
#include <functional>
#include <optional>

namespace pendrel {

class FileSystem;

// Looks at the new file (by its temporary path) once it is written and
// synced, before it replaces the target; throwing PendrelError abandons the
// write.
using WrittenFileCheck = std::function<void(const QString &writtenPath)>;

// Writes `data` to a new owner-only (0600) file beside `path`, syncs it,
// runs the check, renames the file over `path` and syncs the folder; missing
// parent folders are created owner-only. Throws IoError naming the path and
// the system's reason when a step fails (or what the check throws). A failure
// before the rename removes the new file and leaves whatever was at `path`
// untouched. A failed folder sync after the rename does not throw: the new
// file has already replaced the old one, so the write happened; it returns a
// warning with the reason instead, as the replacement may not survive a crash.
[[nodiscard]] std::optional<QString> writeFileAtomically(FileSystem &files, const QString &path,
                                                         QByteArrayView data,
                                                         const WrittenFileCheck &check = {});

} // namespace pendrel
