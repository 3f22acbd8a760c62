#pragma once

#include <QDialog>

class DatasetModel;
class QAction;
class DbGrid;
class QButtonGroup;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QWidget;
class TBotDAO;
struct DbSettings;

// "Login / Configurações": the company login, the database connection and gateway settings
// kept in ERP.INI, the company's dispatch pacing (its row of qconfiguracao) and the choice of
// the campaign to dispatch. Made for one modal showing and freed after it; everything it
// shows and changes lives in the data module and in ERP.INI.
class TForm_configuracao final : public QDialog {
    Q_OBJECT
public:
    TForm_configuracao(TBotDAO& dao, QWidget* owner);
    ~TForm_configuracao() override;

    // Showing runs FormShow before the window appears.
    void setVisible(bool visible) override;
    // Closing, by any way, posts nothing: an open grid cell editor is discarded, and the grid
    // takes no more edits (the window is made for one showing).
    void done(int result) override;

protected:
    // Sees every key press of the window before its controls do.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    QWidget* buildLoginTab();
    QWidget* buildSettingsTab();
    QWidget* buildCampaignsTab();
    void connectHandlers();
    // Runs `handler` inside the standard error box.
    void run(void (TForm_configuracao::*handler)());
    // A click on `control`: runs `handler` as run() does, unless a database call is waiting
    // (then the click is ignored); `control` is disabled while a call of its own waits.
    void act(QWidget* control, void (TForm_configuracao::*handler)());

    // Login tab and window (Configuracao.cpp).
    void FormShow();
    // Says on the Login tab who is logged in.
    void showLoggedIn();
    [[nodiscard]] bool FormKeyPress(const QKeyEvent& key);
    void Button3Click();
    void Button5Click();
    // Configurações tab (Configuracao.cpp).
    void TabSheet2Show();
    void Button1Click();
    void Button2Click();
    void Vinculadiretriodopc1Click();
    void chooseSslCa();
    void testConnection();
    // Campanhas tab (Campanhas.cpp).
    void TabSheet3Show();
    void rfiltroClick();
    void Iniciardisparos1Click();
    // A double-click on a campaign opens its results.
    void showRowResults();
    void loadCampaigns();

    void tabChanged(int index);
    // The connection settings as typed in the boxes. Throws AppError for a port that is not
    // a number.
    [[nodiscard]] DbSettings typedSettings() const;

    TBotDAO& m_dao;

    QTabWidget* PageControl = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QWidget* TabSheet3 = nullptr;

    // The company logged in (trade name and CNPJ), or that nobody is.
    QLabel* lblCompany = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button5 = nullptr;

    QGroupBox* GroupBox3 = nullptr;
    QLineEdit* host = nullptr;
    QLineEdit* port = nullptr;
    QLineEdit* database = nullptr;
    QLineEdit* user = nullptr;
    QLineEdit* senha = nullptr;
    QLineEdit* gatewayUrl = nullptr;
    QLineEdit* gatewayToken = nullptr;
    QLineEdit* gatewayCa = nullptr;
    QLabel* lblGatewayWarning = nullptr; // the address sends the token in clear text
    QLineEdit* sendingHours = nullptr;
    QLineEdit* sendingDays = nullptr;
    QLineEdit* dailyLimit = nullptr;
    QLineEdit* waitVariation = nullptr;
    QComboBox* sslMode = nullptr;
    QLineEdit* sslCa = nullptr;
    QPushButton* btnSslCa = nullptr;
    QPushButton* btnTestConnection = nullptr; // tries the values typed, not yet saved
    QFileDialog* OpenDialogCa = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    DatasetModel* DataSource1 = nullptr;
    DbGrid* DBGrid1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* Vinculadiretriodopc1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button1 = nullptr;
    QFileDialog* OpenDialog1 = nullptr;
    QLabel* lblIniFile = nullptr; // the ERP.INI in use

    QGroupBox* rfiltro = nullptr;
    QButtonGroup* rfiltroItems = nullptr;
    DatasetModel* DataSource2 = nullptr;
    DbGrid* DBGrid2 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Iniciardisparos1 = nullptr;
};

// The window while it is open (null otherwise).
extern TForm_configuracao* Form_configuracao;

// Opens "Login / Configurações": a new window owned by `parent`, kept in Form_configuracao
// while it is shown modally, freed when it closes. Returns the campaign chosen for dispatch
// when it closes (dao.disparo_atual), for the caller to show.
[[nodiscard]] qint32 openSettings(QWidget& parent, TBotDAO& dao);
