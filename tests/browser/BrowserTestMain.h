// The browser suites' main(), which starts the browser runtime first.
#pragma once

#include "gateway/BrowserRuntime.h"

#include <QApplication>
#include <QTest>

// main() of a browser test: the runtime starts before the QApplication exists, as in the
// program's own entry. `beforeStart` runs first of all.
#define KESTROVA_BROWSER_TEST_MAIN(TestClass, beforeStart)                                         \
    int main(int argc, char* argv[]) {                                                             \
        beforeStart();                                                                             \
        if (!BrowserRuntime::StartMainProcess(argc, argv))                                         \
            return 1;                                                                              \
        QApplication app(argc, argv);                                                              \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
