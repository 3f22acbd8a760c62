#pragma once

#include <QByteArray>
#include <QString>

class QWebEngineProfile;

// The embedded browser's runtime: Qt WebEngine (Chromium). Its renderer, GPU and utility
// processes run from Qt's own QtWebEngineProcess, never from this program's executable, so
// no process of ours is ever a browser sub-process.
//
// All browser windows share one off-the-record profile: nothing of the pages it shows is
// written to disk (cookies, local storage, IndexedDB, the HTTP cache and the history stay in
// memory), since the gateway's connect page carries the gateway token in its address and may
// keep it in any of them. Its folders ("User Data" and "cache": beside the executable for a
// portable install, otherwise in the user's own data and cache folders, see ProfileFolders)
// are made private to the user for whatever Chromium still writes there.
namespace BrowserRuntime {

// The profile's two folders, absolute.
struct ProfileFolders {
    QString userData;
    QString cache;
};

// Where the profile lives for the executable in `exeFolder`. With ERP.INI beside the
// executable (a copied or portable install), "User Data" and "cache" beside it. Otherwise
// $XDG_DATA_HOME/kestrova/User Data (~/.local/share/...) and $XDG_CACHE_HOME/kestrova/cache
// (~/.cache/...), so that an installed program never writes where it is installed.
[[nodiscard]] ProfileFolders profileFolders(const QString& exeFolder);

// Step one of the program entry; call it before the QApplication exists. Applies what
// Chromium reads at its start: the shared OpenGL contexts WebEngine needs, the command-line
// flags that keep Chromium from calling out on its own (appended to any the user set in
// QTWEBENGINE_CHROMIUM_FLAGS), the sandbox switched off when running as root (Chromium
// refuses to start its sandbox as root), new files and folders private to the user for the
// rest of the run (umask 077, the whole process: Chromium writes the profile from threads of
// its own), and the profile folders, created now and kept to their owner (0700). Checks that
// WebEngine's helper process and resources are installed.
// True: the runtime can run and the entry goes on. False: it cannot; the reason has been
// written to standard error and the program is to end before it creates any window.
// A second call after a successful one returns true at once.
[[nodiscard]] bool StartMainProcess(int& argc, char** argv);

// Whether StartMainProcess has succeeded in this process.
[[nodiscard]] bool Initialized();

// The profile the browser windows use, created at the first call (the QApplication must
// exist by then) and deleted when the application ends, before WebEngine shuts down.
// Off the record, it loads no page icons and it refuses every download. Whatever the
// profile's folders hold (stores a profile on disk would keep) is removed first. Null while
// the runtime is not initialised.
[[nodiscard]] QWebEngineProfile* Profile();

// Forgets the addresses visited so far. Chromium keeps them, as fingerprints, in the profile's
// "Visited Links" file, and no setting turns that off; the profile forgets them when it is
// created (a run that ended abruptly) and each browser window when its browser is gone.
void ForgetVisitedAddresses();

// The profile's folders, absolute; empty before StartMainProcess.
[[nodiscard]] QString UserDataPath();
[[nodiscard]] QString CachePath();

// The value for QTWEBENGINE_CHROMIUM_FLAGS: `userFlags` as given, followed by each of the
// program's own flags that the user has not set already.
[[nodiscard]] QByteArray chromiumFlags(const QByteArray& userFlags);

} // namespace BrowserRuntime
