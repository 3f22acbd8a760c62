// kestrova-cli's table of commands: the parser, the runner and the help know the same
// commands, a name outside the table is refused, and every help is laid out to one width.
#include "CliArguments.h"
#include "CliExit.h"
#include "CommandTable.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The widest line the helps keep (80 columns of text and a margin for a usage line).
constexpr qsizetype HelpWidth = 88;

// The commands listed in the "Comandos:" block of the tool's help.
QStringList listedCommands() {
    const QString help = helpText(QString());
    const qsizetype start = help.indexOf(u"\nComandos:\n"_s);
    const qsizetype end = help.indexOf(u"\n\n"_s, start + 1);
    QStringList names;
    static const QRegularExpression name(u"^  ([a-z]+)"_s, QRegularExpression::MultilineOption);
    for (const auto& match : name.globalMatch(help.mid(start, end - start)))
        names << match.captured(1);
    return names;
}

qsizetype indentOf(const QString& line) {
    qsizetype i = 0;
    while (i < line.size() && line.at(i) == u' ')
        ++i;
    return i;
}

} // namespace

class TstCliCommands : public QObject {
    Q_OBJECT

private slots:
    // The tool's help lists exactly the table's commands; each runs one way and its help
    // shows its usage and every option it takes.
    void tableAndHelpAgree() {
        QStringList names;
        for (const Command& command : commandTable()) {
            names << command.name;
            QVERIFY2(bool(command.run) != bool(command.runInSession), qPrintable(command.name));
            QVERIFY2(command.help.startsWith(u"Uso: kestrova-cli "_s) &&
                         command.help.section(u'\n', 0, 0).contains(u' ' + command.name),
                     qPrintable(command.help));
            for (const CommandOption& option : command.options)
                QVERIFY2(command.help.contains(u"--"_s + option.name),
                         qPrintable(command.name + u" --"_s + option.name));
            const CliArguments parsed = parseArguments(QStringList{command.name, u"--help"_s});
            QCOMPARE(parsed.command, command.name);
            QCOMPARE(helpText(command.name), command.help);
        }
        QCOMPARE(listedCommands(), names);
    }

    // A name outside the table runs nothing, whether it comes from the parser or not, and the
    // message lists the names there are.
    void unknownNameRefused() {
        const QString refusal = u"comando desconhecido: %1 (os comandos são status, campaigns, "
                                u"send, dispatch, report, preview, protect e help)"_s;
        for (const QString& name : {u"enviar"_s, u"Report"_s, u"report "_s}) {
            try {
                (void)parseArguments({name, u"3"_s});
                QFAIL(qPrintable(u"parsed: "_s + name));
            } catch (const UsageError& error) {
                QCOMPARE(error.message(), refusal.arg(name));
            }
            CliArguments arguments;
            arguments.command = name;
            arguments.arguments = QStringList{u"3"_s};
            try {
                (void)runCommand(arguments);
                QFAIL(qPrintable(u"ran: "_s + name));
            } catch (const UsageError& error) {
                QCOMPARE(error.message(), refusal.arg(name));
            }
        }
    }

    void helpLayout_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("the tool") << QString();
        const QStringList commands = listedCommands();
        QVERIFY(commands.size() >= 8);
        for (const QString& command : commands)
            QTest::newRow(qPrintable(command)) << command;
    }

    // No line wider than the others, and no paragraph line broken off early: a line that
    // ends in the middle of a sentence, far short of the width, while the next line's first
    // word would have fitted on it. Rows of a table (a run of blanks inside) are left alone.
    void helpLayout() {
        QFETCH(QString, command);
        const QStringList lines = helpText(command).split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString& line = lines.at(i);
            QVERIFY2(line.size() <= HelpWidth,
                     qPrintable(u"%1 columns: %2"_s.arg(line.size()).arg(line)));
            if (i + 1 == lines.size())
                break;
            const QString& next = lines.at(i + 1);
            if (line.trimmed().isEmpty() || next.trimmed().isEmpty() ||
                indentOf(line) != indentOf(next) || line.trimmed().contains(u"  "_s) ||
                next.trimmed().contains(u"  "_s) || line.endsWith(u'.') || line.endsWith(u':') ||
                line.endsWith(u';'))
                continue;
            const QString nextWord = next.trimmed().section(u' ', 0, 0);
            QVERIFY2(line.size() > HelpWidth - 20 || line.size() + 1 + nextWord.size() > HelpWidth,
                     qPrintable(u"broken off early: \"%1\" before \"%2\""_s.arg(line, nextWord)));
        }
    }
};

QTEST_GUILESS_MAIN(TstCliCommands)
#include "tst_cli_commands.moc"
