// Test support: the paths the test run hands to every test.
#pragma once

#include <QString>
#include <QtGlobal>

// Paths the test run hands to every test through its environment.
namespace testdirs {

inline QString sourceDir() {
    return qEnvironmentVariable("KESTROVA_SOURCE_DIR");
}
inline QString mariadbDir() {
    return qEnvironmentVariable("KESTROVA_TEST_DB_DIR");
}
inline QString mariadbScript() {
    return sourceDir() + QStringLiteral("/scripts/mariadb-private.sh");
}

} // namespace testdirs
