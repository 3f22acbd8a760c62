#pragma once

#include <QString>

// The program's name on the desktop: its .desktop file is KestrovaDesktopId + ".desktop" and
// its icon in the icon theme is KestrovaDesktopId. Windows and notifications carry it, so the
// desktop shows them with the program's name and icon.
inline const QString KestrovaDesktopId = QStringLiteral("br.com.kestrova.Kestrova");
