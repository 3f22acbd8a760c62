#pragma once

#include <QString>
#include <QtGlobal>

// The few operating-system facts the embedded browser needs. The Linux implementation is in
// BrowserPlatform_linux.cpp; a Windows one (GetModuleFileName, the administrator token,
// OpenProcess) would sit beside it.
namespace browserplatform {

// The folder of the running executable, found without a QCoreApplication (the browser runtime
// starts before it). `argv0` is the fallback when the system cannot tell.
[[nodiscard]] QString executableFolder(const char* argv0);

// Makes every file and folder the process creates from now on, on any thread, private to the
// user (umask 077: files 0600, folders 0700). Chromium writes the browser profile from threads
// of its own throughout the run, so the rule has to hold for the whole process. Windows has no
// umask; its per-user folders are private already.
void restrictNewFilesToOwner();

// Whether the process runs with administrator rights (root), under which Chromium refuses to
// start its sandbox.
[[nodiscard]] bool runningAsAdministrator();

// Whether the process `pid` still runs. A process that has ended but not yet been reaped
// counts as gone; pid 0 is never running.
[[nodiscard]] bool processIsRunning(qint64 pid);

} // namespace browserplatform
