#pragma once

#include <QString>
#include <QStringList>

// Which ERP.INI the program reads and which one a save writes. Looked for in this order:
//  1. ERP.INI in the executable's folder (a copied or portable install), read and written there;
//  2. the user's own, $XDG_CONFIG_HOME/kestrova/ERP.INI (~/.config/kestrova/ERP.INI), read and
//     written there;
//  3. the system's, /etc/kestrova/ERP.INI (the folder is a build setting), only
//     read: a save writes the user's file.
// When none exists, the user's file: the defaults hold until a save creates it.
// The environment variable KESTROVA_SYSCONFDIR replaces the system folder (for tests and
// relocated installs).
struct IniLocation {
    QString readPath;   // the file the settings come from (it may not exist)
    QString writePath;  // the file a save writes
    bool found = false; // whether readPath existed when the location was decided

    // The file in use for people to read: its path, and where a save goes when that differs
    // or the file does not exist yet.
    [[nodiscard]] QString describe() const;

    // One given file, read and written (a test's, or kestrova-cli --ini).
    [[nodiscard]] static IniLocation at(const QString& path);
    // The first existing file of searchOrder(exeFolder), decided now.
    [[nodiscard]] static IniLocation find(const QString& exeFolder);
    // find() for the running executable's folder.
    [[nodiscard]] static IniLocation forThisProgram();

    // Whether ERP.INI sits beside the executable in `exeFolder`: a copied or portable install,
    // which keeps the rest of its files (the browser's profile and cache) beside it as well.
    [[nodiscard]] static bool portable(const QString& exeFolder);

    // The three places, in the order they are looked at.
    [[nodiscard]] static QStringList searchOrder(const QString& exeFolder);
    [[nodiscard]] static QString userPath();
    [[nodiscard]] static QString systemPath();
};
