#include "GatewaySimulator.h"

#include "ConnectPage.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

using Method = QHttpServerRequest::Method;

// A large reply is written in pieces of this size, a few at a time.
constexpr qint64 Piece = 64 * 1024;

// A body that is not a JSON object gives an empty object, so every field then reads as an empty
// text instead of raising an error.
QJsonObject bodyObject(const QHttpServerRequest& request) {
    return QJsonDocument::fromJson(request.body()).object();
}

QByteArray statusBody(const QString& status) {
    return QJsonDocument(QJsonObject{{u"status"_s, status}}).toJson(QJsonDocument::Compact);
}

std::optional<QSslKey> readKey(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray pem = file.readAll();
    // QSslKey must be told the algorithm and gives a null key when the PEM holds another one, so
    // RSA and EC are tried in turn.
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec}) {
        QSslKey key(pem, algorithm, QSsl::Pem);
        if (!key.isNull())
            return key;
    }
    return std::nullopt;
}

} // namespace

// The log and the connected set are built from m_options, not from the parameter, which has been
// moved from by then. This relies on m_options being declared before them in the class.
GatewaySimulator::GatewaySimulator(SimOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_log(m_options.requestLog),
      m_connected(m_options.connected) {
    route();
}

// A log file that failed to open in the constructor is reported here, before any port is taken. An
// empty log path is no error.
QString GatewaySimulator::listen(QString& error) {
    if (!m_options.requestLog.isEmpty() && !m_log.isOpen()) {
        error = u"não foi possível abrir %1: %2"_s.arg(m_options.requestLog, m_log.errorString());
        return {};
    }
    QString scheme = u"http"_s;
    if (!m_options.tlsCert.isEmpty()) {
        const QList<QSslCertificate> certs = QSslCertificate::fromPath(m_options.tlsCert);
        const std::optional<QSslKey> key = readKey(m_options.tlsKey);
        if (certs.isEmpty() || !key) {
            error = u"certificado ou chave TLS ilegível"_s;
            return {};
        }
        // TLS has to be set up before listen(), which is what applies it to the new port.
        m_server.sslSetup(certs.constFirst(), *key);
        scheme = u"https"_s;
    }
    // With port 0 the system picks a free port, so the URL is built from the returned number and
    // not from the option. A returned 0 means failure.
    const quint16 port = m_server.listen(QHostAddress::LocalHost, m_options.port);
    if (port == 0) {
        error = u"não foi possível escutar em 127.0.0.1:%1"_s.arg(m_options.port);
        return {};
    }
    return u"%1://127.0.0.1:%2"_s.arg(scheme).arg(port);
}

void GatewaySimulator::route() {
    // A moved gateway sends everything on; the missing handler sees every request then.
    if (m_options.movedTo.isEmpty()) {
        m_server.route(
            u"/api/verifica_conectado"_s, Method::Get,
            [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                received(request, responder.socket(), Answer::Reply);
                const QString cnpj = digitsOf(bodyObject(request).value(u"cnpj"_s).toString());
                // A big reply is chosen before check() runs, so it ignores the token, the canned
                // replies and the delay.
                if (const auto big = m_options.bigReplies.constFind(cnpj);
                    big != m_options.bigReplies.cend())
                    respondLarge(std::move(responder), R"({"conectado":"S","x":")", R"("})", *big);
                else
                    respond(std::move(responder), check(request));
            });
        m_server.route(
            u"/api/whatsapp_envio"_s, Method::Post,
            [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                const QString para = digitsOf(bodyObject(request).value(u"para"_s).toString());
                // The first match wins: drop, then garbage, then a big reply, and only then the
                // rules of send(). A number listed for both dropping and garbage is therefore
                // dropped, and none of the first three looks at the token.
                if (m_options.dropSends.contains(para)) {
                    received(request, responder.socket(), Answer::Drop);
                    hangUp(responder.socket(), {});
                } else if (m_options.garbageSends.contains(para)) {
                    received(request, responder.socket(), Answer::Garbage);
                    hangUp(responder.socket(), "ISTO NAO E HTTP\r\n\r\n");
                } else if (const auto big = m_options.bigReplies.constFind(para);
                           big != m_options.bigReplies.cend()) {
                    received(request, responder.socket(), Answer::Reply);
                    respondLarge(std::move(responder), R"({"status":"200","x":")", R"("})", *big);
                } else {
                    received(request, responder.socket(), Answer::Reply);
                    // A delay set for this number replaces the general one, even when it is 0.
                    respond(std::move(responder), send(request),
                            m_options.sendDelays.value(para, m_options.delayMs));
                }
            });
        m_server.route(u"/conectar"_s, Method::Get | Method::Post,
                       [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                           received(request, responder.socket(), Answer::Reply);
                           respond(std::move(responder),
                                   connectPage(request, request.method() == Method::Post));
                       });
    }
    // Without a redirect target this handler answers unknown paths with 404. With one, route() has
    // registered no paths, so it redirects every request.
    m_server.setMissingHandler(
        [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            received(request, responder.socket(), Answer::Reply);
            respond(std::move(responder),
                    m_options.movedTo.isEmpty() ? json(statusBody(u"404"_s), 404) : moved(request));
        });
}

void GatewaySimulator::received(const QHttpServerRequest& request, QTcpSocket* socket,
                                Answer answer) {
    auto known = m_connections.find(socket);
    if (known == m_connections.end()) {
        known = m_connections.insert(socket, {++m_connectionCount, 0, nullptr});
        // Entries are keyed by the socket's address, which a later socket may reuse. Removing the
        // entry here keeps a new connection from inheriting an old number and count.
        connect(socket, &QObject::destroyed, this,
                [this, socket] { m_connections.remove(socket); });
        if (m_options.idleCloseMs > 0) {
            // The timer is a child of the socket and goes with it, so the raw pointer in the entry
            // needs no cleanup of its own.
            auto* idle = new QTimer(socket);
            idle->setSingleShot(true);
            idle->setInterval(m_options.idleCloseMs);
            connect(idle, &QTimer::timeout, socket, [this, socket] {
                if (m_connections.value(socket).waiting == 0)
                    socket->disconnectFromHost();
            });
            known->idle = idle;
        }
    }
    // This is a count and not a flag because a client may send a second request before the first
    // is answered. With two waiting, one answer brings it from 2 to 1 and the idle timer stays
    // stopped.
    ++known->waiting;
    if (known->idle)
        known->idle->stop();
    // The texts are indexed by the value of Answer, so they must keep the order of that enum.
    static const QString answers[] = {u"reply"_s, u"drop"_s, u"garbage"_s};
    m_log.append(request, known->number, answers[static_cast<int>(answer)]);
}

void GatewaySimulator::answered(QTcpSocket* socket) {
    const auto known = m_connections.find(socket);
    // The entry may be gone if the socket was destroyed before its answer was finished.
    if (known == m_connections.end())
        return;
    if (--known->waiting == 0 && known->idle)
        known->idle->start();
}

void GatewaySimulator::hangUp(QTcpSocket* socket, const QByteArray& garbage) {
    if (!garbage.isEmpty())
        socket->write(garbage);
    // disconnectFromHost() closes only after the bytes already queued are written, so the garbage
    // still goes out. answered() is not called on this path, as the connection is ending anyway.
    socket->disconnectFromHost();
}

void GatewaySimulator::respond(QHttpServerResponder&& responder, Reply reply, int delayMs) {
    const auto write = [](QHttpServerResponder& to, const Reply& r) {
        const auto status = static_cast<QHttpServerResponder::StatusCode>(r.httpStatus);
        if (!r.location.isEmpty())
            to.write(r.body, {{"Content-Type", r.mimeType}, {"Location", r.location}}, status);
        else if (!r.retryAfter.isEmpty())
            to.write(r.body, {{"Content-Type", r.mimeType}, {"Retry-After", r.retryAfter}}, status);
        else
            to.write(r.body, r.mimeType, status);
    };
    if (delayMs <= 0) {
        write(responder, reply);
        answered(responder.socket());
        return;
    }
    auto pending = std::make_shared<QHttpServerResponder>(std::move(responder));
    const QPointer<QTcpSocket> socket = pending->socket();
    QTimer::singleShot(delayMs, this, [this, pending, socket, reply, write] {
        if (socket && socket->state() == QAbstractSocket::ConnectedState) {
            write(*pending, reply);
            answered(socket);
        }
    });
}

// The body is `head`, a run of "x" and `tail`, `size` bytes in all, so `size` must at least cover
// both texts. For a size of 100 with the check's 22-byte head and 2-byte tail, the padding fills
// offsets 22 to 97 and the tail starts at 98.
void GatewaySimulator::respondLarge(QHttpServerResponder&& responder, const QByteArray& head,
                                    const QByteArray& tail, qint64 size) {
    auto owner = std::make_shared<QHttpServerResponder>(std::move(responder));
    QTcpSocket* const socket = owner->socket();
    owner->writeStatusLine(QHttpServerResponder::StatusCode::Ok);
    owner->writeHeaders(
        {{"Content-Type", "application/json"}, {"Content-Length", QByteArray::number(size)}});
    struct Progress {
        qint64 written = 0;
        QMetaObject::Connection drained;
    };
    // The progress is shared because each bytesWritten signal continues from where the last call
    // stopped.
    auto progress = std::make_shared<Progress>();
    const qint64 tailAt = size - tail.size();
    const auto more = [this, owner, socket, head, tail, size, tailAt, progress] {
        // Pieces are queued while fewer than 256 KiB wait in the socket. The loop then returns,
        // and the next bytesWritten signal resumes it.
        while (socket->bytesToWrite() < 4 * Piece && progress->written < size) {
            const qint64 at = progress->written;
            const qint64 n = std::min(Piece, size - at);
            QByteArray piece(n, 'x');
            if (at < head.size())
                std::memcpy(piece.data(), head.constData() + at,
                            size_t(std::min(n, head.size() - at)));
            // The tail can straddle two pieces. With size 65537 and a 2-byte tail, tailAt is
            // 65535: the first piece ends with the tail's first byte, and the second piece is its
            // last byte alone.
            if (at + n > tailAt) {
                const qint64 from = std::max(at, tailAt);
                std::memcpy(piece.data() + (from - at), tail.constData() + (from - tailAt),
                            size_t(at + n - from));
            }
            owner->writeBody(piece);
            progress->written += n;
        }
        if (progress->written == size) {
            // Disconnecting ends the calls to this function; a later bytesWritten would otherwise
            // run answered() again for the same request.
            QObject::disconnect(progress->drained);
            answered(socket);
        }
    };
    // The connection is stored before the first call, since a small reply is finished within that
    // call and disconnects it at once.
    progress->drained = connect(socket, &QTcpSocket::bytesWritten, socket, more);
    more();
}

GatewaySimulator::Reply GatewaySimulator::check(const QHttpServerRequest& request) const {
    const QJsonObject body = bodyObject(request);
    if (body.value(u"token"_s).toString() != m_options.token)
        return json(statusBody(u"401"_s), 401);
    const QString cnpj = digitsOf(body.value(u"cnpj"_s).toString());
    if (const auto it = m_options.checkReplies.constFind(cnpj); it != m_options.checkReplies.cend())
        return canned(*it);
    // The empty test matters because a --connected value without digits puts an empty text into
    // the set. A request without a CNPJ must still get "N".
    const bool connected = !cnpj.isEmpty() && m_connected.contains(cnpj);
    return json(QJsonDocument(QJsonObject{{u"conectado"_s, connected ? u"S"_s : u"N"_s}})
                    .toJson(QJsonDocument::Compact));
}

GatewaySimulator::Reply GatewaySimulator::send(const QHttpServerRequest& request) {
    const QJsonObject body = bodyObject(request);
    if (body.value(u"token"_s).toString() != m_options.token)
        return json(statusBody(u"401"_s), 401);
    const QString para = digitsOf(body.value(u"para"_s).toString());
    if (const auto it = m_options.retryRules.constFind(para);
        it != m_options.retryRules.cend() && m_retriesAnswered.value(para) < it->times) {
        ++m_retriesAnswered[para];
        Reply reply = json(R"({"erro":"muitas requisicoes"})", 429);
        reply.retryAfter = it->retryAfter;
        return reply;
    }
    // The company's number logged out: the check says so, and sends fail.
    if (m_options.disconnectAfter >= 0 && m_sends >= m_options.disconnectAfter) {
        m_connected.clear();
        return json(statusBody(u"500"_s), 500);
    }
    // The Nth send still goes out; the number drops with it.
    if (++m_sends == m_options.disconnectAfter)
        m_connected.clear();
    if (const auto it = m_options.sendReplies.constFind(para); it != m_options.sendReplies.cend())
        return canned(*it);
    if (const auto it = m_options.statusRules.constFind(para); it != m_options.statusRules.cend())
        return json(statusBody(*it));
    if (m_options.noWhatsApp.contains(para))
        return json(statusBody(u"204"_s));
    if (m_options.failureRate > 0.0 &&
        QRandomGenerator::global()->generateDouble() < m_options.failureRate)
        return json(statusBody(u"500"_s), 500);
    return json(statusBody(u"200"_s));
}

GatewaySimulator::Reply GatewaySimulator::connectPage(const QHttpServerRequest& request,
                                                      bool connect) {
    const QUrlQuery query = request.query();
    if (query.queryItemValue(u"token"_s, QUrl::FullyDecoded) != m_options.token)
        return json(statusBody(u"401"_s), 401);
    const QString cnpj = query.queryItemValue(u"cnpj"_s, QUrl::FullyDecoded);
    const QString digits = digitsOf(cnpj);
    if (connect && !digits.isEmpty())
        m_connected.insert(digits);
    return {
        200, "text/html; charset=utf-8", ::connectPage(cnpj, m_connected.contains(digits)), {}, {}};
}

GatewaySimulator::Reply GatewaySimulator::moved(const QHttpServerRequest& request) const {
    QString target = m_options.movedTo + request.url().path();
    if (request.url().hasQuery())
        target += u'?' + request.url().query(QUrl::FullyEncoded);
    return {m_options.movedStatus,
            "text/plain; charset=utf-8",
            "Movido para " + target.toUtf8() + '\n',
            target.toUtf8(),
            {}};
}

GatewaySimulator::Reply GatewaySimulator::json(const QByteArray& body, int httpStatus) {
    return {httpStatus, "application/json", body, {}, {}};
}

GatewaySimulator::Reply GatewaySimulator::canned(const CannedReply& canned) {
    const bool isJson = !QJsonDocument::fromJson(canned.body).isNull();
    return {canned.httpStatus,
            isJson ? "application/json" : "text/html; charset=utf-8",
            canned.body,
            {},
            {}};
}
