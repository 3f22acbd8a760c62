/*
 * Builds the named queries on one connection, loads the connection settings from ERP.INI and keeps
 * the login state the queries depend on. The constructor gives the four fixed queries their SQL,
 * fields and opening hook, then hands the saved settings to the connection. A successful login
 * stores the company number, which the hooks read at each opening, together with the chosen
 * campaign for the two dispatch queries; a changed number therefore takes effect when a query is
 * opened again. The one-off statements, the login among them, share qaux, so each discards the
 * result the one before left there.
 */
#include "uBotDAO.h"

#include "CampaignStatus.h"
#include "IniKeys.h"
#include "common/AppError.h"
#include "common/funcoes.h"
#include "platform/OtherInstance.h"

#include <QFile>

namespace {

using F = DbQuery::Field;
using T = DbQuery::FieldType;

QVector<F> qcampanhasFields() {
    return {{QStringLiteral("codigo"), T::Integer, 0, true},
            {QStringLiteral("campanha"), T::Integer},
            {QStringLiteral("data"), T::Date},
            {QStringLiteral("imagem"), T::Text, 300},
            {QStringLiteral("titulo"), T::Text, 300},
            {QStringLiteral("texto"), T::Blob},
            {QStringLiteral("hora"), T::Time},
            {QStringLiteral("status"), T::Text, 1},
            {QStringLiteral("uf"), T::Text, 2},
            {QStringLiteral("usuario"), T::Integer},
            {QStringLiteral("empresa"), T::Integer},
            {QStringLiteral("tipo"), T::Integer},
            {QStringLiteral("texto_link"), T::Text, 300},
            {QStringLiteral("lista"), T::Text, 85},
            {QStringLiteral("disparador"), T::Integer}};
}

QVector<F> qdisparosFields() {
    return {{QStringLiteral("titulo"), T::Text, 300},
            {QStringLiteral("texto"), T::Blob},
            {QStringLiteral("url"), T::Text, 300},
            {QStringLiteral("nomearquivo"), T::Text, 200},
            {QStringLiteral("imagem"), T::Text, 300}};
}

QVector<F> qconfiguracaoFields() {
    return {{QStringLiteral("codigo"), T::Integer, 0, true},
            {QStringLiteral("fantasia"), T::Text, 100},
            {QStringLiteral("cnpj"), T::Text, 18},
            {QStringLiteral("usuario"), T::Text, 45},
            {QStringLiteral("senha"), T::Text, 45},
            {QStringLiteral("cloudinary_url"), T::Text, 200},
            {QStringLiteral("cloudinary_apikey"), T::Text, 45},
            {QStringLiteral("cloudinary_preset"), T::Text, 45},
            {QStringLiteral("disparos_quebra"), T::Integer},
            {QStringLiteral("disparos_tempo_quebra"), T::Integer},
            {QStringLiteral("disparos_tempo"), T::Integer},
            {QStringLiteral("diretorio_imagem"), T::Text, 100}};
}

QVector<F> qdisparo_clientesFields() {
    return {{QStringLiteral("codigo"), T::Integer, 0, true},
            {QStringLiteral("nome"), T::Text, 100},
            {QStringLiteral("id_whatsap"), T::Text, 50},
            {QStringLiteral("telefone"), T::Text, 16},
            {QStringLiteral("disparo"), T::Integer, 0, true},
            {QStringLiteral("contato"), T::Integer, 0, true}};
}

// The bindings of the campaign queries: the campaign's rows and contacts of its own company
// only, as another company may use the same campaign number.
SqlParams campaignParams(const CampaignRef& campaign) {
    // The company number travels under the name "cliente", the placeholder that both campaign
    // queries compare with d.empresa.
    return {{QStringLiteral("campanha"), campaign.campanha},
            {QStringLiteral("cliente"), campaign.empresa}};
}

// The SQL text as a list of lines would show it: every line followed by CR LF.
QString sqlAsLines(const QString& sql) {
    // A final line feed makes split() return an empty last piece, which is no line of its own:
    // "a\nb\n" and "a\nb" both give "a\r\nb\r\n". An empty text gives no line at all.
    QStringList lines = sql.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    QString text;
    for (QString& line : lines) {
        // Text that already had CR LF keeps its CR after the split; without the chop it would come
        // out as CR CR LF.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        text += line + QStringLiteral("\r\n");
    }
    return text;
}

} // namespace

TBotDAO::TBotDAO(const QString& iniPath, SecretProtector& protector, MessageFn showMessage)
    : TBotDAO(IniLocation::at(iniPath), protector, std::move(showMessage)) {}

// The queries are built on con, which the class declares before them, so it is constructed first
// and destroyed last. That order of declaration must stay.
TBotDAO::TBotDAO(IniLocation ini, SecretProtector& protector, MessageFn showMessage)
    : qaux(QStringLiteral("qaux"), con), qaux2(QStringLiteral("qaux2"), con),
      qcampanhas(QStringLiteral("qcampanhas"), con), qdisparos(QStringLiteral("qdisparos"), con),
      qconfiguracao(QStringLiteral("qconfiguracao"), con),
      qdisparo_clientes(QStringLiteral("qdisparo_clientes"), con),
      m_ini(std::move(ini), protector) {
    // An empty situacao makes the case true for every row, so campaigns of any status are listed;
    // another value keeps the rows with that status. The opening hook binds only cliente, so
    // situacao is left to the code that opens the query.
    qcampanhas.setSql(QStringList{
        QStringLiteral("select * from whatsap_disparo"), QStringLiteral("where empresa= :cliente"),
        QStringLiteral("and case when :situacao = '' then true else status = :situacao end"),
        QStringLiteral("order by campanha desc, codigo desc")});
    qcampanhas.setFields(qcampanhasFields());
    qcampanhas.setCachedUpdates(true);
    // The hooks capture this, which stays valid because the class can be neither copied nor
    // assigned.
    qcampanhas.setBeforeOpen([this](DbQuery& q) { qcampanhasBeforeOpen(q); });

    // The status is a constant put into the text once, here, while campanha and cliente are bound
    // at each opening. The outer join keeps a campaign whose imagem matches no midia row; its url
    // and nomearquivo are then NULL.
    qdisparos.setSql(QStringList{
        QStringLiteral(
            "select d.titulo, d.imagem, d.texto, midia.url, midia.arquivo as nomearquivo"),
        QStringLiteral("from whatsap_disparo d"),
        QStringLiteral("left outer join midia on midia.codigo = d.imagem"),
        QStringLiteral("where d.campanha = :campanha and status = '%1'").arg(campaignstatus::New),
        QStringLiteral("and d.empresa = :cliente")});
    qdisparos.setFields(qdisparosFields());
    qdisparos.setBeforeOpen([this](DbQuery& q) { qdisparosBeforeOpen(q); });

    qconfiguracao.setSql(QStringLiteral("select * from cliente where codigo = :cliente"));
    qconfiguracao.setFields(qconfiguracaoFields());
    qconfiguracao.setUpdateTarget(QStringLiteral("cliente"), QStringLiteral("codigo"));
    qconfiguracao.setBeforeOpen([this](DbQuery& q) { qconfiguracaoBeforeOpen(q); });

    // A named query of the data module, like the others; the dispatch's other statements on
    // the campaign's links are in dispatch/DispatchStatements.h.
    qdisparo_clientes.setSql(QStringList{
        QStringLiteral("select dc.disparo, dc.contato, c.codigo, c.nome, c.id_whatsap, c.telefone"),
        QStringLiteral("from whatsap_disparo d"),
        QStringLiteral("left outer join whatsap_disparo_contatos dc on dc.disparo = d.codigo"),
        QStringLiteral("left outer join whatsap_contatos c on c.codigo = dc.contato"),
        QStringLiteral("where d.campanha = :campanha"),
        QStringLiteral("and c.whatsapp = 'S' and c.ativo = 'S' and dc.enviado = '%1'")
            .arg(contactstatus::Pending),
        QStringLiteral("and d.empresa = :cliente")});
    // The conditions on c and dc also drop the rows that the outer joins would fill with NULL, so
    // a campaign without contacts gives no row here. A contact must have both flags at 'S' and its
    // link must still be pending.
    qdisparo_clientes.setFields(qdisparo_clientesFields());
    qdisparo_clientes.setBeforeOpen([this](DbQuery& q) { qdisparo_clientesBeforeOpen(q); });

    // The callback serves this call only and is not stored; applySavedSettings() is given its own.
    DataModuleCreate(showMessage);
}

TBotDAO::~TBotDAO() = default;

void TBotDAO::DataModuleCreate(const MessageFn& showMessage) {
    _versao = VersaoExe();
    // A file that cannot be read as ERP.INI is said so; reading it then gives the defaults.
    if (const QString problem = ErpIni::fileProblem(m_ini.path()); !problem.isEmpty()) {
        // An empty std::function throws when called, so a caller may pass none and the problem
        // goes unreported.
        if (showMessage)
            showMessage(problem);
    }
    // No callback for a change of database is needed here, as nobody is logged in yet.
    con.switchTo(savedSettings(showMessage));
}

DbSettings TBotDAO::savedSettings(const MessageFn& showMessage) const {
    DbSettings settings;
    settings.settingsFile = m_ini.path();
    // The link's encryption first, so that no failed setting below leaves it weaker than asked.
    settings.tls.setMode(m_ini.read(inikey::SslMode, inikey::DefaultSslMode));
    // Surrounding blanks would become part of the path; a value of blanks alone ends up empty.
    settings.tls.ca = m_ini.read(inikey::SslCa).trimmed();
    settings.tls.cert = m_ini.read(inikey::SslCert).trimmed();
    settings.tls.key = m_ini.read(inikey::SslKey).trimmed();
    // A mode that is not recognised is reported but does not stop the reading: the settings below
    // are still taken.
    if (!settings.tls.invalidMode.isEmpty() && showMessage)
        showMessage(DbTls::invalidModeMessage(settings.tls.invalidMode));
    // Each setting is taken as soon as it is read: when one fails, those after it stay unset.
    try {
        // If reading the port throws, for example, database and host are already set, while port,
        // user and password keep the initial values of DbSettings. The order of these lines thus
        // decides what survives a failure.
        settings.database = m_ini.read(inikey::Database, inikey::DefaultDatabase);
        settings.host = m_ini.read(inikey::Host, inikey::DefaultHost);
        settings.port = DbSettings::portFromText(m_ini.read(inikey::Port, inikey::DefaultPort));
        settings.user = m_ini.read(inikey::User);
        settings.password = m_ini.readPassword(inikey::Password);
    } catch (const std::exception& e) {
        if (showMessage)
            showMessage(QStringLiteral("Instale o MYSQL SERVER ou configure corretamente. ") +
                        errorText(e));
    }
    // After a failure the settings are returned as far as they were read, not refused, so the
    // program can start and the user can correct them.
    return settings;
}

bool TBotDAO::applySavedSettings(const MessageFn& showMessage) {
    // A change that sameDatabase() accepts leaves the login and the chosen campaign as they are.
    return con.switchTo(savedSettings(showMessage),
                        [this](const DbSettings& before, const DbSettings& now) {
                            if (!before.sameDatabase(now))
                                logOut();
                        });
}

// Clears what belongs to the company only; the version text and the ERP.INI access stay usable for
// the next login.
void TBotDAO::logOut() {
    codigo_cliente = 0;
    disparo_atual = 0;
    cnpj.clear();
    nome.clear();
    fone.clear();
    // Closing every query keeps rows of the former company from being read after the logout. With
    // both numbers at 0, a query opened on its own before the next login binds company 0.
    for (DbQuery* q : {&qaux, &qaux2, &qcampanhas, &qdisparos, &qconfiguracao, &qdisparo_clientes})
        q->close();
}

void TBotDAO::qcampanhasBeforeOpen(DbQuery& q) {
    q.setParam(QStringLiteral("cliente"), codigo_cliente);
}

void TBotDAO::qconfiguracaoBeforeOpen(DbQuery& q) {
    q.setParam(QStringLiteral("cliente"), codigo_cliente);
}

void TBotDAO::qdisparosBeforeOpen(DbQuery& q) {
    // Company and campaign are read at the moment of opening, so disparo_atual must be set before
    // that.
    for (const auto& [name, value] : campaignParams(chosenCampaign()))
        q.setParam(name, value);
}

void TBotDAO::qdisparo_clientesBeforeOpen(DbQuery& q) {
    // Uses the same source as qdisparos, so the message and its recipients belong to one campaign
    // as long as disparo_atual does not change between the two openings.
    for (const auto& [name, value] : campaignParams(chosenCampaign()))
        q.setParam(name, value);
}

void TBotDAO::openForCampaign(DbQuery& query, const CampaignRef& campaign) {
    // Being static, this cannot read the login state: both numbers come from the campaign passed
    // in.
    query.open(campaignParams(campaign));
}

QString TBotDAO::RetornaValor(const QString& sql, const QString& tipo) {
    QString result;
    try {
        qaux.close();
        qaux.setSql(sql);
        // The comparison is exact: a lower-case "e" takes the other branch and is opened as a
        // query.
        if (tipo == QLatin1String("E")) {
            qaux.execSql();
            result = QStringLiteral("OK");
        } else {
            qaux.open();
            // Without rows the result keeps its initial empty value, so the caller cannot tell "no
            // row" from an empty first column.
            if (!qaux.isEmpty())
                result = qaux.asStringAt(0);
        }
        qaux.close();
    } catch (const std::exception& e) {
        // Closed on this path too, so that a failed statement does not leave qaux open for its
        // next user. The text is still read from it for the message below.
        qaux.close();
        throw AppError(QStringLiteral("Erro na execução do SQL: ") + QLatin1Char('\r') +
                       QStringLiteral(" \"") + sqlAsLines(qaux.sql()) + QStringLiteral("\" ") +
                       QLatin1Char('\r') + QStringLiteral(" ERRO: ") + errorText(e));
    }
    return result;
}

void TBotDAO::RegistrarCatalogo(const QString& arquivo) {
    qaux.close();
    qaux.setSql(QStringLiteral("update catalogo set ativo = 'N'"));
    qaux.execSql();
    qaux.close();
    qaux.setSql(QStringLiteral("INSERT INTO catalogo (data, catalogo, ativo) VALUES(current_date, "
                               ":file, 'S') "));
    QFile file(arquivo);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Não foi possível ler o arquivo \"%1\": %2")
                           .arg(arquivo, file.errorString()));
    // The content is bound as one value, so its bytes need no quoting in the SQL; the whole file
    // is held in memory for this.
    qaux.setParam(QStringLiteral("file"), file.readAll());
    qaux.execSql();
}

std::unique_ptr<QBuffer> TBotDAO::MostrarCatalogo() {
    qaux.close();
    qaux.setSql(QStringLiteral("SELECT catalogo FROM catalogo WHERE ativo = 'S'"));
    qaux.open();
    // The caller owns the buffer. It holds its own content, so qaux can be closed before
    // returning; with no active catalogue it comes back open and empty.
    auto stream = std::make_unique<QBuffer>();
    stream->open(QIODevice::ReadWrite);
    if (!qaux.isEmpty())
        stream->write(qaux.value(QStringLiteral("catalogo")).toByteArray());
    // Writing leaves the position at the end, where a reader would get nothing.
    stream->seek(0);
    qaux.close();
    return stream;
}

QString TBotDAO::retornaFoneTratado(const QString& fone) {
    // For example, "5511987" gives "11987"; a text of two characters or fewer gives an empty one.
    return fone.mid(2);
}

QString TBotDAO::numeroparaemoji(qint32 numero) {
    // The digit is followed by the variation selector that asks for emoji style and by the
    // enclosing keycap: 3 becomes '3', U+FE0F, U+20E3. The sum gives a digit only for 1 to 9.
    if (numero >= 1 && numero <= 9)
        return QString(QChar(u'0' + numero)) + QChar(0xFE0F) + QChar(0x20E3);
    // Ten has a code point of its own. It lies beyond 16 bits, so one QChar cannot hold it and
    // fromUcs4() makes the surrogate pair.
    if (numero == 10)
        return QString::fromUcs4(U"\U0001F51F");
    return {};
}

void TBotDAO::finalizaProcessos() {
    (void)terminateOtherInstance();
}

bool TBotDAO::Login(const QString& usuario, const QString& senha) {
    qaux.close();
    qaux.setSql(QStringLiteral("select codigo, cnpj, fantasia, fone_whatsap from cliente where "
                               "usuario = :login and senha = md5(:senha)"));
    qaux.setParam(QStringLiteral("login"), usuario);
    qaux.setParam(QStringLiteral("senha"), senha);
    qaux.open();
    if (!qaux.isEmpty()) {
        codigo_cliente = qaux.asInteger(QStringLiteral("codigo"));
        cnpj = SoNumero(qaux.asString(QStringLiteral("cnpj")));
        fone = qaux.asString(QStringLiteral("fone_whatsap"));
        nome = qaux.asString(QStringLiteral("fantasia"));
        qaux.close();
        qconfiguracao.close();
        // Reopened only after codigo_cliente is set, because the opening hook binds that number;
        // in the other order the former company's settings would be loaded.
        qconfiguracao.open();
        return true;
    }
    codigo_cliente = 0;
    cnpj.clear();
    nome.clear();
    qaux.close();
    return false;
}

void TBotDAO::LembrarLogin(const QString& usuario, const QString& senha) {
    m_ini.write(inikey::Login, usuario);
    // PASSWORDLOGIN is one of the secret keys, so it goes through writePassword() and not through
    // the plain write used for the user name.
    m_ini.writePassword(inikey::PasswordLogin, senha);
}
