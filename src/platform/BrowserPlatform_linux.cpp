/*
 * Reads facts about processes from /proc and the effective user id, and narrows the umask, so
 * files created later start without group or other access.
 */
#include "BrowserPlatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace browserplatform {

QString executableFolder(const char* argv0) {
    const QString self = QFile::symLinkTarget(u"/proc/self/exe"_s);
    if (!self.isEmpty())
        return QFileInfo(self).absolutePath();
    return QFileInfo(QString::fromLocal8Bit(argv0 ? argv0 : "")).absoluteDir().absolutePath();
}

void restrictNewFilesToOwner() {
    umask(S_IRWXG | S_IRWXO);
}

bool runningAsAdministrator() {
    return geteuid() == 0;
}

bool processIsRunning(qint64 pid) {
    if (pid <= 0)
        return false;
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // "pid (name) state ...": the name may hold anything, so the state follows the last ')'.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return false;
    // In "42 (sh) S 1" the last ')' is at index 6 and the state letter at 8, past the space.
    const char state = line.at(close + 2);
    // A zombie (Z) keeps its /proc entry until its parent reaps it, so the entry alone proves
    // nothing.
    return state != 'Z' && state != 'X';
}

} // namespace browserplatform
