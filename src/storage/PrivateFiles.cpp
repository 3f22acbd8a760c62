/*
 * Creates folders and files that only their owner can use, and narrows existing files to the same.
 * On Unix the mode is given at creation, so there is no moment when others could open them;
 * elsewhere the mode steps do nothing. Functions returning text give an empty string on success.
 */
#include "PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace privatefiles {

namespace {

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QString makeFolder(const QString& folder) {
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (QFileInfo(path).isDir())
        return {};
#ifdef Q_OS_UNIX
    // From the top down, so that each folder made gets its mode from mkdir itself (a folder
    // made by mkpath() would be open to others until changed).
    const QString parent = QFileInfo(path).absolutePath();
    // The root is its own parent, which ends the recursion.
    if (parent != path) {
        if (const QString problem = makeFolder(parent); !problem.isEmpty())
            return problem;
    }
    // Another process may make the folder after the check above, so EEXIST is not an error.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        return systemError(errno);
    return {};
#else
    return QDir().mkpath(path) ? QString() : QStringLiteral("a pasta não pode ser criada");
#endif
}

bool restrict(const QString& path) {
#ifdef Q_OS_UNIX
    // A missing file counts as success: there is nothing to restrict.
    return ::chmod(QFile::encodeName(path).constData(), 0600) == 0 || errno == ENOENT;
#else
    Q_UNUSED(path);
    return true;
#endif
}

bool restrictOpen(const QFileDevice& file) {
#ifdef Q_OS_UNIX
    // Works on the open descriptor, so a rename of the path cannot redirect it.
    return ::fchmod(file.handle(), 0600) == 0;
#else
    Q_UNUSED(file);
    return true;
#endif
}

QString create(const QString& path) {
#ifdef Q_OS_UNIX
    // O_EXCL leaves an existing file untouched, content and mode alike.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    return errno == EEXIST ? QString() : systemError(errno);
#else
    QFile file(path);
    if (file.exists() || file.open(QIODevice::WriteOnly))
        return {};
    return file.errorString();
#endif
}

} // namespace privatefiles
