#pragma once

#include <QDate>
#include <QString>

class TBotDAO;

// The daily limit: how many messages the company's number may send in one day. The count is
// the database's, so that the window, scheduled jobs and other computers share it.
namespace dailylimit {

// The largest limit taken.
constexpr int Max = 1000000;

// A limit as typed: a whole number from 0 to Max; 0 or empty is no limit. Throws AppError
// "`label` inválido: use …" otherwise.
[[nodiscard]] int parse(const QString& text, const QString& label);

// The messages recorded as sent ("S") on `day` for the logged-in company, whatever campaign,
// process or computer sent them. Database errors propagate.
[[nodiscard]] int sentOn(TBotDAO& dao, const QDate& day);

} // namespace dailylimit
