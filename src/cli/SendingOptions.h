#pragma once

#include <QHash>
#include <QString>

struct CliArguments;

// The options of dispatch and status that stand in for ERP.INI's sending rules in one run:
// --horario, --dias, --limite-diario and --variacao.
namespace sendingoptions {

// Throws UsageError naming the option and the accepted form when a value is not valid.
void check(const CliArguments& arguments);

// The values given, by ERP.INI key.
[[nodiscard]] QHash<QString, QString> overrides(const CliArguments& arguments);

} // namespace sendingoptions
