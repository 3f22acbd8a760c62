/*
 * Answers the help and version requests on the command line before the program proper starts.
 * handleProgramOptions() turns argv into strings, programRequest() sorts them without side
 * effects, and only when something is to be printed is a core application made and the text
 * written. An empty result tells the caller to go on and start the program; a number is the exit
 * code.
 */
#include "ProgramOptions.h"

#include "common/funcoes.h"
#include "storage/IniLocation.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Qt's options that take the next argument as their value (with one dash or two).
bool takesValue(const QString& argument) {
    static const QStringList qtOptions = {u"platform"_s,        u"platformpluginpath"_s,
                                          u"platformtheme"_s,   u"plugin"_s,
                                          u"qwindowgeometry"_s, u"qwindowtitle"_s,
                                          u"qwindowicon"_s,     u"style"_s,
                                          u"stylesheet"_s,      u"session"_s,
                                          u"display"_s,         u"geometry"_s,
                                          u"title"_s,           u"name"_s};
    // Compared without its dashes, so -style and --style both match. --style=fusion does not
    // match: its value is in the same argument, so there is nothing to skip.
    QStringView name(argument);
    if (name.startsWith(u"--"))
        name = name.sliced(2);
    else if (name.startsWith(u'-'))
        name = name.sliced(1);
    else
        return false;
    return qtOptions.contains(name);
}

void write(FILE* stream, const QString& text) {
    // Written as UTF-8 whatever the locale of the terminal.
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

// The first argument that asks for something decides: -v --help gives Version.
ProgramRequest programRequest(const QStringList& arguments) {
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == u"--webEngineArgs"_s)
            break;
        // The value is stepped over with its option, so -title --help sets a title and ends as Run
        // instead of printing the help.
        if (takesValue(argument)) {
            ++i;
            continue;
        }
        if (argument == u"-h"_s || argument == u"--help"_s)
            return {ProgramAction::Help, argument};
        if (argument == u"-v"_s || argument == u"--version"_s)
            return {ProgramAction::Version, argument};
        // The exact spellings have returned above, so what still starts this way is a misspelling
        // or carries a value. Other unknown arguments, such as -x, pass through to Run.
        if (argument.startsWith(u"--help"_s) || argument.startsWith(u"--version"_s))
            return {ProgramAction::Unknown, argument};
    }
    return {};
}

QString programHelp() {
    QString text =
        u"Uso: kestrova [--help | --version]\n"
        u"\n"
        u"Envia campanhas de marketing pelo WhatsApp: lê as empresas, as campanhas, os\n"
        u"contatos e as mídias do banco MySQL/MariaDB do sistema web da empresa, envia a cada\n"
        u"contato pendente a sua mensagem pelo gateway de mensagens HTTP e grava no banco o\n"
        u"resultado de cada envio. Sem opções, abre a janela principal.\n"
        u"\n"
        u"Opções:\n"
        u"  -h, --help      mostra esta ajuda e sai\n"
        u"  -v, --version   mostra a versão e sai\n"
        u"\n"
        u"Configuração: o ERP.INI (seção [TORMEZA]) é o primeiro que existir entre\n"_s;
    const QStringList places = IniLocation::searchOrder(QCoreApplication::applicationDirPath());
    // Only the last place listed gets the read-only note: with three places, i + 1 equals 3 at i =
    // 2.
    for (qsizetype i = 0; i < places.size(); ++i)
        text += u"  %1%2\n"_s.arg(places[i], i + 1 == places.size()
                                                 ? u" (só leitura: ao gravar, as configurações "
                                                   u"vão para o segundo)"_s
                                                 : QString());
    text += u"Sem nenhum deles valem os padrões, até as configurações serem gravadas no\n"
            u"segundo (Menu → Configuração → Configurações).\n"
            u"Em uso: %1\n"
            u"\n"
            u"Para usar sem janela (servidor, tarefa agendada, terminal), veja\n"
            u"\"kestrova-cli --help\".\n"_s.arg(IniLocation::forThisProgram().describe());
    return text;
}

std::optional<int> handleProgramOptions(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const ProgramRequest request = programRequest(arguments);
    // Returns before a QCoreApplication exists, since Qt allows one application object at a time
    // and the caller is then free to make its own.
    if (request.action == ProgramAction::Run)
        return std::nullopt;
    // A core application only, for the executable's folder: no window system is needed.
    QCoreApplication app(argc, argv);
    switch (request.action) {
    case ProgramAction::Help:
        write(stdout, programHelp());
        return 0;
    case ProgramAction::Version:
        write(stdout, u"kestrova %1\n"_s.arg(VersaoExe()));
        return 0;
    // Only Unknown gets here, as Run has returned above.
    default:
        write(stderr, u"kestrova: opção desconhecida: %1\n"
                      u"Veja \"kestrova --help\" para as opções.\n"_s.arg(request.option));
        return 2;
    }
}
