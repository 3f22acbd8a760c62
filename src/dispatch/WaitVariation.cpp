/*
 * Reads a percentage setting strictly and spreads a wait evenly around its value by that share,
 * drawing from the random source passed in.
 */
#include "WaitVariation.h"

#include "Clock.h"
#include "common/AppError.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace waitvariation {

int parse(const QString& text, const QString& label) {
    QString value = text.trimmed();
    if (value.endsWith(u'%'))
        value = value.chopped(1).trimmed();
    // A lone "%" is also empty by now, but it is not an empty setting: it goes on to toInt(),
    // which fails, and is rejected.
    if (value.isEmpty() && !text.contains(u'%'))
        return 0;
    bool ok = false;
    const int percent = value.toInt(&ok, 10);
    if (!ok || percent < 0 || percent > MaxPercent || value.startsWith(u'+'))
        throw AppError(u"%1 inválido: use um número inteiro de 0 a %2 (por cento), por exemplo "
                       u"20."_s.arg(label)
                           .arg(MaxPercent));
    return percent;
}

quint32 vary(quint32 msec, int percent, RandomSource& random) {
    if (percent <= 0 || msec == 0)
        return msec;
    const double share = qMin(percent, MaxPercent) / 100.0;
    // For 10000 ms at 20 percent the bounds are 8000 and 12000, and a draw of 0.25 gives 9000.
    const double low = double(msec) * (1.0 - share);
    const double high = double(msec) * (1.0 + share);
    return quint32(std::llround(low + random.uniform() * (high - low)));
}

} // namespace waitvariation
