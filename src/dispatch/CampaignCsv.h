#pragma once

#include <QChar>
#include <QString>
#include <functional>

class TBotDAO;

// A campaign's links as CSV, one line per link (campaignreport::forEachLink): the same text for
// `kestrova-cli report --csv` and the results window's "Exportar planilha".
namespace campaignreport {

// How the CSV is written: RFC 4180 with commas, or for a spreadsheet in Portuguese (a
// semicolon, since the comma is the decimal separator there, a byte-order mark, and inert
// formulas).
struct CsvStyle {
    QChar separator = QLatin1Char(',');
    bool spreadsheet = false;

    [[nodiscard]] static CsvStyle forSpreadsheet() { return {QLatin1Char(';'), true}; }
};

// Hands the CSV text to `write` in pieces, as the links are read `pageSize` at a time (a large
// campaign does not pile up in memory). Database errors propagate.
void writeCsv(TBotDAO& dao, qint32 campanha, const CsvStyle& style,
              const std::function<void(const QString&)>& write, int pageSize = 1000);

} // namespace campaignreport
