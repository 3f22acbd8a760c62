#include "DispatchEngine.h"

#include "MessageText.h"
#include "common/AppError.h"
#include "common/LogStamp.h"
#include "storage/uBotDAO.h"

#include <QScopedValueRollback>

namespace {

const QString Tipo = QStringLiteral("DISPARO WHATSAP");
const QString NumeroNaoWhatsap = QStringLiteral("NUMERO NAO WHATSAP");
const QString ErroNaConexao = QStringLiteral("ERRO NA CONEXAO");

// The four statements of a run. Values are bound, never pasted into the SQL text.
const QString RecordNumber =
    QStringLiteral("update whatsap_contatos set id_whatsap = :id where codigo = :codigo");
const QString RecordSent = QStringLiteral(
    "update whatsap_disparo_contatos set enviado = :enviado,  data = current_date(), hora = "
    "current_time()  where disparo = :disparo   and contato = :contato");
const QString Deactivate =
    QStringLiteral("update whatsap_contatos set ativo = \"N\"  where codigo = :contato");
const QString Finish =
    QStringLiteral("update whatsap_disparo set status = \"E\" where campanha = :campanha");

quint32 waitMs(qint64 value, qint64 max, qint64 unitMs) {
    return quint32(qBound<qint64>(0, value, max) * unitMs);
}

} // namespace

DispatchEngine::DispatchEngine(TBotDAO& dao, DispatchSink& sink, Sender sender)
    : m_dao(dao), m_sink(sink), m_sender(std::move(sender)) {}

DispatchOutcome DispatchEngine::run() {
    if (m_running) {
        m_sink.appendLog(stampedLine(QStringLiteral("O disparo já está em andamento.")));
        return DispatchOutcome::AlreadyRunning;
    }
    const QScopedValueRollback<bool> running(m_running, true);

    if (m_dao.codigo_cliente == 0) {
        m_sink.showMessage(QStringLiteral("Você precisa logar na empresa para poder continuar!"));
        return DispatchOutcome::NotLoggedIn;
    }
    DbQuery& contatos = m_dao.qdisparo_clientes;
    DbQuery& mensagens = m_dao.qdisparos;
    contatos.close();
    contatos.open();
    if (contatos.isEmpty()) {
        m_sink.notify(QStringLiteral("Nenhum disparo a ser efetuado!"), Tipo);
        contatos.close();
        return DispatchOutcome::NothingToSend;
    }
    m_sink.setPendingCount(contatos.recordCount());
    contatos.first();
    mensagens.close();
    mensagens.open();
    mensagens.first();
    m_dao.qaux2.close();
    m_sink.startProgress(contatos.recordCount());
    m_sink.clearLog();
    int tempoQuebraLista = 0;
    // The run finishes the campaign it started with, whatever is chosen meanwhile.
    const qint32 campanha = m_dao.disparo_atual;

    while (!contatos.eof()) {
        if (m_sink.pauseRequested() || m_sink.closed())
            return DispatchOutcome::Paused;
        if (m_sink.logLineCount() >= 500)
            m_sink.clearLog();
        m_sink.processEvents();
        if (m_sink.closed())
            return DispatchOutcome::Paused;
        const QString text = composeMessage(contatos.asString(QStringLiteral("nome")),
                                            mensagens.asString(QStringLiteral("titulo")),
                                            mensagens.asString(QStringLiteral("texto")));
        sendCurrentContact(text);
        m_sink.advanceProgress();
        pace(tempoQuebraLista);
        // Message rows rotate strictly: 1, 2, ..., n, 1, 2, ...
        mensagens.next();
        if (mensagens.eof())
            mensagens.first();
        contatos.next();
    }
    complete(campanha);
    return DispatchOutcome::Completed;
}

void DispatchEngine::prepare() {
    m_sink.appendLog(QStringLiteral("Inciando validações/disparos..."));
    m_dao.qconfiguracao.close();
    m_dao.qconfiguracao.open();
}

void DispatchEngine::sendCurrentContact(const QString& text) {
    DbQuery& contatos = m_dao.qdisparo_clientes;
    // A failure of one contact ends neither the run nor the loop; it is logged and the
    // contact stays pending (unless its outcome was already recorded).
    try {
        const QString id = recipientNumber(contatos.asString(QStringLiteral("telefone")));
        execute(RecordNumber,
                {{QStringLiteral("id"), id},
                 {QStringLiteral("codigo"), contatos.asInteger(QStringLiteral("codigo"))}});
        const QString url = m_dao.qdisparos.asString(QStringLiteral("url"));
        QString retorno;
        retorno = m_sender(id, text, url, url.isEmpty() ? QString() : QStringLiteral("I"));
        recordOutcome(retorno.toUpper());
    } catch (const std::exception& e) {
        m_sink.appendLog(stampedLine(contatos.asString(QStringLiteral("nome")) + QLatin1Char('[') +
                                     contatos.asString(QStringLiteral("telefone")) +
                                     QStringLiteral("]: ") + errorText(e)));
    }
}

void DispatchEngine::recordOutcome(const QString& retorno) {
    DbQuery& contatos = m_dao.qdisparo_clientes;
    QString ending;
    QString enviado = QStringLiteral("C");
    if (retorno == QLatin1String("OK")) {
        enviado = QStringLiteral("S");
        ending = m_dao.qdisparos.asString(QStringLiteral("titulo"));
    } else if (retorno == NumeroNaoWhatsap || retorno == ErroNaConexao) {
        ending = retorno;
    } else {
        return; // no answer to record: the contact stays pending
    }
    const qint32 contato = contatos.asInteger(QStringLiteral("contato"));
    execute(RecordSent, {{QStringLiteral("enviado"), enviado},
                         {QStringLiteral("disparo"), contatos.asInteger(QStringLiteral("disparo"))},
                         {QStringLiteral("contato"), contato}});
    if (retorno == NumeroNaoWhatsap)
        execute(Deactivate, {{QStringLiteral("contato"), contato}});
    m_sink.appendLog(stampedLine(contatos.asString(QStringLiteral("nome")) + QLatin1Char('[') +
                                 contatos.asString(QStringLiteral("telefone")) +
                                 QStringLiteral("]: ") + ending));
}

void DispatchEngine::pace(int& tempoQuebraLista) {
    const DbQuery& config = m_dao.qconfiguracao;
    ++tempoQuebraLista;
    m_sink.wait(
        waitMs(config.asInteger(QStringLiteral("disparos_tempo")), MaxMessageWaitSeconds, 1000));
    if (config.asInteger(QStringLiteral("disparos_quebra")) == tempoQuebraLista) {
        m_sink.wait(waitMs(config.asInteger(QStringLiteral("disparos_tempo_quebra")),
                           MaxBatchPauseMinutes, 60000));
        tempoQuebraLista = 0;
    }
}

void DispatchEngine::complete(qint32 campanha) {
    m_dao.qdisparos.close();
    m_dao.qdisparo_clientes.close();
    m_sink.notify(QStringLiteral("Disparos efetuados com sucesso!"), Tipo);
    execute(Finish, {{QStringLiteral("campanha"), campanha}});
}

void DispatchEngine::execute(const QString& sql,
                             const std::vector<std::pair<QString, QVariant>>& params) {
    DbQuery& q = m_dao.qaux2;
    q.close();
    q.setSql(sql);
    for (const auto& [name, value] : params)
        q.setParam(name, value);
    // Every statement sets fixed values: running it twice after a lost connection is harmless.
    q.execSql(true);
}
