#pragma once

#include <QString>

class QFileDevice;

// Making written data survive a power cut: the system's caches go to the disk.
namespace filesync {

// Writes the open `file`'s data to the disk. Returns whether it is there.
[[nodiscard]] bool toDisk(const QFileDevice& file);

// Makes the entries of `folder` (a file just renamed into it) durable. Best effort: some file
// systems refuse to sync a folder.
void folderToDisk(const QString& folder);

} // namespace filesync
