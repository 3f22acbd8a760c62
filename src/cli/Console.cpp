#include "Console.h"

#include "CliExit.h"
#include "common/DisplayText.h"
#include "platform/Terminal.h"

#include <QJsonDocument>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace console {

namespace {

void write(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // Cleared so that an error left by an earlier call is not reported as the cause; if it stays
    // 0, the message falls back to a general text.
    errno = 0;
    const bool written =
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size());
    const bool flushed = std::fflush(stream) == 0;
    if ((written && flushed) || stream != stdout)
        return;
    // Saved before clearerr and the string building, which may change errno.
    const int error = errno;
    std::clearerr(stream);
    throw CliExit(exitcode::Error,
                  QStringLiteral("Não foi possível escrever na saída padrão (%1). Confira o "
                                 "destino da saída: disco cheio, arquivo sem permissão ou "
                                 "programa que fechou o pipe.")
                      .arg(error == EPIPE    ? QStringLiteral("pipe fechado")
                           : error == ENOSPC ? QStringLiteral("disco cheio")
                           : error != 0      ? QString::fromLocal8Bit(std::strerror(error))
                                             : QStringLiteral("erro de escrita")));
}

} // namespace

void out(const QString& text) {
    write(stdout, text);
}

void outLine(const QString& line) {
    write(stdout, displaytext::keepingLineBreaks(line) + QLatin1Char('\n'));
}

void errLine(const QString& line) {
    write(stderr, displaytext::keepingLineBreaks(line) + QLatin1Char('\n'));
}

QString oneLine(QString text) {
    return displaytext::oneLine(std::move(text));
}

void err(const QString& text) {
    write(stderr, text);
}

QString jsonText(const QJsonDocument& document) {
    const QString text = QString::fromUtf8(document.toJson(QJsonDocument::Indented));
    QString safe;
    safe.reserve(text.size());
    // Such characters can only stand inside strings, where an escape means the same.
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || displaytext::isBidiControl(c.unicode())) {
            if (c != QLatin1Char('\n')) {
                safe += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
                continue;
            }
        }
        safe += c;
    }
    return safe;
}

bool stdinIsTerminal() {
    return terminal::isTerminal(terminal::Stream::Input);
}

bool stdoutIsTerminal() {
    return terminal::isTerminal(terminal::Stream::Output);
}

bool stderrIsTerminal() {
    return terminal::isTerminal(terminal::Stream::Error);
}

bool stderrTakesEscapes() {
    const QByteArray term = qgetenv("TERM");
    return stderrIsTerminal() && !term.isEmpty() && term != "dumb";
}

QString readSecretLine(const QString& prompt) {
    const bool typed = stdinIsTerminal();
    if (typed)
        err(prompt);
    std::string line = terminal::readInputLine(typed);
    if (typed)
        err(QStringLiteral("\n"));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

} // namespace console
