/*
 * Loads Qt's own translation catalogues for a fixed locale and reports which were installed.
 */
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QStringList installQtTranslations(QCoreApplication& app) {
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    QLocale::setDefault(brazil);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    QStringList installed;
    for (const QString& catalogue : {QStringLiteral("qtbase"), QStringLiteral("qtwebengine")}) {
        // Owned by the application, so they live as long as it does.
        auto* translator = new QTranslator(&app);
        // load() tries the most specific file name first, such as qtbase_pt_BR, then shorter ones
        // such as qtbase_pt, so either form counts as found.
        if (translator->load(brazil, catalogue, QStringLiteral("_"), folder) &&
            QCoreApplication::installTranslator(translator))
            installed << catalogue;
        else
            delete translator;
    }
    return installed;
}
