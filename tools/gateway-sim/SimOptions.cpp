#include "SimOptions.h"

#include <QCommandLineParser>

using namespace Qt::StringLiterals;

// Only ASCII digits count, so digits of other scripts are dropped along with punctuation:
// "12.345.678/0001-99" gives "12345678000199". Text without digits gives an empty string, which
// callers must handle.
QString digitsOf(const QString& text) {
    QString digits;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits += c;
    }
    return digits;
}

namespace {

// "KEY=VALUE" → (digits of KEY, VALUE).
std::optional<std::pair<QString, QString>> splitRule(const QString& rule) {
    // The split is at the first "=", so the value may hold more of them: "55=a=b" gives the key
    // "55" and the value "a=b".
    const qsizetype eq = rule.indexOf(u'=');
    // This refuses both a missing "=" (-1) and an empty key (0). An empty value is accepted.
    if (eq <= 0)
        return std::nullopt;
    const QString key = digitsOf(rule.left(eq));
    if (key.isEmpty())
        return std::nullopt;
    return std::pair{key, rule.mid(eq + 1)};
}

// "KEY[@HTTP]=BODY" → (digits of KEY, reply).
std::optional<std::pair<QString, CannedReply>> parseCanned(const QString& rule) {
    const auto split = splitRule(rule);
    if (!split)
        return std::nullopt;
    CannedReply reply;
    reply.body = split->second.toUtf8();
    // The "@" is looked for only before the first "=", so one inside the body is not taken for a
    // status.
    const QString head = rule.left(rule.indexOf(u'='));
    const qsizetype at = head.indexOf(u'@');
    if (at >= 0) {
        bool ok = false;
        reply.httpStatus = head.mid(at + 1).toInt(&ok);
        // The status must be a whole number from 100 to 599; "123@=x" fails because the text after
        // "@" is empty.
        if (!ok || reply.httpStatus < 100 || reply.httpStatus > 599)
            return std::nullopt;
        // The key is worked out again from the part before "@", because splitRule() also took in
        // the digits of the status: "123@500=x" gave it "123500", while the key wanted is "123".
        const QString key = digitsOf(head.left(at));
        if (key.isEmpty())
            return std::nullopt;
        return std::pair{key, reply};
    }
    return std::pair{split->first, reply};
}

} // namespace

std::optional<SimOptions> parseOptions(const QStringList& arguments, QString& error) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Gateway de mensagens simulado para o Kestrova: atende em 127.0.0.1 as rotas\n"
        u"GET /api/verifica_conectado, POST /api/whatsapp_envio e GET/POST /conectar.\n"
        u"Ao iniciar, escreve na saída padrão uma linha com o endereço base "
        u"(http://127.0.0.1:PORTA).\n"
        u"Um token errado recebe HTTP 401 com {\"status\":\"401\"} em qualquer rota."_s);
    parser.addHelpOption();
    const QCommandLineOption port(u"port"_s, u"Porta TCP (0 = qualquer porta livre; padrão 0)."_s,
                                  u"porta"_s, u"0"_s);
    const QCommandLineOption token(u"token"_s, u"Token que o programa deve enviar (obrigatório)."_s,
                                   u"token"_s);
    const QCommandLineOption connected(
        u"connected"_s, u"CNPJ conectado desde o início (repetível; comparam-se só os dígitos)."_s,
        u"cnpj"_s);
    const QCommandLineOption noWhatsApp(
        u"no-whatsapp"_s,
        u"Número sem WhatsApp: o envio responde {\"status\":\"204\"} (repetível)."_s, u"numero"_s);
    const QCommandLineOption statusRule(
        u"status-rule"_s,
        u"O envio para NUMERO responde {\"status\":\"STATUS\"} (repetível; STATUS é qualquer texto)."_s,
        u"numero=status"_s);
    const QCommandLineOption checkReply(
        u"check-reply"_s,
        u"A verificação do CNPJ responde este corpo exato, com o código HTTP dado (padrão 200)\n"
        u"(repetível; ex.: 12345678000199@500=<html>erro</html>)."_s,
        u"cnpj[@http]=corpo"_s);
    const QCommandLineOption sendReply(
        u"send-reply"_s,
        u"O envio para NUMERO responde este corpo exato, com o código HTTP dado (padrão 200)\n"
        u"(repetível; ex.: 5511999990000={\"status\":200})."_s,
        u"numero[@http]=corpo"_s);
    const QCommandLineOption dropSend(
        u"drop-send"_s,
        u"O envio para NUMERO é lido e registrado, e a conexão é fechada sem resposta\n"
        u"(repetível; \"all\" para todo envio)."_s,
        u"numero"_s);
    const QCommandLineOption garbageSend(
        u"garbage-send"_s,
        u"O envio para NUMERO recebe bytes que não são HTTP, e a conexão é fechada\n"
        u"(repetível; \"all\" para todo envio)."_s,
        u"numero"_s);
    const QCommandLineOption idleClose(
        u"idle-close-ms"_s,
        u"Fecha a conexão mantida aberta que ficar ociosa por N ms depois de uma resposta\n"
        u"(padrão 0 = nunca)."_s,
        u"ms"_s, u"0"_s);
    const QCommandLineOption delay(
        u"delay-ms"_s, u"Espera antes de cada resposta, em ms (padrão 0)."_s, u"ms"_s, u"0"_s);
    const QCommandLineOption delaySend(
        u"delay-send"_s,
        u"Espera MS ms antes de responder o envio para NUMERO, em vez de --delay-ms\n"
        u"(repetível)."_s,
        u"numero=ms"_s);
    const QCommandLineOption bigReply(
        u"big-reply"_s,
        u"O envio para NUMERO, ou a verificação do CNPJ, responde HTTP 200 com uma resposta\n"
        u"válida ({\"status\":\"200\"} ou {\"conectado\":\"S\"}) preenchida até BYTES bytes,\n"
        u"escrita aos poucos (repetível; ex.: 5511999990000=104857600)."_s,
        u"chave=bytes"_s);
    const QCommandLineOption failureRate(
        u"failure-rate"_s,
        u"Fração dos envios (0 a 1) que falham com HTTP 500 e {\"status\":\"500\"} (padrão 0)."_s,
        u"fracao"_s, u"0"_s);
    const QCommandLineOption disconnectAfter(
        u"disconnect-after"_s,
        u"Depois de N envios o número da empresa cai: a verificação responde\n"
        u"{\"conectado\":\"N\"} e os envios seguintes HTTP 500 com {\"status\":\"500\"}."_s,
        u"n"_s);
    const QCommandLineOption retryAfter(
        u"retry-after"_s,
        u"O envio para NUMERO responde HTTP 429 com o cabeçalho Retry-After: VALOR\n"
        u"(segundos ou data HTTP), VEZES vezes (padrão 1), e depois como de costume\n"
        u"(repetível; ex.: 5511999990000*2=1)."_s,
        u"numero[*vezes]=valor"_s);
    const QCommandLineOption requestLog(
        u"request-log"_s,
        u"Arquivo ao qual cada requisição recebida é acrescentada como uma linha JSON\n"
        u"(method, path, query, headers em ordem de chegada, body, connection e answer:\n"
        u"reply, drop ou garbage)."_s,
        u"arquivo"_s);
    const QCommandLineOption movedTo(
        u"moved-to"_s,
        u"Responde toda requisição com um redirecionamento (--moved-status) para este\n"
        u"endereço base, mesmo caminho."_s,
        u"url"_s);
    const QCommandLineOption movedStatus(
        u"moved-status"_s,
        u"Código HTTP do redirecionamento de --moved-to (301, 302, 303, 307 ou 308; padrão 308)."_s,
        u"codigo"_s, u"308"_s);
    const QCommandLineOption tlsCert(u"tls-cert"_s, u"Certificado PEM: atende em HTTPS."_s,
                                     u"arquivo"_s);
    const QCommandLineOption tlsKey(u"tls-key"_s, u"Chave privada PEM do certificado."_s,
                                    u"arquivo"_s);
    parser.addOptions({port,       token,      connected, noWhatsApp,  statusRule,
                       checkReply, sendReply,  dropSend,  garbageSend, idleClose,
                       delay,      delaySend,  bigReply,  failureRate, disconnectAfter,
                       retryAfter, requestLog, movedTo,   movedStatus, tlsCert,
                       tlsKey});
    parser.process(arguments);

    SimOptions options;
    bool ok = false;
    const uint portValue = parser.value(port).toUInt(&ok);
    if (!ok || portValue > 65535) {
        error = u"--port inválida: %1"_s.arg(parser.value(port));
        return std::nullopt;
    }
    options.port = static_cast<quint16>(portValue);
    options.token = parser.value(token);
    if (options.token.isEmpty()) {
        error = u"--token é obrigatório"_s;
        return std::nullopt;
    }
    for (const QString& value : parser.values(connected))
        options.connected.insert(digitsOf(value));
    for (const QString& value : parser.values(noWhatsApp))
        options.noWhatsApp.insert(digitsOf(value));
    for (const QString& value : parser.values(statusRule)) {
        const auto rule = splitRule(value);
        if (!rule) {
            error = u"--status-rule inválida: %1"_s.arg(value);
            return std::nullopt;
        }
        options.statusRules.insert(rule->first, rule->second);
    }
    for (const auto& [option, target] : {std::pair{&checkReply, &options.checkReplies},
                                         std::pair{&sendReply, &options.sendReplies}}) {
        for (const QString& value : parser.values(*option)) {
            const auto rule = parseCanned(value);
            if (!rule) {
                error = u"--%1 inválida: %2"_s.arg(option->names().constFirst(), value);
                return std::nullopt;
            }
            target->insert(rule->first, rule->second);
        }
    }
    for (const auto& [option, target] : {std::pair{&dropSend, &options.dropSends},
                                         std::pair{&garbageSend, &options.garbageSends}}) {
        for (const QString& value : parser.values(*option)) {
            if (value == u"all") {
                target->all = true;
                continue;
            }
            const QString digits = digitsOf(value);
            if (digits.isEmpty()) {
                error = u"--%1 inválido: %2"_s.arg(option->names().constFirst(), value);
                return std::nullopt;
            }
            target->numbers.insert(digits);
        }
    }
    options.idleCloseMs = parser.value(idleClose).toInt(&ok);
    if (!ok || options.idleCloseMs < 0) {
        error = u"--idle-close-ms inválido: %1"_s.arg(parser.value(idleClose));
        return std::nullopt;
    }
    options.delayMs = parser.value(delay).toInt(&ok);
    if (!ok || options.delayMs < 0) {
        error = u"--delay-ms inválido: %1"_s.arg(parser.value(delay));
        return std::nullopt;
    }
    for (const QString& value : parser.values(delaySend)) {
        const auto rule = splitRule(value);
        const int ms = rule ? rule->second.toInt(&ok) : -1;
        if (!rule || !ok || ms < 0) {
            error = u"--delay-send inválido: %1"_s.arg(value);
            return std::nullopt;
        }
        options.sendDelays.insert(rule->first, ms);
    }
    for (const QString& value : parser.values(bigReply)) {
        const auto rule = splitRule(value);
        const qint64 bytes = rule ? rule->second.toLongLong(&ok) : -1;
        if (!rule || !ok || bytes < 64) {
            error = u"--big-reply inválido (mínimo 64 bytes): %1"_s.arg(value);
            return std::nullopt;
        }
        options.bigReplies.insert(rule->first, bytes);
    }
    options.failureRate = parser.value(failureRate).toDouble(&ok);
    if (!ok || options.failureRate < 0.0 || options.failureRate > 1.0) {
        error = u"--failure-rate deve estar entre 0 e 1: %1"_s.arg(parser.value(failureRate));
        return std::nullopt;
    }
    if (parser.isSet(disconnectAfter)) {
        options.disconnectAfter = parser.value(disconnectAfter).toInt(&ok);
        if (!ok || options.disconnectAfter < 0) {
            error = u"--disconnect-after inválido: %1"_s.arg(parser.value(disconnectAfter));
            return std::nullopt;
        }
    }
    for (const QString& value : parser.values(retryAfter)) {
        const qsizetype eq = value.indexOf(u'=');
        const QString head = eq > 0 ? value.left(eq) : QString();
        const qsizetype star = head.indexOf(u'*');
        RetryRule rule;
        rule.retryAfter = value.mid(eq + 1).toLatin1();
        ok = true;
        if (star >= 0)
            rule.times = head.mid(star + 1).toInt(&ok);
        const QString number = digitsOf(star >= 0 ? head.left(star) : head);
        if (number.isEmpty() || !ok || rule.times < 1 || rule.retryAfter.isEmpty()) {
            error = u"--retry-after inválido: %1"_s.arg(value);
            return std::nullopt;
        }
        options.retryRules.insert(number, rule);
    }
    options.requestLog = parser.value(requestLog);
    options.movedTo = parser.value(movedTo);
    while (options.movedTo.endsWith(u'/'))
        options.movedTo.chop(1);
    options.movedStatus = parser.value(movedStatus).toInt(&ok);
    if (!ok || !QList<int>{301, 302, 303, 307, 308}.contains(options.movedStatus)) {
        error = u"--moved-status inválido: %1"_s.arg(parser.value(movedStatus));
        return std::nullopt;
    }
    options.tlsCert = parser.value(tlsCert);
    options.tlsKey = parser.value(tlsKey);
    if (options.tlsCert.isEmpty() != options.tlsKey.isEmpty()) {
        error = u"--tls-cert e --tls-key vão juntos"_s;
        return std::nullopt;
    }
    return options;
}
