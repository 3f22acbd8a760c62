#include "InterruptWatcher.h"

#include "common/AppError.h"
#include "storage/DbConnection.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::array<int, 2> pipeFds{-1, -1};
constexpr std::array<int, 3> Watched{SIGINT, SIGTERM, SIGALRM};
std::array<struct sigaction, 3> previous{};
std::atomic<bool> signalled{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// How long the pause may still use the database: enough to record the verdict of the contact
// in hand and release the campaign, while a frozen server would hold it for its time limits.
constexpr unsigned GraceSeconds = 3;

extern "C" void onSignal(int signalNumber) {
    const int saved = errno;
    if (signalNumber == SIGALRM) {
        // The grace is over: the statement waiting now is cut, and none starts after it.
        DbConnection::interruptFromSignal(true);
        errno = saved;
        return;
    }
    signalled.store(true);
    const auto byte = static_cast<unsigned char>(signalNumber);
    // A full pipe drops the byte: enough of them are already waiting.
    [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &byte, 1);
    // A statement stuck on a frozen database server would hold the pause for its whole time
    // limit; it is cut short instead (what it was about stays in the journal). One that the
    // pause runs later gets the grace.
    DbConnection::interruptFromSignal();
    alarm(GraceSeconds);
    errno = saved;
}

} // namespace

InterruptWatcher::InterruptWatcher() {
    if (pipeFds[0] >= 0)
        throw AppError(QStringLiteral("InterruptWatcher: já existe um ativo."));
    signalled.store(false);
    if (::pipe2(pipeFds.data(), O_CLOEXEC | O_NONBLOCK) != 0)
        throw AppError(QStringLiteral("Não foi possível criar o canal de sinais: %1")
                           .arg(QString::fromLocal8Bit(std::strerror(errno))));
    m_notifier = std::make_unique<QSocketNotifier>(pipeFds[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &InterruptWatcher::readPipe);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls (a database read, say) go on instead of failing.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < Watched.size(); ++i)
        sigaction(Watched[i], &action, &previous[i]);
}

InterruptWatcher::~InterruptWatcher() {
    alarm(0);
    for (size_t i = 0; i < Watched.size(); ++i)
        sigaction(Watched[i], &previous[i], nullptr);
    m_notifier.reset();
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds = {-1, -1};
}

bool InterruptWatcher::interrupted() const {
    return signalled.load();
}

void InterruptWatcher::readPipe() {
    unsigned char byte = 0;
    while (::read(pipeFds[0], &byte, 1) == 1)
        emit interruptedNow(int(byte));
}
