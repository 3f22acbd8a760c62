/*
 * Decides, by testing which files exist, where settings are read and where a save puts them.
 * Candidate paths are built first, then checked in order and returned as a read path and a write
 * path, which differ only when the system's file is in use. Nothing is remembered between calls,
 * so the answer can change once a save has created the user's file.
 */
#include "IniLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

const QString FileName = u"ERP.INI"_s;

// Anything at the path counts, also a folder or a pipe: ErpIni::fileProblem() then says what
// is wrong with it instead of the program quietly using another file.
bool present(const QString& path) {
    // exists() follows symbolic links, so a link whose target is missing counts as absent.
    return QFileInfo(path).exists();
}

QString besideExecutable(const QString& exeFolder) {
    return QDir(exeFolder).filePath(FileName);
}

} // namespace

QString IniLocation::userPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           u"/kestrova/"_s + FileName;
}

QString IniLocation::systemPath() {
    QString folder = qEnvironmentVariable("KESTROVA_SYSCONFDIR");
    // A variable set to nothing counts as unset; taken literally it would give /kestrova/ERP.INI.
    if (folder.isEmpty())
        folder = QStringLiteral(KESTROVA_DEFAULT_SYSCONFDIR);
    return QDir::cleanPath(folder + u"/kestrova/"_s + FileName);
}

QStringList IniLocation::searchOrder(const QString& exeFolder) {
    return {besideExecutable(exeFolder), userPath(), systemPath()};
}

bool IniLocation::portable(const QString& exeFolder) {
    return present(besideExecutable(exeFolder));
}

IniLocation IniLocation::at(const QString& path) {
    return {path, path, present(path)};
}

IniLocation IniLocation::find(const QString& exeFolder) {
    const QStringList places = searchOrder(exeFolder);
    // These indices rely on the order searchOrder() returns, so change both together.
    const QString& beside = places[0];
    const QString& user = places[1];
    const QString& system = places[2];
    if (portable(exeFolder))
        return at(beside);
    // The system's file is chosen only when it exists and the user's does not.
    if (present(user) || !present(system))
        return at(user);
    return {system, user, true};
}

IniLocation IniLocation::forThisProgram() {
    return find(QCoreApplication::applicationDirPath());
}

QString IniLocation::describe() const {
    const QString shown = QFileInfo(readPath).absoluteFilePath();
    if (readPath != writePath)
        return u"%1 (somente leitura; ao gravar, as configurações vão para %2)"_s.arg(
            shown, QFileInfo(writePath).absoluteFilePath());
    // The disk is asked again instead of trusting `found`, so the text stays right after a save
    // has created the file.
    if (!present(readPath))
        return u"%1 (ainda não existe: valem os padrões até gravar)"_s.arg(shown);
    return shown;
}
