// kestrova-cli's command line: the input's NUL-separated parts are the arguments. Parsing
// either refuses with a usage error or gives a result that
//  - names a known command (or asks for help or the version), with the options of that
//    command only and a number of arguments the command takes;
//  - parses again to the same result when written back in the plainest form.

#include "CliArguments.h"
#include "CliExit.h"
#include "CommandTable.h"
#include "FuzzSupport.h"

using namespace Qt::StringLiterals;

namespace {

QString describe(const CliArguments& a) {
    QStringList options;
    for (auto it = a.options.constBegin(); it != a.options.constEnd(); ++it)
        options << it.key() + u'=' + it.value();
    options.sort();
    return u"ini=%1 user=%2(%3) stdin=%4 help=%5 version=%6 command=%7 args=[%8] options=[%9]"_s
               .arg(a.iniPath, a.user, QString::number(a.hasUser), QString::number(a.passwordStdin),
                    QString::number(a.help), QString::number(a.version), a.command,
                    a.arguments.join(u'|'), options.join(u'|')) +
           u" quiet=%1"_s.arg(a.quiet);
}

// The result as arguments again: every option as --name=value before "--", then the command
// and its arguments.
QStringList writtenBack(const CliArguments& a) {
    QStringList args;
    if (!a.iniPath.isEmpty())
        args << u"--ini="_s + a.iniPath;
    if (a.hasUser)
        args << u"--user="_s + a.user;
    if (a.passwordStdin)
        args << u"--password-stdin"_s;
    if (a.help)
        args << u"--help"_s;
    if (a.version)
        args << u"--version"_s;
    if (a.quiet)
        args << u"--quiet"_s;
    for (auto it = a.options.constBegin(); it != a.options.constEnd(); ++it) {
        static const QStringList flags{u"json"_s, u"csv"_s, u"planilha"_s, u"reenviar-duvidosos"_s,
                                       u"marcar-duvidosos-enviados"_s};
        const bool flag = flags.contains(it.key());
        args << (flag ? u"--"_s + it.key() : u"--"_s + it.key() + u'=' + it.value());
    }
    args << u"--"_s;
    if (!a.command.isEmpty() || !a.arguments.isEmpty())
        args << a.command; // an empty command still stands before the arguments
    args << a.arguments;
    return args;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QStringList args;
    if (size > 0)
        for (const QByteArray& part : fuzz::bytes(data, size).toByteArray().split('\0'))
            args << fuzz::text(part);
    const QString given = args.join(u" | "_s);

    CliArguments parsed;
    try {
        parsed = parseArguments(args);
    } catch (const UsageError&) {
        return 0;
    }
    FUZZ_CHECK(!helpText(parsed.command).isEmpty(), given);
    if (!parsed.help && !parsed.version) {
        FUZZ_CHECK(!parsed.command.isEmpty(), given);
        // The command is one of the table's, which runs it.
        FUZZ_CHECK(findCommand(parsed.command) != nullptr, given);
        FUZZ_CHECK(!parsed.hasUser || !parsed.user.isEmpty(), given);
        FUZZ_CHECK(!parsed.passwordStdin || parsed.hasUser, given);
    }
    // Without a command (an empty first argument counts as none) there are no command options.
    if (parsed.command.isEmpty())
        FUZZ_CHECK(parsed.options.isEmpty(), given);
    for (const QString& argument : std::as_const(parsed.arguments)) {
        try {
            (void)campaignNumber(argument);
        } catch (const UsageError&) {
        }
    }

    const QStringList again = writtenBack(parsed);
    CliArguments reparsed;
    try {
        reparsed = parseArguments(again);
    } catch (const UsageError&) {
        fuzz::fail("written back parses", given + u" -> "_s + again.join(u" | "_s), __FILE__,
                   __LINE__);
    }
    FUZZ_CHECK(describe(reparsed) == describe(parsed),
               given + u"\n"_s + describe(parsed) + u"\n"_s + describe(reparsed));
    return 0;
}
