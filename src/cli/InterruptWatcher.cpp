#include "InterruptWatcher.h"

#include "common/AppError.h"
#include "storage/DbConnection.h"

namespace {

// How long the pause may still use the database: enough to record the verdict of the contact
// in hand and release the campaign, while a frozen server would hold it for its time limits.
constexpr unsigned GraceSeconds = 3;

// A statement stuck on a frozen database server would hold the pause for its whole time
// limit; it is cut short instead (what it was about stays in the journal). One that the pause
// runs later gets the grace.
void cutWaitingStatement() noexcept {
    DbConnection::interruptFromSignal();
}

// The grace is over: the statement waiting now is cut, and none starts after it.
void cutEveryStatement() noexcept {
    DbConnection::interruptFromSignal(true);
}

} // namespace

InterruptWatcher::InterruptWatcher() {
    if (interrupts::Catcher::anyStarted())
        throw AppError(QStringLiteral("InterruptWatcher: já existe um ativo."));
    if (const QString why = m_catcher.start(cutWaitingStatement, cutEveryStatement, GraceSeconds);
        !why.isEmpty())
        throw AppError(QStringLiteral("Não foi possível criar o canal de sinais: %1").arg(why));
    m_notifier = std::make_unique<QSocketNotifier>(m_catcher.readHandle(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &InterruptWatcher::readPipe);
}

InterruptWatcher::~InterruptWatcher() = default;

bool InterruptWatcher::interrupted() const {
    return m_catcher.interrupted();
}

void InterruptWatcher::readPipe() {
    for (const int signalNumber : m_catcher.take())
        emit interruptedNow(signalNumber);
}
