/*
 * Syncs open files and folders with fsync.
 */
#include "FileSync.h"

#include <QFile>
#include <QFileDevice>
#include <fcntl.h>
#include <unistd.h>

namespace filesync {

// Covers what has reached the descriptor; bytes still in the QFile buffer need a flush() first.
bool toDisk(const QFileDevice& file) {
    return ::fsync(file.handle()) == 0;
}

void folderToDisk(const QString& folder) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace filesync
