// The dispatch suites' clock and random source, both set by the test.
#pragma once

// A clock and a random source the tests set: the clock stands still until moved (a recorder
// sink moves it by each wait it records), the random source is seeded and counts its draws.
#include "dispatch/Clock.h"

#include <QRandomGenerator>

class TestClock final : public Clock {
public:
    TestClock(const QByteArray& zoneId, const QDateTime& start)
        : m_zone(zoneId), m_now(start.toTimeZone(m_zone)) {}
    // `local` ("yyyy-MM-ddTHH:mm") as a local time of `zoneId`.
    TestClock(const QByteArray& zoneId, const QString& local)
        : TestClock(zoneId, at(zoneId, local)) {}

    static QDateTime at(const QByteArray& zoneId, const QString& local) {
        const QDateTime t = QDateTime::fromString(local, Qt::ISODate);
        return QDateTime(t.date(), t.time(), QTimeZone(zoneId));
    }

    QTimeZone zone() const override { return m_zone; }
    QDateTime now() const override { return m_now; }
    void advance(qint64 msec) { m_now = m_now.addMSecs(msec); }

private:
    QTimeZone m_zone;
    QDateTime m_now;
};

class TestRandom final : public RandomSource {
public:
    explicit TestRandom(quint32 seed = 16) : m_generator(seed) {}
    double uniform() override {
        ++draws;
        return m_generator.generateDouble();
    }
    int draws = 0;

private:
    QRandomGenerator m_generator;
};
