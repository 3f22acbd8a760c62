#pragma once

#include <QString>

class RandomSource;

// The variation of the wait after each message, so that sends do not come at a machine-regular
// rhythm: each wait is drawn uniformly within a share around the company's wait.
namespace waitvariation {

constexpr int MaxPercent = 50;

// A share as typed: a whole number from 0 to 50, with or without "%"; empty is 0. Throws
// AppError "`label` inválido: use …" otherwise.
[[nodiscard]] int parse(const QString& text, const QString& label);

// `msec` varied by up to `percent` either way: uniform in [msec·(1−p), msec·(1+p)]. With 0 %
// (or a zero wait) the wait is `msec` exactly and nothing is drawn from `random`.
[[nodiscard]] quint32 vary(quint32 msec, int percent, RandomSource& random);

} // namespace waitvariation
