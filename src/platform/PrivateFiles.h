#pragma once

#include <QString>
#include <optional>

class QFileDevice;

// Files and folders that hold the user's data (names, phone numbers, settings) are the user's
// alone: folders the program makes are 0700, files it writes 0600, whatever the umask.
namespace privatefiles {

// Makes `folder` and every missing folder above it, each 0700; folders that exist are left as
// they are. Returns an empty text, or why it failed (the system's words).
[[nodiscard]] QString makeFolder(const QString& folder);

// Makes the file at `path` 0600 when it exists (a file the program writes). Returns an empty
// text when the file is private now (or absent), or why it is not (the system's words).
QString restrict(const QString& path);

// Makes the open `file` 0600 (a temporary file about to take a new file's place). Returns
// whether it is private now.
bool restrictOpen(const QFileDevice& file);

// Makes a new empty file at `path`, 0600, when there is none; an existing file is left as it
// is. Returns an empty text, or why it failed.
[[nodiscard]] QString create(const QString& path);

// Who may do what with the file at `path`: its permission bits as chmod writes them (0640:
// the owner reads and writes, the group reads). Nothing when the file cannot be looked at.
[[nodiscard]] std::optional<unsigned> permissions(const QString& path);

// The bits of permissions() that let the group or others read.
inline constexpr unsigned ReadableByOthers = 0044;
// The bits of permissions() that let the group or others write.
inline constexpr unsigned WritableByOthers = 0022;

} // namespace privatefiles
