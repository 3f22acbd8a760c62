#include "SendingWindow.h"

#include "common/AppError.h"

#include <QRegularExpression>
#include <array>

using namespace Qt::StringLiterals;

namespace {

QString hoursError(const QString& label) {
    return u"%1 inválido: use HH:MM-HH:MM, por exemplo 08:00-20:00 (22:00-06:00 passa da "
           u"meia-noite; vazio: qualquer hora)."_s.arg(label);
}

QString daysError(const QString& label) {
    return u"%1 inválido: use os dias seg, ter, qua, qui, sex, sab e dom, em faixas ou listas, "
           u"por exemplo seg-sex ou seg,qua,sex (vazio: todos os dias)."_s.arg(label);
}

// Day of the week of a name, 0 (Monday) … 6 (Sunday); -1 for anything else.
int dayIndex(const QString& name) {
    static const std::array<QString, 7> names{u"seg"_s, u"ter"_s, u"qua"_s, u"qui"_s,
                                              u"sex"_s, u"sab"_s, u"dom"_s};
    QString key = name.trimmed().toLower();
    key.replace(u'á', u'a');
    for (int i = 0; i < 7; ++i)
        if (key == names[size_t(i)])
            return i;
    return -1;
}

// The hours as minutes after midnight; false when the text is not in the form.
bool parseHours(const QString& text, int& start, int& end) {
    static const QRegularExpression form(
        u"^\\s*(\\d{1,2}):(\\d{2})\\s*-\\s*(\\d{1,2}):(\\d{2})\\s*$"_s);
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return false;
    const int h1 = m.captured(1).toInt(), m1 = m.captured(2).toInt();
    const int h2 = m.captured(3).toInt(), m2 = m.captured(4).toInt();
    if (h1 > 23 || m1 > 59 || m2 > 59 || h2 > 24 || (h2 == 24 && m2 != 0))
        return false;
    start = h1 * 60 + m1;
    end = h2 * 60 + m2;
    if (end == 0)
        end = 24 * 60; // 00:00 as the end is midnight at the end of the day
    return start != end;
}

// The days as a bit set (bit 0 Monday); 0 when the text is not in the form.
unsigned parseDays(const QString& text) {
    unsigned days = 0;
    for (const QString& item : text.split(u',')) {
        const QStringList ends = item.split(u'-');
        if (ends.size() > 2)
            return 0;
        const int first = dayIndex(ends.first());
        const int last = dayIndex(ends.last());
        if (first < 0 || last < 0)
            return 0;
        for (int d = first;; d = (d + 1) % 7) {
            days |= 1u << d;
            if (d == last)
                break;
        }
    }
    return days;
}

// `minutes` after midnight of `day` in `zone`; a time that the zone skips (a daylight-saving
// change) gives the first moment after the gap.
QDateTime at(const QDate& day, int minutes, const QTimeZone& zone) {
    if (minutes == 0)
        return day.startOfDay(zone);
    QDateTime when(day, QTime(minutes / 60, minutes % 60), zone);
    for (int later = 1; !when.isValid() && minutes + later < 24 * 60; ++later)
        when = QDateTime(day, QTime((minutes + later) / 60, (minutes + later) % 60), zone);
    return when;
}

} // namespace

void SendingWindow::checkHours(const QString& hours, const QString& label) {
    int start = 0, end = 0;
    if (!hours.trimmed().isEmpty() && !parseHours(hours, start, end))
        throw AppError(hoursError(label));
}

void SendingWindow::checkDays(const QString& days, const QString& label) {
    if (!days.trimmed().isEmpty() && parseDays(days) == 0)
        throw AppError(daysError(label));
}

SendingWindow SendingWindow::parse(const QString& hours, const QString& days,
                                   const QString& hoursLabel, const QString& daysLabel) {
    checkHours(hours, hoursLabel);
    checkDays(days, daysLabel);
    SendingWindow w;
    if (!hours.trimmed().isEmpty())
        (void)parseHours(hours, w.m_start, w.m_end);
    if (!days.trimmed().isEmpty())
        w.m_days = parseDays(days);
    return w;
}

bool SendingWindow::allowsDay(const QDate& day) const {
    return (m_days >> (day.dayOfWeek() - 1)) & 1u;
}

bool SendingWindow::allows(const QDateTime& when) const {
    const QTime time = when.time();
    const int minute = time.hour() * 60 + time.minute();
    const QDate day = when.date();
    if (m_start < m_end)
        return allowsDay(day) && minute >= m_start && minute < m_end;
    // Across midnight: the evening belongs to this day, the small hours to the day before.
    if (minute >= m_start)
        return allowsDay(day);
    return minute < m_end && allowsDay(day.addDays(-1));
}

QDateTime SendingWindow::nextAllowed(const QDateTime& when, const QTimeZone& zone) const {
    if (allows(when))
        return when;
    const QDate today = when.toTimeZone(zone).date();
    for (int ahead = 0; ahead <= 8; ++ahead) {
        const QDate day = today.addDays(ahead);
        if (!allowsDay(day))
            continue;
        const QDateTime opening = at(day, m_start, zone);
        if (opening > when)
            return opening;
    }
    return {}; // not reached: at least one day is allowed
}
