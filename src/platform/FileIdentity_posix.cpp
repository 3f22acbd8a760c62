/*
 * Builds a file's identity from one stat call, which follows symbolic links, so a link yields the
 * identity of its target.
 */
#include "FileIdentity.h"

#include <QFile>
#include <sys/stat.h>

FileIdentity fileIdentity(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    constexpr qint64 NsPerSecond = 1000000000;
    return {true, quint64(info.st_ino), qint64(info.st_size),
            qint64(info.st_ctim.tv_sec) * NsPerSecond + info.st_ctim.tv_nsec,
            qint64(info.st_mtim.tv_sec) * NsPerSecond + info.st_mtim.tv_nsec};
}
