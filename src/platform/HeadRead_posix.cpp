/*
 * Reads a file's start with one open and one read, each with its own error field.
 */
#include "HeadRead.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace headread {

namespace {

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

Head readHead(const QString& path, qsizetype size) {
    Head head;
    // Without O_NONBLOCK, opening a named pipe that has no writer would wait for one.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        head.openError = systemError(errno);
        return head;
    }
    head.bytes.resize(size);
    const ssize_t got = ::read(fd, head.bytes.data(), size_t(size));
    // Saved before close(), which may change errno.
    const int readErrno = errno;
    ::close(fd);
    if (got < 0) {
        head.bytes.clear();
        head.readError = systemError(readErrno);
        return head;
    }
    // A 10-byte file read with size 512 leaves 10 bytes.
    head.bytes.truncate(got);
    return head;
}

} // namespace headread
