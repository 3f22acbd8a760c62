// bench_estimate [SENDS]: times the estimated end of a run of SENDS messages (default 100000)
// laid out under sending hours, days and a daily limit, and without rules, and prints the time
// per estimate and the end found. The preview window and `kestrova-cli preview` make one
// estimate per call, over every pending contact of a campaign.

#include "dispatch/Clock.h"
#include "dispatch/EndEstimate.h"
#include "dispatch/Pacing.h"
#include "dispatch/SendingRules.h"
#include "storage/IniKeys.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

void measure(const char* label, int sends, const SendingRules& rules) {
    const SystemClock clock;
    Pacing pacing;
    pacing.messageWaitMs = 20000;
    pacing.batchEvery = 50;
    pacing.batchPauseMs = 10 * 60000;
    dailylimit::Day today;
    today.nextStart = clock.now().addDays(1);
    constexpr int Rounds = 5;
    QElapsedTimer timer;
    timer.start();
    QDateTime end;
    for (int i = 0; i < Rounds; ++i)
        end = endestimate::estimate(sends, pacing, rules, today, clock);
    std::printf("%-28s %d envios: %.1f ms por estimativa; término %s\n", label, sends,
                double(timer.nsecsElapsed()) / 1e6 / Rounds, qPrintable(end.toString(Qt::ISODate)));
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int sends = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    measure("sem regras", sends, SendingRules{});
    SendingRules office;
    office.window = SendingWindow::parse(u"08:00-18:00"_s, u"seg-sex"_s, inikey::SendingHours,
                                         inikey::SendingDays);
    office.dailyLimit = 500;
    measure("08:00-18:00, seg-sex, 500/dia", sends, office);
    return 0;
}
