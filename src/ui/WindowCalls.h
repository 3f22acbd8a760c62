#pragma once

#include <functional>

class DbConnection;
class QWidget;

// The windows' side of the calls that wait for the database on a thread of their own: while
// one waits, the windows keep painting and handling input; a click that would start another
// is to be ignored (waiting()); after a short grace the pointer turns busy and the control the
// user acted through is disabled; the windows open when the wait began ignore being closed, as
// what waits may belong to them.
namespace windowcalls {

// A call is waiting now.
[[nodiscard]] bool waiting();

// Makes `connection` (the window's) run its statements on a thread of its own, waiting for them
// as said above.
void runBeside(DbConnection& connection);

// Runs `job` on a thread of its own, waiting for it as for a database call (a connection
// test that makes a connection of its own), and throws what it threw.
void runOffThread(const std::function<void()>& job);

// While alive, `control` is the one the user acted through: the one a wait disables.
class Acting {
public:
    explicit Acting(QWidget* control);
    ~Acting();
    Acting(const Acting&) = delete;
    Acting& operator=(const Acting&) = delete;
};

} // namespace windowcalls
