/*
 * Keeps a status line on standard error up to date during a run. Events go to m_estimate, and
 * those that change the display call draw(), which has render() turn the estimate's state into
 * text. Log lines and notes are printed between clear() and draw(), so they never land in the
 * middle of the line. start() comes first: without a positive total nothing is drawn.
 */
#include "ProgressLine.h"

#include "Console.h"

namespace {

const QString EraseLine = QStringLiteral("\r\x1b[K");

} // namespace

ProgressLine::ProgressLine(bool hidden)
    : m_enabled(!hidden && console::stderrIsTerminal()), m_escapes(console::stderrTakesEscapes()) {}

ProgressLine::~ProgressLine() {
    // Leaves the last state visible and moves whatever is printed next to a new line.
    if (m_drawn)
        console::err(QStringLiteral("\n"));
}

void ProgressLine::start(int total) {
    m_estimate.start(total);
    draw();
}

void ProgressLine::advance() {
    m_estimate.advance();
    draw();
}

void ProgressLine::setBatchPauses(int every, qint64 pauseMs) {
    m_estimate.setBatchPauses(every, pauseMs);
}

void ProgressLine::beginBatchPause() {
    m_estimate.beginBatchPause();
}

void ProgressLine::endBatchPause() {
    m_estimate.endBatchPause();
}

void ProgressLine::markCycle() {
    m_estimate.markCycle();
}

void ProgressLine::setWaitLeft(qint64 seconds) {
    m_estimate.setWaitLeft(seconds);
    draw();
}

void ProgressLine::setHoldLeft(qint64 seconds) {
    m_estimate.setHoldLeft(seconds);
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

QString ProgressLine::render(const State& s) {
    constexpr int Width = 30;
    // 45 of 60 gives 45 * 30 / 60 = 22 marks and 8 dots. Capping done at total keeps the count of
    // dots from going negative; the 64-bit product cannot overflow.
    const int filled = s.total > 0 ? int(qint64(qMin(s.done, s.total)) * Width / s.total) : 0;
    return QLatin1Char('[') + QString(filled, QLatin1Char('#')) +
           QString(Width - filled, QLatin1Char('.')) +
           QStringLiteral("] %1/%2 (%3%)")
               .arg(s.done)
               .arg(s.total)
               .arg(s.total > 0 ? qint64(s.done) * 100 / s.total : 0) +
           RunEstimate::describe(s);
}

void ProgressLine::clear() {
    if (m_drawn)
        console::err(m_escapes ? EraseLine
                               : QLatin1Char('\r') + QString(m_drawnWidth, QLatin1Char(' ')) +
                                     QLatin1Char('\r'));
    m_drawn = false;
}

void ProgressLine::draw() {
    if (!m_enabled || m_estimate.total() <= 0)
        return;
    const QString line = render(m_estimate.state());
    if (m_escapes) {
        console::err(EraseLine + line);
    } else {
        // Blanks over what a longer line left behind.
        console::err(QLatin1Char('\r') + line.leftJustified(m_drawnWidth, QLatin1Char(' ')));
    }
    // Holds the longest width so far: after lines of 50 and 40 characters it stays 50, enough to
    // blank out either.
    m_drawnWidth = qMax(m_drawnWidth, line.size());
    m_drawn = true;
}
