#include "ProgressLine.h"

#include "Console.h"

namespace {

QString duration(qint64 seconds) {
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

ProgressLine::ProgressLine() : m_enabled(console::stderrIsTerminal()) {}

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
    m_clock.start();
    draw();
}

void ProgressLine::advance() {
    ++m_done;
    draw();
}

void ProgressLine::markCycle() {
    m_cycles = m_done;
    m_cyclesMs = m_clock.elapsed();
}

void ProgressLine::setWaitLeft(qint64 seconds) {
    m_waitLeft = seconds;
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

QString ProgressLine::render(int done, int total, int cycles, qint64 cyclesMs, qint64 waitLeft) {
    constexpr int Width = 30;
    const int filled = total > 0 ? int(qint64(done) * Width / total) : 0;
    QString line = QLatin1Char('[') + QString(filled, QLatin1Char('#')) +
                   QString(Width - filled, QLatin1Char('.')) +
                   QStringLiteral("] %1/%2 (%3%)")
                       .arg(done)
                       .arg(total)
                       .arg(total > 0 ? qint64(done) * 100 / total : 0);
    if (cycles > 0 && done < total) {
        const qint64 left = cyclesMs * (total - done) / cycles / 1000;
        line += QStringLiteral(" - faltam cerca de ") + duration(left);
    }
    if (waitLeft > 0)
        line += QStringLiteral(" - próximo envio em %1 s").arg(waitLeft);
    return line;
}

void ProgressLine::clear() {
    if (m_drawn)
        console::err(QStringLiteral("\r\x1b[K"));
    m_drawn = false;
}

void ProgressLine::draw() {
    if (!m_enabled || m_total <= 0)
        return;
    console::err(QStringLiteral("\r\x1b[K") +
                 render(m_done, m_total, m_cycles, m_cyclesMs, m_waitLeft));
    m_drawn = true;
}
