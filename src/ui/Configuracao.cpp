// The settings window: opening and showing it, keys, the Login tab and the Configurações tab.
#include "Configuracao.h"

#include "common/AppError.h"
#include "common/funcoes.h"
#include "dispatch/SendingRules.h"
#include "gateway/GatewaySettings.h"
#include "storage/DbConnection.h"
#include "storage/DbTls.h"
#include "storage/ErpIniSecrets.h"
#include "storage/IniKeys.h"
#include "storage/uBotDAO.h"
#include "ui/DatasetModel.h"
#include "ui/DbGrid.h"
#include "ui/Dialogs.h"
#include "ui/ScreenFit.h"
#include "ui/WindowCalls.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextDocument>
#include <memory>

TForm_configuracao* Form_configuracao = nullptr;

qint32 openSettings(QWidget& parent, TBotDAO& dao) {
    {
        auto form = std::make_unique<TForm_configuracao>(dao, &parent);
        Form_configuracao = form.get();
        form->exec();
        Form_configuracao = nullptr;
    }
    return dao.disparo_atual;
}

namespace {

// The folder of `file` with its final separator, in the platform's own notation
// (C:\Imagens\logo.png gives C:\Imagens\).
QString folderOf(const QString& file) {
    QString folder = QFileInfo(file).absolutePath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return QDir::toNativeSeparators(folder);
}

} // namespace

TForm_configuracao::TForm_configuracao(TBotDAO& dao, QWidget* owner) : QDialog(owner), m_dao(dao) {
    buildLayout();
    connectHandlers();
    qApp->installEventFilter(this);
}

TForm_configuracao::~TForm_configuracao() {
    qApp->removeEventFilter(this);
}

void TForm_configuracao::run(void (TForm_configuracao::*handler)()) {
    guarded(this, [this, handler] { (this->*handler)(); });
}

void TForm_configuracao::act(QWidget* control, void (TForm_configuracao::*handler)()) {
    if (windowcalls::waiting())
        return;
    const windowcalls::Acting acting(control);
    run(handler);
}

void TForm_configuracao::connectHandlers() {
    auto onClick = [this](QPushButton* b, void (TForm_configuracao::*handler)()) {
        connect(b, &QPushButton::clicked, this, [this, b, handler] { act(b, handler); });
    };
    onClick(Button3, &TForm_configuracao::Button3Click);
    onClick(Button5, &TForm_configuracao::Button5Click);
    onClick(Button1, &TForm_configuracao::Button1Click);
    onClick(Button2, &TForm_configuracao::Button2Click);
    onClick(btnSslCa, &TForm_configuracao::chooseSslCa);
    onClick(btnTestConnection, &TForm_configuracao::testConnection);
    connect(Vinculadiretriodopc1, &QAction::triggered, this,
            [this] { act(DBGrid1, &TForm_configuracao::Vinculadiretriodopc1Click); });
    connect(Iniciardisparos1, &QAction::triggered, this,
            [this] { act(DBGrid2, &TForm_configuracao::Iniciardisparos1Click); });
    connect(DBGrid2, &QAbstractItemView::doubleClicked, this,
            [this] { act(DBGrid2, &TForm_configuracao::showRowResults); });
    connect(gatewayUrl, &QLineEdit::textChanged, this, [this](const QString& url) {
        const QString warning = plainHttpRefusal(url);
        lblGatewayWarning->setText(warning);
        lblGatewayWarning->setVisible(!warning.isEmpty());
    });
    connect(PageControl, &QTabWidget::currentChanged, this, &TForm_configuracao::tabChanged);
    connect(rfiltroItems, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            act(rfiltro, &TForm_configuracao::rfiltroClick);
    });
    // A refused grid value is reported once the cell editor has closed, not from inside it.
    connect(
        DataSource1, &DatasetModel::inputRefused, this,
        [this](const QString& message) { ShowMessage(this, message); }, Qt::QueuedConnection);
    connect(
        DataSource1, &DatasetModel::postFailed, this,
        [this](const QString& message) { ShowError(this, message); }, Qt::QueuedConnection);
}

// A tab's show handler runs whenever the tab becomes the visible one, also when the window
// switches to it (the opening, a login).
void TForm_configuracao::tabChanged(int index) {
    if (index == 0)
        showLoggedIn();
    else if (index == 1)
        run(&TForm_configuracao::TabSheet2Show);
    else if (index == 2)
        run(&TForm_configuracao::TabSheet3Show);
}

void TForm_configuracao::setVisible(bool visible) {
    if (visible && !isVisible()) {
        run(&TForm_configuracao::FormShow);
        create(); // the frame is known from here on
        screenfit::fitOver(*this, parentWidget());
    }
    QDialog::setVisible(visible);
}

void TForm_configuracao::done(int result) {
    DataSource1->lock();
    DataSource2->lock();
    QDialog::done(result);
}

bool TForm_configuracao::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this &&
        FormKeyPress(*static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

// Esc closes the window from any control of any tab, a grid cell being edited included.
bool TForm_configuracao::FormKeyPress(const QKeyEvent& key) {
    if (key.key() != Qt::Key_Escape)
        return false;
    close();
    return true;
}

void TForm_configuracao::FormShow() {
    showLoggedIn();
    if (m_dao.codigo_cliente != 0) {
        PageControl->setCurrentIndex(2);
        return;
    }
    PageControl->setCurrentIndex(0);
    Edit1->setFocus();
    Edit1->setText(m_dao.ini().read(inikey::Login));
    Edit2->setText(m_dao.ini().readPassword(inikey::PasswordLogin));
    // Protected values that cannot be opened read as empty; the user is told why (whose key,
    // or which problem of this user's key) before a login fails on an empty password.
    QStringList warnings = erpsecrets::unopened(m_dao.ini(), inikey::SecretKeys);
    if (const QString warning = erpsecrets::untrustedWarning(m_dao.ini().path());
        !warning.isEmpty())
        warnings.prepend(warning);
    if (!warnings.isEmpty())
        ShowMessage(this, warnings.join(QStringLiteral("\n\n")));
    if (!Edit1->text().isEmpty() && !Edit2->text().isEmpty())
        Button3Click();
}

// A database error ends the login where it happened (the standard error box shows it); an
// error loading the campaign list is shown by the tab and the login goes on.
void TForm_configuracao::Button3Click() {
    if (!m_dao.Login(Edit1->text(), Edit2->text())) {
        showLoggedIn();
        ShowMessage(this, QStringLiteral("Login ou senha inválidos."));
        return;
    }
    showLoggedIn();
    PageControl->setCurrentIndex(2);
    m_dao.LembrarLogin(Edit1->text(), Edit2->text());
}

void TForm_configuracao::showLoggedIn() {
    if (m_dao.codigo_cliente == 0) {
        lblCompany->setText(QStringLiteral("Nenhuma empresa logada."));
        return;
    }
    // A CNPJ stored as its 14 digits is shown as it is written: 12.345.678/0001-90.
    QString cnpj = m_dao.cnpj;
    if (SoNumero(cnpj) == cnpj && cnpj.size() == 14)
        cnpj = QStringLiteral("%1.%2.%3/%4-%5")
                   .arg(cnpj.left(2), cnpj.mid(2, 3), cnpj.mid(5, 3), cnpj.mid(8, 4), cnpj.mid(12));
    lblCompany->setText(QStringLiteral("Empresa logada: %1 (CNPJ %2)").arg(m_dao.nome, cnpj));
}

void TForm_configuracao::Button5Click() {
    close();
}

void TForm_configuracao::TabSheet2Show() {
    const ErpIni& ini = m_dao.ini();
    const QString iniInUse = ini.location().describe();
    lblIniFile->setText(QStringLiteral("Arquivo de configuração: ") + iniInUse);
    lblIniFile->setToolTip(Qt::convertFromPlainText(iniInUse, Qt::WhiteSpaceNormal));
    host->setText(ini.read(inikey::Host, inikey::DefaultHost));
    port->setText(ini.read(inikey::Port, inikey::DefaultPort));
    database->setText(ini.read(inikey::Database, inikey::DefaultDatabase));
    user->setText(ini.read(inikey::User));
    senha->setText(ini.readPassword(inikey::Password));
    gatewayUrl->setText(ini.read(inikey::GatewayUrl));
    gatewayToken->setText(ini.readPassword(inikey::GatewayToken));
    gatewayCa->setText(ini.read(inikey::GatewayCa));
    sendingHours->setText(ini.read(inikey::SendingHours));
    sendingDays->setText(ini.read(inikey::SendingDays));
    dailyLimit->setText(ini.read(inikey::DailyLimit));
    waitVariation->setText(ini.read(inikey::WaitVariation));
    // A value that names no mode is shown as it is, so that Gravar refuses it until one is
    // chosen.
    const QString mode = ini.read(inikey::SslMode, inikey::DefaultSslMode).trimmed();
    const std::optional<DbTls::Mode> known =
        DbTls::modeFromName(mode.isEmpty() ? inikey::DefaultSslMode : mode);
    const QString name = known ? DbTls::nameOf(*known) : mode;
    if (sslMode->findData(name) < 0)
        sslMode->addItem(name, name);
    sslMode->setCurrentIndex(sslMode->findData(name));
    sslCa->setText(ini.read(inikey::SslCa));
}

// Everything is checked before anything is saved: a bad port or sending rule is refused with
// its accepted form, nothing is saved and the window stays open. The saved connection settings
// take effect at once (the next statement connects with them; a dispatch going on keeps its
// connection until it ends); the gateway's and the sending rules are read afresh by the next
// request and the next run.
void TForm_configuracao::Button1Click() {
    try {
        (void)DbSettings::portFromText(port->text());
    } catch (const AppError& error) {
        ShowMessage(this, error.message());
        port->setFocus();
        return;
    }
    const std::pair<QLineEdit*, const QString*> rules[] = {{sendingHours, &inikey::SendingHours},
                                                           {sendingDays, &inikey::SendingDays},
                                                           {dailyLimit, &inikey::DailyLimit},
                                                           {waitVariation, &inikey::WaitVariation}};
    for (const auto& [edit, key] : rules) {
        try {
            SendingRules::check(*key, edit->text(), *key);
        } catch (const AppError& error) {
            ShowMessage(this, error.message());
            edit->setFocus();
            return;
        }
    }
    const QString mode = sslMode->currentData().toString();
    if (!DbTls::modeFromName(mode)) {
        ShowMessage(this, DbTls::invalidModeMessage(mode));
        sslMode->setFocus();
        return;
    }
    // A company authority that cannot be used would stop every request to the gateway.
    if (const QString ca = gatewayCa->text().trimmed(); !ca.isEmpty()) {
        try {
            (void)GatewaySettings::readAuthorities(ca, m_dao.ini().path());
        } catch (const AppError& error) {
            ShowMessage(this, error.message());
            gatewayCa->setFocus();
            return;
        }
    }
    ErpIni& ini = m_dao.ini();
    ini.write(inikey::Host, host->text());
    ini.write(inikey::Port, port->text());
    ini.write(inikey::Database, database->text());
    ini.write(inikey::User, user->text());
    ini.writePassword(inikey::Password, senha->text());
    ini.write(inikey::SslMode, mode);
    ini.write(inikey::SslCa, sslCa->text().trimmed());
    ini.write(inikey::GatewayUrl, gatewayUrl->text());
    ini.writePassword(inikey::GatewayToken, gatewayToken->text());
    ini.write(inikey::GatewayCa, gatewayCa->text().trimmed());
    for (const auto& [edit, key] : rules)
        ini.write(*key, edit->text().trimmed());
    if (!m_dao.applySavedSettings([this](const QString& message) { ShowMessage(this, message); }))
        ShowMessage(this, QStringLiteral("As novas configurações do banco de dados foram gravadas "
                                         "e passam a valer quando o disparo em andamento "
                                         "terminar ou for pausado."));
    close();
}

DbSettings TForm_configuracao::typedSettings() const {
    DbSettings typed;
    typed.host = host->text();
    typed.port = DbSettings::portFromText(port->text());
    typed.database = database->text();
    typed.user = user->text();
    typed.password = senha->text();
    typed.tls.setMode(sslMode->currentData().toString());
    typed.tls.ca = sslCa->text().trimmed();
    // Not in the window: the client certificate as saved.
    typed.tls.cert = m_dao.ini().read(inikey::SslCert).trimmed();
    typed.tls.key = m_dao.ini().read(inikey::SslKey).trimmed();
    return typed;
}

// Waits for the server beside the window, at most the connect time-out, as the window's own
// statements do.
void TForm_configuracao::testConnection() {
    const DbSettings typed = typedSettings();
    windowcalls::runOffThread([&typed] { DbConnection::tryConnect(typed); });
    ShowMessage(this, QStringLiteral("Conexão bem-sucedida"));
}

void TForm_configuracao::Button2Click() {
    close();
}

void TForm_configuracao::chooseSslCa() {
    if (const std::optional<QString> file = chooseFile(*OpenDialogCa))
        sslCa->setText(QDir::toNativeSeparators(*file));
}

// The user picks any file inside the wanted folder; the folder is stored for the company at
// once.
void TForm_configuracao::Vinculadiretriodopc1Click() {
    DbQuery& config = m_dao.qconfiguracao;
    if (!config.isActive() || config.isEmpty())
        return;
    const std::optional<QString> file = chooseFile(*OpenDialog1);
    if (!file)
        return;
    const QString folder = folderOf(*file);
    config.edit();
    try {
        config.setValue(QStringLiteral("diretorio_imagem"), folder);
        config.post();
    } catch (...) {
        config.cancel();
        throw;
    }
}
