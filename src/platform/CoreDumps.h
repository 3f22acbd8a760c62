#pragma once

#include <QString>

// A crash must not leave the process's memory on disk: during a run it holds the database
// password, the company's login password and the gateway token in clear.
namespace coredumps {

// Sets the process's core size limit (soft and hard, so that nothing it starts can raise it)
// to 0 and makes it non-dumpable: no core file, also not through a core handler such as
// systemd-coredump, and no ptrace attach by another process of the same user (a debugger
// that starts the program itself keeps working, and so does root). Call first thing in
// main(). Returns an empty text, or what could not be set (the system's words).
[[nodiscard]] QString forbid();

} // namespace coredumps
