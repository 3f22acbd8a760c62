#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

// When messages may go out: a daily span of hours and the days of the week, in local time.
//
// Hours are "HH:MM-HH:MM" (the end may be 24:00); empty means any time. A span whose end comes
// before its start crosses midnight (22:00-06:00) and belongs to the day it opens on: with
// seg-sex, Friday 22:00 to Saturday 06:00 is allowed, Monday 00:00 to 06:00 is not.
//
// Days are seg, ter, qua, qui, sex, sab (or sáb) and dom, in any case, as a comma-separated
// list of days and ranges ("seg-sex", "seg,qua,sex", "seg-qua,sab"); empty means every day. A
// range runs forward through the week and may wrap around its end: "sex-seg" is Friday,
// Saturday, Sunday and Monday.
class SendingWindow {
public:
    // Throws AppError "`label` inválido: use …" for a value not in the form above.
    [[nodiscard]] static SendingWindow parse(const QString& hours, const QString& days,
                                             const QString& hoursLabel, const QString& daysLabel);
    static void checkHours(const QString& hours, const QString& label);
    static void checkDays(const QString& days, const QString& label);

    // Whether messages may go out at `when` (a date and time in its local zone).
    [[nodiscard]] bool allows(const QDateTime& when) const;
    // `when` if allowed, otherwise the first moment after it that is (in `zone`).
    [[nodiscard]] QDateTime nextAllowed(const QDateTime& when, const QTimeZone& zone) const;
    // Whether the day of `when` is one of the sending days.
    [[nodiscard]] bool allowsDay(const QDate& day) const;
    // Whether any hour or day is left out.
    [[nodiscard]] bool limited() const { return !anyHour() || m_days != AllDays; }

private:
    static constexpr int MinutesPerDay = 24 * 60;
    static constexpr unsigned AllDays = 0x7f; // bit 0 Monday … bit 6 Sunday

    [[nodiscard]] bool anyHour() const { return m_start == 0 && m_end == MinutesPerDay; }

    int m_start = 0;           // minutes after midnight, 0 … 1439
    int m_end = MinutesPerDay; // minutes after midnight, 1 … 1440; before m_start: next day
    unsigned m_days = AllDays;
};
