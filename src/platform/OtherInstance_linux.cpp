#include "OtherInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

// Linux: walk /proc for processes of the same user whose executable is ours. A Windows build
// would look for the program's top-level window instead.
bool terminateOtherInstance() {
    const QString ownExe = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    const qint64 ownPid = QCoreApplication::applicationPid();
    const QStringList pids =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : pids) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || pid == ownPid)
            continue;
        const QFileInfo info(QStringLiteral("/proc/%1").arg(pid));
        if (info.ownerId() != ::getuid())
            continue;
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
        if (exe.isEmpty() || exe != ownExe)
            continue;
        return ::kill(pid_t(pid), SIGTERM) == 0;
    }
    return false;
}
