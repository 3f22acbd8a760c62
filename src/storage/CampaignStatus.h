#pragma once

#include <QString>

// The status letter of a campaign row (whatsap_disparo.status) as the program reads it.
namespace campaignstatus {

// The filter items of the campaign list, in their order: "Todos", "Novos", "Pausados",
// "Finalizados". Each lists the rows of one status letter; "Todos" binds the empty text,
// which the list query reads as "any status" (a null would match no row at all).
inline QString letterForFilter(int item) {
    static const char* const letters[] = {"", "A", "U", "E"};
    return item >= 1 && item <= 3 ? QString::fromLatin1(letters[item]) : QString();
}

// A campaign row whose status is "E" (finished) or "P" is not dispatched; any other status,
// "U" and an empty one included, may be.
inline bool allowsDispatch(const QString& status) {
    return status != QLatin1String("E") && status != QLatin1String("P");
}

} // namespace campaignstatus
