/*
 * Sets and reads permission bits with direct POSIX calls; new files and folders get their mode in
 * the call that makes them.
 */
#include "PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace privatefiles {

namespace {

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

// Recurses up to the nearest existing folder, then creates on the way back: with just /a present,
// /a/b/c makes b, then c.
QString makeFolder(const QString& folder) {
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (QFileInfo(path).isDir())
        return {};
    // From the top down, so that each folder made gets its mode from mkdir itself (a folder
    // made by mkpath() would be open to others until changed).
    const QString parent = QFileInfo(path).absolutePath();
    // The root is its own parent, which stops the recursion.
    if (parent != path) {
        if (const QString problem = makeFolder(parent); !problem.isEmpty())
            return problem;
    }
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        return systemError(errno);
    return {};
}

QString restrict(const QString& path) {
    if (::chmod(QFile::encodeName(path).constData(), 0600) == 0 || errno == ENOENT)
        return {};
    return systemError(errno);
}

bool restrictOpen(const QFileDevice& file) {
    return ::fchmod(file.handle(), 0600) == 0;
}

QString create(const QString& path) {
    // O_EXCL joins the existence check and the creation in one step, so a file that another
    // process makes meanwhile is left alone.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    return errno == EEXIST ? QString() : systemError(errno);
}

std::optional<unsigned> permissions(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    // Drops the file type and the set-id and sticky bits: 0100640 becomes 0640.
    return unsigned(st.st_mode & 0777);
}

} // namespace privatefiles
