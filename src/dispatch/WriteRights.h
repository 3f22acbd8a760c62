#pragma once

#include <QString>

class DbConnection;

// Whether the database user may record what a dispatch writes (the contacts' number and
// activity, the links' outcome, the campaign's end), asked before the first send with
// statements that change no row: a run must not send a message it cannot record.
namespace writerights {

// Empty when the user may; otherwise one text that names every missing right and the GRANT
// to ask for each. Other database errors propagate.
[[nodiscard]] QString refusal(DbConnection& con);

} // namespace writerights
