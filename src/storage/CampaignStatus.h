#pragma once

#include <QString>

// The status letter of a campaign row (whatsap_disparo.status) as the program reads it.
namespace campaignstatus {

inline const QString New = QStringLiteral("A");      // its rows are the messages a dispatch sends
inline const QString Paused = QStringLiteral("U");   // listed as paused
inline const QString Finished = QStringLiteral("E"); // written when a run completes
inline const QString Held = QStringLiteral("P");     // refused for dispatch, as finished is

// The filter items of the campaign list, in their order: "Todos", "Novos", "Pausados",
// "Finalizados". Each lists the rows of one status letter; "Todos" binds the empty text,
// which the list query reads as "any status" (a null would match no row at all).
inline QString letterForFilter(int item) {
    switch (item) {
    case 1:
        return New;
    case 2:
        return Paused;
    case 3:
        return Finished;
    default:
        return {};
    }
}

} // namespace campaignstatus
