// Test support: one gateway simulator of the test's own, and its request log.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// One kestrova-gateway-sim for one test: started on a free loopback port with the test token
// and a request log of its own, stopped when it goes.
class SimProcess {
public:
    static inline const QString Token = QStringLiteral("5f2b9c0e7a1d4e3b8c6f0a9d2e1b7c4a");

    explicit SimProcess(QStringList extraArguments = {});
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Starts it and reads its base URL; false (with the reason in errorString) when it fails.
    [[nodiscard]] bool start();
    [[nodiscard]] QString errorString() const { return m_error; }
    [[nodiscard]] const QString& url() const { return m_url; }
    [[nodiscard]] qint64 processId() const { return m_process.processId(); }
    // Kills it at once (SIGKILL), as a gateway that goes away mid-run; its log stays readable.
    void kill();

    // Every request it has received so far, as logged (simlog reads them).
    [[nodiscard]] QList<QJsonObject> requests() const;

private:
    QStringList m_arguments;
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_url;
    QString m_error;
};

// The [name, value] pairs of a logged request whose name is `name` in any letter case.
[[nodiscard]] QList<std::pair<QString, QString>> headersNamed(const QJsonObject& request,
                                                              const QString& name);
