// The settings window's tabs and controls.
#include "Configuracao.h"
#include "GridColumns.h"
#include "storage/DbTls.h"
#include "storage/uBotDAO.h"
#include "ui/DatasetModel.h"
#include "ui/DbGrid.h"
#include "ui/ScreenFit.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Sets the object name and hands the same pointer back with its own type, so a control can be
// created, named and stored in one expression. It also serves objects that are not widgets, such
// as the models and the button group. Ownership stays with the parent given to the constructor.
template <typename W> W* named(W* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A password box: shows "*" for every character.
QLineEdit* maskedEdit(QWidget* parent, const char* name) {
    auto* edit = named(new QLineEdit(parent), name);
    edit->setEchoMode(QLineEdit::Password);
    // The property takes a character code: 42 is "*". It only changes the mask; the echo mode
    // above is what hides the text.
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    return edit;
}

// The window has no default button: Enter in a box does nothing.
QPushButton* button(QWidget* parent, const char* name, const QString& text) {
    auto* b = named(new QPushButton(text, parent), name);
    // Inside a QDialog a push button is auto-default unless told otherwise, and Enter would then
    // click one of them. Clearing the default flag alone would not prevent that.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

} // namespace

// Must run before connectHandlers, which dereferences the controls, actions and models made here.
// Signals emitted while building, such as the first tab or radio button becoming current,
// therefore reach none of the window's handlers and read nothing from the database.
void TForm_configuracao::buildLayout() {
    setObjectName(QStringLiteral("Form_configuracao"));
    setWindowTitle(QStringLiteral("Login / Configurações"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl = named(new QTabWidget, "PageControl");
    // On a screen too small for the window, the tabs scroll inside it.
    layout->addWidget(screenfit::scrollable(PageControl));
    TabSheet1 = buildLoginTab();
    TabSheet2 = buildSettingsTab();
    TabSheet3 = buildCampaignsTab();
    // The order of these calls fixes the indexes 0, 1 and 2, which tabChanged uses to pick the
    // show handler and which FormShow and Button3Click pass to setCurrentIndex. Moving a tab means
    // changing all of them.
    PageControl->addTab(TabSheet1, QStringLiteral("Login"));
    PageControl->addTab(TabSheet2, QStringLiteral("Configurações"));
    PageControl->addTab(TabSheet3, QStringLiteral("Campanhas"));
    // Starting on the Login tab matters to FormShow: with a company logged in it moves to index 2,
    // and only a real change of index emits currentChanged, which loads the campaigns.
    PageControl->setCurrentIndex(0);
    // Client area 1008 x 495 where the screen has room; it is fitted to the screen and centred
    // on its parent window when shown.
    resize(1008, 495);
}

// Builds the Login tab with its boxes empty; FormShow fills them from ERP.INI when nobody is
// logged in, and showLoggedIn writes the company line.
QWidget* TForm_configuracao::buildLoginTab() {
    auto* tab = named(new QWidget(this), "TabSheet1");
    auto* grid = new QGridLayout(tab);
    Label1 = named(new QLabel(QStringLiteral("Usuário"), tab), "Label1");
    Edit1 = named(new QLineEdit(tab), "Edit1");
    Label1->setBuddy(Edit1);
    Label2 = named(new QLabel(QStringLiteral("Senha"), tab), "Label2");
    Edit2 = maskedEdit(tab, "Edit2");
    Label2->setBuddy(Edit2);
    Button3 = button(tab, "Button3", QStringLiteral("Login"));
    Button5 = button(tab, "Button5", QStringLiteral("Fechar"));
    lblCompany = named(new QLabel(tab), "lblCompany");
    // The company's name comes from the database: shown as it is, never as markup.
    lblCompany->setTextFormat(Qt::PlainText);
    lblCompany->setWordWrap(true);
    lblCompany->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button3);
    buttons->addWidget(Button5);
    buttons->addStretch();
    // Column 2 and row 6 hold no control of their own and take all the spare room, so the boxes
    // stay together at the top left instead of spreading over the tab.
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(6, 1);
    // Spans into the stretching column 2, so a long company name has room there before it wraps
    // and does not have to fit the width of the edit boxes.
    grid->addWidget(lblCompany, 0, 1, 1, 2);
    grid->addWidget(Label1, 1, 1);
    grid->addWidget(Edit1, 2, 1);
    grid->addWidget(Label2, 3, 1);
    grid->addWidget(Edit2, 4, 1);
    grid->addLayout(buttons, 5, 1);
    grid->setColumnMinimumWidth(1, 240);
    return tab;
}

// Builds the boxes without values: TabSheet2Show fills them from ERP.INI each time the tab becomes
// the visible one, which also replaces anything typed but not saved. Gravar (Button1Click) writes
// these boxes only; the grid below works on qconfiguracao through its own model.
QWidget* TForm_configuracao::buildSettingsTab() {
    auto* tab = named(new QWidget(this), "TabSheet2");
    auto* column = new QVBoxLayout(tab);

    GroupBox3 =
        named(new QGroupBox(QStringLiteral("Configuração banco de dados"), tab), "GroupBox3");
    auto* boxes = new QGridLayout(GroupBox3);
    // Puts the caption at `row` and the box right under it at `row + 1`, so each line of boxes
    // uses two grid rows. The calls with 0, 2, 4 and 6 fill rows 0 to 7, and row 8 is the first
    // one free for the gateway warning.
    auto addBox = [&](QWidget* edit, const char* labelName, const QString& caption, int row,
                      int col, int span) {
        auto* label = named(new QLabel(caption, GroupBox3), labelName);
        label->setBuddy(edit);
        boxes->addWidget(label, row, col, 1, span);
        boxes->addWidget(edit, row + 1, col, 1, span);
    };
    host = named(new QLineEdit(GroupBox3), "host");
    port = named(new QLineEdit(GroupBox3), "port");
    database = named(new QLineEdit(GroupBox3), "database");
    user = named(new QLineEdit(GroupBox3), "user");
    senha = maskedEdit(GroupBox3, "senha");
    gatewayUrl = named(new QLineEdit(GroupBox3), "gatewayUrl");
    gatewayToken = maskedEdit(GroupBox3, "gatewayToken");
    gatewayCa = named(new QLineEdit(GroupBox3), "gatewayCa");
    gatewayCa->setPlaceholderText(QStringLiteral("opcional: arquivo .pem"));
    gatewayCa->setToolTip(QStringLiteral(
        "Certificado (PEM) da autoridade certificadora da empresa, confiado para o gateway além "
        "das autoridades do sistema. Caminho relativo: a partir da pasta do ERP.INI."));
    addBox(host, "lblHost", QStringLiteral("Host"), 0, 0, 1);
    addBox(port, "lblPort", QStringLiteral("Port"), 0, 1, 1);
    addBox(database, "lblDatabase", QStringLiteral("Database"), 0, 2, 1);
    addBox(user, "lblUser", QStringLiteral("User"), 0, 3, 1);
    addBox(senha, "lblSenha", QStringLiteral("Password"), 0, 4, 1);
    btnTestConnection = button(GroupBox3, "btnTestConnection", QStringLiteral("Testar conexão"));
    btnTestConnection->setToolTip(
        QStringLiteral("Conecta ao banco com os valores digitados, antes de gravá-los."));
    // Row 1 is the row of the edit boxes, not of their captions, so the button lines up with the
    // boxes; column 5 lies just after the password's column 4.
    boxes->addWidget(btnTestConnection, 1, 5);
    // The spans 2, 1 and 2 cover columns 0 to 4, the same five columns as the line of connection
    // boxes above.
    addBox(gatewayUrl, "lblGatewayUrl", QStringLiteral("Gateway URL"), 2, 0, 2);
    addBox(gatewayToken, "lblGatewayToken", QStringLiteral("Gateway token"), 2, 2, 1);
    addBox(gatewayCa, "lblGatewayCa", QStringLiteral("Autoridade certificadora"), 2, 3, 2);
    // When a dispatch may send (empty: any time, every day, no limit, no variation). An empty
    // box says so; the accepted form is in its tip, as an example that is not in force.
    auto ruleBox = [&](QLineEdit*& edit, const char* name, const char* labelName,
                       const QString& caption, const QString& example, int col) {
        // The member is passed as a reference to the pointer because the box is created here; it
        // is still null when ruleBox is called.
        edit = named(new QLineEdit(GroupBox3), name);
        edit->setPlaceholderText(QStringLiteral("sem restrição"));
        edit->setToolTip(QStringLiteral("Exemplo: %1. Vazio: sem restrição.").arg(example));
        // Four boxes share five columns: the one at column 1 covers 1 and 2, which is why the next
        // call uses column 3. Moving a box means revisiting this test.
        addBox(edit, labelName, caption, 4, col, col == 1 ? 2 : 1);
    };
    ruleBox(sendingHours, "sendingHours", "lblSendingHours", QStringLiteral("Horário de envio"),
            QStringLiteral("08:00-20:00"), 0);
    ruleBox(sendingDays, "sendingDays", "lblSendingDays", QStringLiteral("Dias de envio"),
            QStringLiteral("seg-sex"), 1);
    ruleBox(dailyLimit, "dailyLimit", "lblDailyLimit", QStringLiteral("Limite diário"),
            QStringLiteral("200 mensagens por dia (0 também é sem limite)"), 3);
    ruleBox(waitVariation, "waitVariation", "lblWaitVariation",
            QStringLiteral("Variação do intervalo (%)"), QStringLiteral("20 (de 0 a 50)"), 4);
    // The database link's encryption: the mode (its ERP.INI name is the item's data) and the
    // CA's file, typed or browsed for.
    sslMode = named(new QComboBox(GroupBox3), "sslMode");
    // The table's order is the order offered. A mode missing here but read from ERP.INI would
    // still appear, because TabSheet2Show adds the name it cannot find as an extra item without a
    // description.
    const std::pair<DbTls::Mode, QString> modes[] = {
        {DbTls::Mode::Disabled, QStringLiteral("sem criptografia")},
        {DbTls::Mode::Preferred, QStringLiteral("criptografa quando o servidor aceita (padrão)")},
        {DbTls::Mode::Required, QStringLiteral("exige criptografia")},
        {DbTls::Mode::VerifyCa, QStringLiteral("exige criptografia e confere a CA")},
        {DbTls::Mode::VerifyIdentity, QStringLiteral("confere a CA e o nome do servidor")}};
    // Button1Click, typedSettings and TabSheet2Show go by the item's data, never its text, so the
    // descriptions can change freely. The first item added becomes current and stays so until
    // TabSheet2Show selects the saved mode.
    for (const auto& [mode, meaning] : modes)
        sslMode->addItem(DbTls::nameOf(mode) + QStringLiteral(" – ") + meaning,
                         DbTls::nameOf(mode));
    addBox(sslMode, "lblSslMode", QStringLiteral("Criptografia do banco (SSL_MODE)"), 6, 0, 2);
    sslCa = named(new QLineEdit(GroupBox3), "sslCa");
    sslCa->setPlaceholderText(QStringLiteral("arquivo PEM da CA do servidor"));
    btnSslCa = button(GroupBox3, "btnSslCa", QStringLiteral("Procurar..."));
    // addBox places a single widget, so this pair is laid out by hand on the same pattern: caption
    // in row 6, box and button in row 7, over columns 2 to 4.
    auto* caRow = new QHBoxLayout;
    caRow->addWidget(sslCa, 1);
    caRow->addWidget(btnSslCa);
    auto* caLabel =
        named(new QLabel(QStringLiteral("CA do servidor (SSL_CA)"), GroupBox3), "lblSslCa");
    caLabel->setBuddy(sslCa);
    boxes->addWidget(caLabel, 6, 2, 1, 3);
    boxes->addLayout(caRow, 7, 2, 1, 3);
    // Said while the address is typed: plain http to another computer.
    lblGatewayWarning = named(new QLabel(GroupBox3), "lblGatewayWarning");
    lblGatewayWarning->setWordWrap(true);
    lblGatewayWarning->setTextFormat(Qt::PlainText); // names the address typed
    lblGatewayWarning->setStyleSheet(QStringLiteral("color: #a33;"));
    // Hidden until the textChanged handler of gatewayUrl has something to say. That handler also
    // runs when TabSheet2Show puts a different address in the box, so a saved address is warned
    // about without any typing.
    lblGatewayWarning->hide();
    boxes->addWidget(lblGatewayWarning, 8, 0, 1, 5);
    column->addWidget(GroupBox3);

    GroupBox1 = named(new QGroupBox(QStringLiteral("Configurações"), tab), "GroupBox1");
    auto* gridBox = new QVBoxLayout(GroupBox1);
    // The query belongs to the data module, while the model is a child of the window and goes with
    // it. done() locks this model and DataSource2 before the window closes.
    DataSource1 =
        named(new DatasetModel(m_dao.qconfiguracao, configuracaoColumns(), this), "DataSource1");
    DBGrid1 = named(new DbGrid(DataSource1, GroupBox1), "DBGrid1");
    // A single click only selects a cell; a double-click, the edit key or typing opens the editor.
    // Esc never gets that far, since the window's event filter takes it first and closes the
    // window.
    DBGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    PopupMenu2 = named(new QMenu(DBGrid1), "PopupMenu2");
    // Acts on the company's row through Vinculadiretriodopc1Click, which does nothing while
    // qconfiguracao is closed or empty.
    Vinculadiretriodopc1 = PopupMenu2->addAction(QStringLiteral("Vincula diretório das imagens"));
    Vinculadiretriodopc1->setObjectName(QStringLiteral("Vinculadiretriodopc1"));
    DBGrid1->setPopupMenu(PopupMenu2);
    gridBox->addWidget(DBGrid1);
    column->addWidget(GroupBox1, 1);

    Button2 = button(tab, "Button2", QStringLiteral("Cancelar"));
    Button1 = button(tab, "Button1", QStringLiteral("Gravar"));
    // A click on these leaves the focus where it was, so a grid cell still being edited is not
    // committed (and posted) on the way out: closing posts nothing.
    Button2->setFocusPolicy(Qt::TabFocus);
    Button1->setFocusPolicy(Qt::TabFocus);
    // Read-only, beside the buttons; a long path neither widens the window nor wraps.
    lblIniFile = named(new QLabel(tab), "lblIniFile");
    lblIniFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblIniFile->setTextFormat(Qt::PlainText); // a file's path
    // Ignored drops the text's own width from the layout, so the label gets only what the buttons
    // leave. The whole path can still be read in the tool tip set by TabSheet2Show.
    lblIniFile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblIniFile, 1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button1);
    column->addLayout(buttons);

    // A file-open dialog of its own, without filter, title or start folder.
    OpenDialog1 = named(new QFileDialog(this), "OpenDialog1");
    // A file is picked although a folder is wanted: Vinculadiretriodopc1Click keeps only the
    // folder of the chosen file.
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    // The CA's file: an existing PEM file (any file may be chosen).
    OpenDialogCa = named(new QFileDialog(this), "OpenDialogCa");
    OpenDialogCa->setFileMode(QFileDialog::ExistingFile);
    OpenDialogCa->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialogCa->setWindowTitle(QStringLiteral("CA do servidor do banco"));
    OpenDialogCa->setNameFilters({QStringLiteral("Certificados PEM (*.pem *.crt)"),
                                  QStringLiteral("Todos os arquivos (*)")});
    return tab;
}

// Builds the filter and the list but runs no query; loadCampaigns does that when the tab is shown
// or another filter is checked.
QWidget* TForm_configuracao::buildCampaignsTab() {
    auto* tab = named(new QWidget(this), "TabSheet3");
    auto* column = new QVBoxLayout(tab);

    rfiltro = named(new QGroupBox(QStringLiteral("Filtro"), tab), "rfiltro");
    auto* items = new QHBoxLayout(rfiltro);
    rfiltroItems = named(new QButtonGroup(rfiltro), "rfiltroItems");
    const QString captions[] = {QStringLiteral("Todos"), QStringLiteral("Novos"),
                                QStringLiteral("Pausados"), QStringLiteral("Finalizados")};
    // The index becomes the button's id, which loadCampaigns passes to
    // campaignstatus::letterForFilter: "Pausados" is captions[2], so it has id 2 and the name
    // rfiltro2. Reordering the captions would change what each button lists. The bound must match
    // the size of the array.
    for (int i = 0; i < 4; ++i) {
        auto* item = new QRadioButton(captions[i], rfiltro);
        item->setObjectName(QStringLiteral("rfiltro%1").arg(i));
        rfiltroItems->addButton(item, i);
        items->addWidget(item);
    }
    // Ensures that checkedId() has a real id at the first loadCampaigns; with no button checked it
    // would return -1.
    rfiltroItems->button(0)->setChecked(true);
    auto* top = new QHBoxLayout;
    top->addWidget(rfiltro);
    top->addStretch();
    column->addLayout(top);

    DataSource2 = named(new DatasetModel(m_dao.qcampanhas, campanhaColumns(), this), "DataSource2");
    DBGrid2 = named(new DbGrid(DataSource2, tab), "DBGrid2");
    // The list is read-only here, which leaves the double-click free to open the campaign's
    // results.
    DBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The menu action and the double-click both work on the current row, so the whole row is
    // highlighted rather than one cell.
    DBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The long title gives way, so that "lista" stays in view at the window's designed size.
    DBGrid2->setElasticColumn(QStringLiteral("titulo"));
    PopupMenu1 = named(new QMenu(DBGrid2), "PopupMenu1");
    // Runs Iniciardisparos1Click, which either refuses the campaign by its status and resets the
    // choice to 0, or stores its number in disparo_atual and closes the window.
    Iniciardisparos1 = PopupMenu1->addAction(QStringLiteral("Definir esta campanha para disparos"));
    Iniciardisparos1->setObjectName(QStringLiteral("Iniciardisparos1"));
    DBGrid2->setPopupMenu(PopupMenu1);
    column->addWidget(DBGrid2, 1);
    return tab;
}
