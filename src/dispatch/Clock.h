#pragma once

#include <QDateTime>
#include <QRandomGenerator>
#include <QTimeZone>

// The time of day the sending rules are checked against: "now" in the clock's time zone. The
// program uses the computer's clock and zone; tests set their own.
class Clock {
public:
    virtual ~Clock() = default;
    [[nodiscard]] virtual QTimeZone zone() const = 0;
    // Now, as a date and time in zone().
    [[nodiscard]] virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    [[nodiscard]] QTimeZone zone() const override { return QTimeZone::systemTimeZone(); }
    [[nodiscard]] QDateTime now() const override {
        return QDateTime::currentDateTimeUtc().toTimeZone(zone());
    }
};

// Where the variation of the waits comes from.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A number drawn uniformly from [0, 1).
    [[nodiscard]] virtual double uniform() = 0;
};

class SystemRandom final : public RandomSource {
public:
    [[nodiscard]] double uniform() override { return QRandomGenerator::global()->generateDouble(); }
};
