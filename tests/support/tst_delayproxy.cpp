// The delay proxy of test support: bytes pass both ways, and a frozen proxy holds them.

#include "DelayProxy.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

// The proxy the latency tests and benchmarks stand on: bytes pass both ways, and a frozen
// proxy passes none until it thaws, keeping the connection open.
class TestDelayProxy : public QObject {
    Q_OBJECT
private slots:
    void passesBytesAndFreezes() {
        QTcpServer echo;
        QVERIFY(echo.listen(QHostAddress::LocalHost));
        connect(&echo, &QTcpServer::newConnection, this, [&echo] {
            QTcpSocket* peer = echo.nextPendingConnection();
            connect(peer, &QTcpSocket::readyRead, peer, [peer] { peer->write(peer->readAll()); });
        });
        DelayProxy proxy(echo.serverPort(), 20);
        QVERIFY2(proxy.start(), qPrintable(proxy.errorString()));

        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, proxy.port());
        QVERIFY(client.waitForConnected(5000));
        QByteArray got;
        connect(&client, &QTcpSocket::readyRead, this, [&] { got += client.readAll(); });
        client.write("one");
        QTRY_COMPARE_WITH_TIMEOUT(got, QByteArray("one"), 10000);

        proxy.freeze();
        QTest::qWait(200); // the signal reaches the proxy
        client.write("two");
        QTest::qWait(500);
        QCOMPARE(got, QByteArray("one"));
        QCOMPARE(client.state(), QAbstractSocket::ConnectedState);

        proxy.thaw();
        QTRY_COMPARE_WITH_TIMEOUT(got, QByteArray("onetwo"), 10000);
    }
};

QTEST_GUILESS_MAIN(TestDelayProxy)
#include "tst_delayproxy.moc"
