#pragma once

#include <QDateTime>
#include <QString>

class DbConnection;
class TBotDAO;

// The daily limit: how many messages the company's number may send in one day. The count is
// the database's, so that the window, scheduled jobs and other computers share it, and so is
// the day: the one the dispatch writes beside each "S", the server's date.
namespace dailylimit {

// The largest limit taken.
constexpr int Max = 1000000;

// A limit as typed: a whole number from 0 to Max; 0 or empty is no limit. Throws AppError
// "`label` inválido: use …" otherwise.
[[nodiscard]] int parse(const QString& text, const QString& label);

// The server's day for one company (`empresa`: its codigo).
struct Day {
    int sent = 0;        // messages recorded as sent ("S") on it, by any campaign or computer
    QDateTime nextStart; // when the server's next day begins (an instant, in UTC)
};
// Database errors propagate.
[[nodiscard]] Day today(DbConnection& connection, qint32 empresa);
[[nodiscard]] Day today(TBotDAO& dao, qint32 empresa);

} // namespace dailylimit
