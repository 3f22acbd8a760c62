#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// A reply given as it is: HTTP status and raw body.
struct CannedReply {
    int httpStatus = 200;
    QByteArray body;
};

// A send answered HTTP 429 with a Retry-After header, `times` times before it is answered as usual.
struct RetryRule {
    QByteArray retryAfter; // as written: seconds or an HTTP date
    int times = 1;
};

// Numbers named by a repeatable option that also takes "all".
struct NumberSet {
    QSet<QString> numbers;
    bool all = false;
    [[nodiscard]] bool contains(const QString& digits) const {
        return all || numbers.contains(digits);
    }
};

// What the simulator is told on its command line. Numbers and CNPJs are kept as their
// digits, and requests are matched by their digits too.
struct SimOptions {
    quint16 port = 0;
    QString token;
    QSet<QString> connected;
    QSet<QString> noWhatsApp;
    QHash<QString, QString> statusRules;
    QHash<QString, CannedReply> checkReplies;
    QHash<QString, CannedReply> sendReplies;
    NumberSet dropSends;    // read, logged, and the connection closed without an answer
    NumberSet garbageSends; // answered with bytes that are not HTTP, then closed
    int idleCloseMs = 0;    // a kept connection idle this long is closed (0: never)
    int delayMs = 0;
    QHash<QString, int> sendDelays;    // number → ms before the send's answer (over delayMs)
    QHash<QString, qint64> bigReplies; // number or CNPJ → size of a verdict padded to it
    double failureRate = 0.0;
    int disconnectAfter = -1; // after this many sends the number is logged out (-1: never)
    QHash<QString, RetryRule> retryRules; // number → 429 with Retry-After
    QString requestLog;
    QString movedTo;
    int movedStatus = 308;
    QString tlsCert;
    QString tlsKey;
};

// The ASCII digits of `text`.
[[nodiscard]] QString digitsOf(const QString& text);

// Parses the command line; handles --help and --version itself (and exits). On a bad value
// returns nothing and sets `error`.
[[nodiscard]] std::optional<SimOptions> parseOptions(const QStringList& arguments, QString& error);
