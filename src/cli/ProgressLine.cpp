#include "ProgressLine.h"

#include "Console.h"

namespace {

QString duration(qint64 seconds) {
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

const QString EraseLine = QStringLiteral("\r\x1b[K");

} // namespace

ProgressLine::ProgressLine(bool hidden)
    : m_enabled(!hidden && console::stderrIsTerminal()), m_escapes(console::stderrTakesEscapes()) {}

ProgressLine::~ProgressLine() {
    if (m_drawn)
        console::err(QStringLiteral("\n"));
}

void ProgressLine::start(int total) {
    m_total = total;
    m_done = 0;
    m_waitLeft = 0;
    m_cycles = 0;
    m_cyclesMs = 0;
    m_pausedMs = 0;
    m_clock.start();
    draw();
}

void ProgressLine::advance() {
    ++m_done;
    draw();
}

void ProgressLine::setBatchPauses(int every, qint64 pauseMs) {
    m_batchEvery = every > 0 && pauseMs > 0 ? every : 0;
    m_batchPauseMs = pauseMs;
}

void ProgressLine::beginBatchPause() {
    m_inBatchPause = true;
    m_pauseClock.start();
}

void ProgressLine::endBatchPause() {
    if (m_inBatchPause)
        m_pausedMs += m_pauseClock.elapsed();
    m_inBatchPause = false;
}

void ProgressLine::markCycle() {
    m_cycles = m_done;
    m_cyclesMs = m_clock.elapsed() - m_pausedMs;
}

void ProgressLine::setWaitLeft(qint64 seconds) {
    m_waitLeft = seconds;
    draw();
}

void ProgressLine::setHoldLeft(qint64 seconds) {
    m_holdLeft = seconds;
    draw();
}

void ProgressLine::printLog(const QString& line) {
    clear();
    console::outLine(line);
    draw();
}

void ProgressLine::printNote(const QString& line) {
    clear();
    console::errLine(line);
    draw();
}

int ProgressLine::pausesAhead(int done, int total, int every, bool pauseAfterDonePending) {
    if (every <= 0 || done > total)
        return 0;
    int ahead = total / every - done / every;
    if (pauseAfterDonePending && done > 0 && done % every == 0)
        ++ahead;
    return ahead;
}

ProgressLine::State ProgressLine::state() const {
    State s;
    s.done = m_done;
    s.total = m_total;
    s.cycles = m_cycles;
    s.cyclesMs = m_cyclesMs;
    // The pause after the contact just handled is still ahead while its waits are not over
    // and it has not begun.
    s.pausesAhead =
        pausesAhead(m_done, m_total, m_batchEvery, m_cycles < m_done && !m_inBatchPause);
    s.pauseMs = m_batchPauseMs;
    s.waitLeft = m_waitLeft;
    s.holdLeft = m_holdLeft;
    return s;
}

QString ProgressLine::render(const State& s) {
    constexpr int Width = 30;
    const int filled = s.total > 0 ? int(qint64(qMin(s.done, s.total)) * Width / s.total) : 0;
    QString line = QLatin1Char('[') + QString(filled, QLatin1Char('#')) +
                   QString(Width - filled, QLatin1Char('.')) +
                   QStringLiteral("] %1/%2 (%3%)")
                       .arg(s.done)
                       .arg(s.total)
                       .arg(s.total > 0 ? qint64(s.done) * 100 / s.total : 0);
    const bool finishing = s.done >= s.total;
    if (s.cycles > 0 && !finishing) {
        const qint64 leftMs =
            s.cyclesMs * (s.total - s.done) / s.cycles + qint64(s.pausesAhead) * s.pauseMs;
        line += QStringLiteral(" - faltam cerca de ") + duration(leftMs / 1000);
    }
    if (s.holdLeft > 0)
        line += QStringLiteral(" - envio suspenso; recomeça em ") + duration(s.holdLeft);
    else if (s.waitLeft > 0)
        line += finishing ? QStringLiteral(" - finalizando o disparo em %1 s").arg(s.waitLeft)
                          : QStringLiteral(" - próximo envio em %1 s").arg(s.waitLeft);
    return line;
}

void ProgressLine::clear() {
    if (m_drawn)
        console::err(m_escapes ? EraseLine
                               : QLatin1Char('\r') + QString(m_drawnWidth, QLatin1Char(' ')) +
                                     QLatin1Char('\r'));
    m_drawn = false;
}

void ProgressLine::draw() {
    if (!m_enabled || m_total <= 0)
        return;
    const QString line = render(state());
    if (m_escapes) {
        console::err(EraseLine + line);
    } else {
        // Blanks over what a longer line left behind.
        console::err(QLatin1Char('\r') + line.leftJustified(m_drawnWidth, QLatin1Char(' ')));
    }
    m_drawnWidth = qMax(m_drawnWidth, line.size());
    m_drawn = true;
}
