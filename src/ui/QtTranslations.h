#pragma once

#include <QStringList>

class QCoreApplication;

// Qt's own texts (context menus, standard buttons, the file dialog) in Brazilian Portuguese,
// whatever the system's language: installs on `app` the pt_BR translations of Qt's modules
// found in Qt's translations folder, and makes Brazilian Portuguese the default locale.
// Returns the catalogues installed (e.g. "qtbase"); a missing one is skipped.
QStringList installQtTranslations(QCoreApplication& app);
