// bench_envia [COUNT]: times COUNT sends (default 3000) through GatewayClient to a local
// kestrova-gateway-sim and prints the median and 95th percentile per send, and how many TCP
// connections the simulator accepted for them (1 when the connection is reused throughout).

#include "gateway/GatewayClient.h"
#include "storage/ErpIni.h"
#include "storage/IniKeys.h"
#include "storage/SecretProtector.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The simulator gets it on its command line and the client through the ini file; the two have to
// match.
const QString Token = u"0f1e2d3c4b5a69788796a5b4c3d2e1f0"_s;

// Picks the nearest rank from values sorted in ascending order, without interpolating: for 3000
// values, p = 0.95 gives 2849.05 + 0.5, so index 2849. The vector can't be empty, since size() - 1
// would wrap around.
double percentile(const std::vector<double>& sorted, double p) {
    const auto index = static_cast<size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(index, sorted.size() - 1)];
}

// The distinct connection numbers in the simulator's request log, and its number of lines.
std::pair<qsizetype, qsizetype> connectionsIn(const QString& logPath) {
    QFile file(logPath);
    QSet<int> connections;
    qsizetype requests = 0;
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.atEnd()) {
            const QJsonObject line = QJsonDocument::fromJson(file.readLine()).object();
            // The set drops repeats, so its size is the number of connections. A line without the
            // field counts as connection 0.
            connections.insert(line.value(u"connection"_s).toInt());
            ++requests;
        }
    }
    return {connections.size(), requests};
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3000;
    constexpr int WarmUp = 20;

    QTemporaryDir dir;
    const QString logPath = dir.filePath(u"requests.jsonl"_s);
    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Port 0 leaves the choice of a free port to the system, so the address has to be read back
    // from the simulator's first output line.
    sim.start(QStringLiteral(KESTROVA_GATEWAY_SIM),
              {u"--port"_s, u"0"_s, u"--token"_s, Token, u"--request-log"_s, logPath});
    // Output is the sign that the simulator is ready; ten seconds without it end the benchmark.
    if (!sim.waitForStarted() || !sim.waitForReadyRead(10000)) {
        std::fprintf(stderr, "o simulador não iniciou\n");
        return 1;
    }
    const QString url = QString::fromUtf8(sim.readLine()).trimmed();

    const auto protector = makeSodiumProtector(dir.filePath(u"keys"_s));
    ErpIni ini(dir.filePath(u"ERP.INI"_s), *protector);
    ini.write(inikey::GatewayUrl, url);
    ini.writePassword(inikey::GatewayToken, Token);
    GatewayClient client(ini);

    const QString texto = u"Olá, Maria!\nConfira as ofertas desta semana."_s;
    std::vector<double> ms;
    ms.reserve(static_cast<size_t>(count));
    int failures = 0;
    QElapsedTimer total;
    // Passes -20 to -1 warm up the connection and are left out of the timings and the failure
    // count. They still reach the simulator, so the log's request count includes them: 3020 for
    // 3000 timed sends with one request each.
    for (int i = -WarmUp; i < count; ++i) {
        if (i == 0)
            total.start();
        QElapsedTimer one;
        one.start();
        const QString result = client.envia(u"(11) 98765-4321"_s, u"5511912345678"_s, texto,
                                            u"https://midia.example/oferta.jpg"_s, u"I"_s);
        // Read before the result is stored or compared, so a sample covers just the call.
        const double elapsed = static_cast<double>(one.nsecsElapsed()) / 1e6;
        if (i < 0)
            continue;
        ms.push_back(elapsed);
        failures += result != gatewayresult::Ok;
    }
    const double seconds = static_cast<double>(total.nsecsElapsed()) / 1e9;
    // The log is read only after the process has ended, when no more lines can be added.
    sim.kill();
    sim.waitForFinished();

    // percentile() needs this order, and ms.back() is the maximum only because of it.
    std::sort(ms.begin(), ms.end());
    const auto [connections, requests] = connectionsIn(logPath);
    std::printf("envia: %d chamadas em %.2f s (%.0f por segundo), %d sem \"OK\"\n", count, seconds,
                count / seconds, failures);
    std::printf("por envia: mediana %.3f ms, p95 %.3f ms, p99 %.3f ms, máximo %.3f ms\n",
                percentile(ms, 0.5), percentile(ms, 0.95), percentile(ms, 0.99), ms.back());
    std::printf("conexões TCP aceitas pelo simulador: %lld para %lld requisições\n",
                static_cast<long long>(connections), static_cast<long long>(requests));
    return failures == 0 ? 0 : 1;
}
