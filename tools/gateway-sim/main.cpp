// kestrova-gateway-sim: a local messaging gateway for the demo, the tests and the benchmark.

#include "GatewaySimulator.h"
#include "SimOptions.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrova-gateway-sim"));

    QString error;
    std::optional<SimOptions> options = parseOptions(QCoreApplication::arguments(), error);
    if (!options) {
        std::fprintf(stderr, "kestrova-gateway-sim: %s\n", qUtf8Printable(error));
        return 2;
    }
    GatewaySimulator simulator(std::move(*options));
    const QString baseUrl = simulator.listen(error);
    if (baseUrl.isEmpty()) {
        std::fprintf(stderr, "kestrova-gateway-sim: %s\n", qUtf8Printable(error));
        return 1;
    }
    // The one line a caller reads to find the simulator.
    std::printf("%s\n", qUtf8Printable(baseUrl));
    std::fflush(stdout);
    return QCoreApplication::exec();
}
