#pragma once

#include "CampaignRef.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "ErpIni.h"

#include <QBuffer>
#include <QString>
#include <functional>
#include <memory>

// The data module: the one database connection, the named queries, the login state of the
// company that is logged in, and the program's version text. One instance lives from
// start-up to the end of the program.
class TBotDAO {
public:
    // Shows a message to the user (a modal box in the GUI, a line on stderr in the CLI).
    using MessageFn = std::function<void(const QString&)>;

    // `ini` is where ERP.INI is (IniLocation::forThisProgram() in the program; a test's file
    // given by path). Creation reads the connection settings and reports a bad one through
    // `showMessage`; the connection itself opens at the first statement.
    TBotDAO(IniLocation ini, SecretProtector& protector, MessageFn showMessage);
    TBotDAO(const QString& iniPath, SecretProtector& protector, MessageFn showMessage);
    ~TBotDAO();
    TBotDAO(const TBotDAO&) = delete;
    TBotDAO& operator=(const TBotDAO&) = delete;

    DbConnection con;
    DbQuery qaux;
    DbQuery qaux2;
    DbQuery qcampanhas;
    DbQuery qdisparos;
    DbQuery qconfiguracao;
    DbQuery qdisparo_clientes;

    QString _versao;
    qint32 codigo_cliente = 0;
    qint32 disparo_atual = 0;
    QString cnpj;
    QString nome;
    QString fone;

    // The campaign chosen for dispatch, of the company logged in: what qdisparos and
    // qdisparo_clientes bind when opened on their own.
    [[nodiscard]] CampaignRef chosenCampaign() const { return {codigo_cliente, disparo_atual}; }
    // Opens qdisparos or qdisparo_clientes for `campaign`, whatever is chosen or logged in:
    // the dispatch runs on the campaign it was given.
    static void openForCampaign(DbQuery& query, const CampaignRef& campaign);

    // ERP.INI with the password rule.
    [[nodiscard]] const ErpIni& ini() const { return m_ini; }
    [[nodiscard]] ErpIni& ini() { return m_ini; }

    // Runs one statement on qaux: with tipo "E" executes it and returns "OK", otherwise
    // returns the first column of the first row as text ("" without rows).
    // One of the module's named operations; the program itself does not call it.
    QString RetornaValor(const QString& sql, const QString& tipo);

    // Stores the file as the one active catalogue.
    // One of the module's named operations; the program itself does not call it.
    void RegistrarCatalogo(const QString& arquivo);
    // The active catalogue's content, positioned at its start.
    // One of the module's named operations; the program itself does not call it.
    [[nodiscard]] std::unique_ptr<QBuffer> MostrarCatalogo();

    // The phone without its first two characters.
    // One of the module's named operations; the program itself does not call it.
    [[nodiscard]] static QString retornaFoneTratado(const QString& fone);
    // The keycap emoji of 1 to 10; "" for any other number.
    // One of the module's named operations; the program itself does not call it.
    [[nodiscard]] static QString numeroparaemoji(qint32 numero);
    // Ends another running instance of the program, if there is one.
    // One of the module's named operations; the program itself does not call it.
    void finalizaProcessos();

    // The login query: on a match sets the login state and reloads qconfiguracao and returns
    // true; otherwise logs out (codigo_cliente 0, cnpj and nome empty) and returns false.
    // Database errors propagate; the state already set stays set.
    bool Login(const QString& usuario, const QString& senha);
    // Remembers a successful login in ERP.INI (LOGIN, PASSWORDLOGIN).
    void LembrarLogin(const QString& usuario, const QString& senha);

    // Takes the connection settings saved in ERP.INI now: when they changed, the open
    // connection is closed and the next statement connects with them. Another server or
    // database logs the company out and clears the chosen campaign, whose numbers belong to
    // the old one. While a dispatch holds the connection the change waits for its end (the
    // run keeps its session and its campaign lock); false then. A bad setting is reported
    // through `showMessage`, as at creation.
    bool applySavedSettings(const MessageFn& showMessage);

private:
    void DataModuleCreate(const MessageFn& showMessage);
    // The connection settings as ERP.INI holds them, read in order; one that cannot be used is
    // reported and leaves those after it unset.
    [[nodiscard]] DbSettings savedSettings(const MessageFn& showMessage) const;
    void logOut();
    void qcampanhasBeforeOpen(DbQuery& q);
    void qconfiguracaoBeforeOpen(DbQuery& q);
    void qdisparosBeforeOpen(DbQuery& q);
    void qdisparo_clientesBeforeOpen(DbQuery& q);

    ErpIni m_ini;
};
