#pragma once

#include <QByteArray>
#include <QString>

class QWebEngineProfile;

// The embedded browser's runtime: Qt WebEngine (Chromium). Its renderer, GPU and utility
// processes run from Qt's own QtWebEngineProcess, never from this program's executable, so
// no process of ours is ever a browser sub-process.
//
// All browser windows share one profile whose storage ("User Data") and cache ("cache") are
// folders beside the executable, kept between runs.
namespace BrowserRuntime {

// Step one of the program entry; call it before the QApplication exists. Applies what
// Chromium reads at its start: the shared OpenGL contexts WebEngine needs, the command-line
// flags that keep Chromium from calling out on its own (appended to any the user set in
// QTWEBENGINE_CHROMIUM_FLAGS), the sandbox switched off when running as root (Chromium
// refuses to start its sandbox as root), and the profile folders, created now. Checks that
// WebEngine's helper process and resources are installed.
// True: the runtime can run and the entry goes on. False: it cannot; the reason has been
// written to standard error and the program is to end before it creates any window.
// A second call after a successful one returns true at once.
[[nodiscard]] bool StartMainProcess(int& argc, char** argv);

// Whether StartMainProcess has succeeded in this process.
[[nodiscard]] bool Initialized();

// The profile the browser windows use, created at the first call (the QApplication must
// exist by then) and deleted when the application ends, before WebEngine shuts down.
// Null while the runtime is not initialised.
[[nodiscard]] QWebEngineProfile* Profile();

// The profile's folders, absolute; empty before StartMainProcess.
[[nodiscard]] QString UserDataPath();
[[nodiscard]] QString CachePath();

// The value for QTWEBENGINE_CHROMIUM_FLAGS: `userFlags` as given, followed by each of the
// program's own flags that the user has not set already.
[[nodiscard]] QByteArray chromiumFlags(const QByteArray& userFlags);

} // namespace BrowserRuntime
