#include "CoreDumps.h"

#include <cerrno>
#include <cstring>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace coredumps {

QString forbid() {
    QString problem;
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_CORE, &none) != 0)
        problem = QStringLiteral("RLIMIT_CORE: ") + QString::fromLocal8Bit(std::strerror(errno));
    // The helper processes of the embedded browser are other executables: exec makes them
    // dumpable again, but they inherit the core limit of 0.
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
        if (!problem.isEmpty())
            problem += QStringLiteral("; ");
        problem +=
            QStringLiteral("PR_SET_DUMPABLE: ") + QString::fromLocal8Bit(std::strerror(errno));
    }
    return problem;
}

} // namespace coredumps
