/*
 * Shows how one campaign went: a count for each outcome, a chart and the list of contacts not
 * sent, with buttons to reopen contacts, export a CSV and reload. openCampaignResults checks the
 * login and the campaign number, then builds the window and shows it only if its first load
 * succeeds. The constructor makes the widgets without data; load fills them, and both the reload
 * button and a reopening come back to it. The clicks that touch the database go through run, so
 * their handlers report a failure by throwing.
 */
#include "CampaignResults.h"

#include "Dialogs.h"
#include "NotSentModel.h"
#include "ResultsChart.h"
#include "ScreenFit.h"
#include "WindowCalls.h"
#include "common/AppError.h"
#include "dispatch/CampaignCsv.h"
#include "dispatch/CampaignReopen.h"
#include "dispatch/CampaignReport.h"
#include "platform/FreedMemory.h"
#include "platform/PrivateFiles.h"
#include "storage/uBotDAO.h"

#include <QApplication>
#include <QChartView>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>
#include <memory>

namespace {

// "1 contato", "3 contatos".
QString contatos(qint64 n) {
    return n == 1 ? QStringLiteral("1 contato") : QStringLiteral("%1 contatos").arg(n);
}

// Hands the label back so that it can be named in the same expression that creates it.
QLabel* named(QLabel* label, const char* name) {
    label->setObjectName(QLatin1String(name));
    return label;
}

// Shows "0" until load writes the real count. It is made without a parent: the window adopts it
// when the layout holding it joins the window's own.
QLabel* countLabel(const char* name) {
    auto* label = named(new QLabel(QStringLiteral("0")), name);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QPushButton* button(const QString& text, const char* name) {
    auto* result = new QPushButton(text);
    result->setObjectName(QLatin1String(name));
    // In a QDialog push buttons are auto-default, so Enter could otherwise trigger one of them,
    // such as the reopening.
    result->setAutoDefault(false);
    return result;
}

// The object name of an outcome's count.
const char* countName(campaignreport::Outcome outcome) {
    using campaignreport::Outcome;
    // There is no default case, so the compiler can warn when an outcome is added without a name
    // here.
    switch (outcome) {
    case Outcome::Sent:
        return "lblEnviados";
    case Outcome::NoWhatsApp:
        return "lblSemWhatsApp";
    case Outcome::Invalid:
        return "lblInvalidos";
    case Outcome::Failed:
        return "lblComErro";
    case Outcome::InDoubt:
        return "lblEmDuvida";
    case Outcome::Pending:
        return "lblPendentes";
    case Outcome::OutsideRun:
        return "lblForaDoDisparo";
    }
    return "";
}

QString toolTipOf(campaignreport::Outcome outcome) {
    using campaignreport::Outcome;
    switch (outcome) {
    case Outcome::Invalid:
        return QStringLiteral(
            "Contatos cujo telefone não pode ser um número de WhatsApp: não foram enviados.");
    case Outcome::InDoubt:
        return QStringLiteral(
            "Contatos cujo envio saiu deste computador sem resposta do gateway: a mensagem pode "
            "já ter chegado. O próximo disparo pergunta o que fazer com eles.");
    case Outcome::OutsideRun:
        return QStringLiteral(
            "Contatos ainda não enviados que o disparo não alcança: o contato está inativo ou "
            "sem WhatsApp, ou a campanha não tem mensagem ativa.");
    // An empty text means no tooltip for the outcomes whose label says enough.
    default:
        return {};
    }
}

} // namespace

// Keeps `dao` by reference, so it must outlive the window. Nothing is read here: load has to run
// before the window has anything to show.
CampaignResultsWindow::CampaignResultsWindow(TBotDAO& dao, qint32 campanha, QWidget* parent)
    : QDialog(parent), m_dao(dao), m_campanha(campanha) {
    buildLayout();
}

// The list of a large campaign leaves much freed memory behind: given back once the window and
// its list are gone.
CampaignResultsWindow::~CampaignResultsWindow() {
    // Queued on the application, not on this window: the list is a child and is deleted only after
    // this body has run, and a call queued on the window itself would be dropped with it.
    QMetaObject::invokeMethod(
        qApp, [] { freedmemory::giveBack(); }, Qt::QueuedConnection);
}

// Runs once, from the constructor; a second call would append a second set of labels to
// lblContagens.
void CampaignResultsWindow::buildLayout() {
    setObjectName(QStringLiteral("CampaignResults"));
    setWindowTitle(QStringLiteral("Resultados da campanha"));
    setSizeGripEnabled(true);

    lblTitulo = named(new QLabel(this), "lblTitulo");
    lblTitulo->setTextFormat(Qt::PlainText); // the company's name, as the database has it
    QFont bold = lblTitulo->font();
    bold.setBold(true);
    lblTitulo->setFont(bold);

    auto* counts = new QFormLayout();
    // A default-constructed OutcomeCounts supplies the rows, so the labels exist before any
    // campaign has been read.
    for (const campaignreport::OutcomeCounts::Entry& entry :
         campaignreport::OutcomeCounts().entries()) {
        const QString label = campaignreport::countLabel(entry.outcome);
        QLabel* count = countLabel(countName(entry.outcome));
        count->setToolTip(toolTipOf(entry.outcome));
        counts->addRow(label + u':', count);
        // load fills these labels by position, so they must be added in the order entries() gives.
        // The duplicates' label stays out of the list because it has no entry of its own, and
        // adding it would shift those after it.
        lblContagens << count;
        // The duplicados are inside the enviados.
        if (entry.outcome == campaignreport::Outcome::Sent) {
            lblDuplicados = countLabel("lblDuplicados");
            lblDuplicados->setToolTip(QStringLiteral(
                "Contatos com o mesmo número de outro que já recebeu a campanha: registrados "
                "como enviados sem mandar a mensagem de novo."));
            counts->addRow(QStringLiteral("  duplicados:"), lblDuplicados);
        }
    }
    lblContatos = countLabel("lblContatos");
    counts->addRow(QStringLiteral("Contatos:"), lblContatos);

    grafico = resultschart::make(this);
    grafico->setObjectName(QStringLiteral("grafico"));
    // Minimums in text units, 12 lines by 40 characters, so the chart keeps its proportion to the
    // labels when the font changes.
    grafico->setMinimumHeight(fontMetrics().height() * 12);
    grafico->setMinimumWidth(fontMetrics().averageCharWidth() * 40);

    auto* top = new QHBoxLayout();
    top->addLayout(counts);
    top->addWidget(grafico, 1);

    m_notSent = new NotSentModel(this);
    naoEnviados = new QTableView(this);
    naoEnviados->setObjectName(QStringLiteral("naoEnviados"));
    naoEnviados->setModel(m_notSent);
    naoEnviados->setEditTriggers(QAbstractItemView::NoEditTriggers);
    naoEnviados->setSelectionBehavior(QAbstractItemView::SelectRows);
    naoEnviados->verticalHeader()->hide();
    QHeaderView* header = naoEnviados->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Must come after the call above, which sets every column: the first one then takes the width
    // the others leave.
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    auto* lblNaoEnviados =
        named(new QLabel(QStringLiteral("Contatos não enviados:"), this), "lblNaoEnviados");
    lblNaoEnviados->setBuddy(naoEnviados);

    lblAviso = named(new QLabel(this), "lblAviso");
    lblAviso->setTextFormat(Qt::PlainText); // names a file
    lblAviso->setWordWrap(true);
    lblAviso->setTextInteractionFlags(Qt::TextSelectableByMouse);

    btnReabrir = button(QStringLiteral("Reabrir contatos com erro"), "btnReabrir");
    btnReabrir->setToolTip(QStringLiteral(
        "Os contatos que falharam por erro do gateway, e os de número inválido (depois de "
        "corrigido o cadastro), voltam a pendentes, e o próximo disparo da campanha os envia. "
        "Contatos sem WhatsApp continuam de fora."));
    btnExportar = button(QStringLiteral("Exportar planilha"), "btnExportar");
    btnAtualizar = button(QStringLiteral("Atualizar"), "btnAtualizar");
    btnFechar = button(QStringLiteral("Fechar"), "btnFechar");
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(btnReabrir);
    buttons->addWidget(btnExportar);
    buttons->addWidget(btnAtualizar);
    buttons->addStretch(1);
    buttons->addWidget(btnFechar);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblTitulo);
    layout->addLayout(top);
    layout->addWidget(lblNaoEnviados);
    layout->addWidget(naoEnviados, 1);
    layout->addWidget(lblAviso);
    layout->addLayout(buttons);

    // Room for the chart's names and a page of contacts, within the screen.
    QSize size(fontMetrics().averageCharWidth() * 120, fontMetrics().height() * 36);
    if (const QScreen* screen = this->screen())
        size = size.boundedTo(screen->availableSize());
    resize(size.expandedTo(minimumSizeHint()));

    // One dialog serves all exports of this window, so exportClick only has to set the file name.
    SaveDialog = new QFileDialog(this, QStringLiteral("Exportar planilha"));
    SaveDialog->setObjectName(QStringLiteral("SaveDialog"));
    SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog->setFileMode(QFileDialog::AnyFile);
    SaveDialog->setNameFilter(QStringLiteral("Planilha CSV (*.csv)"));
    // A name typed without an extension gets .csv.
    SaveDialog->setDefaultSuffix(QStringLiteral("csv"));

    connect(btnReabrir, &QPushButton::clicked, this,
            [this] { run(&CampaignResultsWindow::reopenClick); });
    connect(btnExportar, &QPushButton::clicked, this,
            [this] { run(&CampaignResultsWindow::exportClick); });
    connect(btnAtualizar, &QPushButton::clicked, this,
            [this] { run(&CampaignResultsWindow::load); });
    connect(btnFechar, &QPushButton::clicked, this, &QDialog::close);
    // Asked by the list's view while it lays out or scrolls: the box comes after.
    connect(
        m_notSent, &NotSentModel::fetchFailed, this,
        [this](const QString& message) { ShowError(this, message); }, Qt::QueuedConnection);
}

// Common entry of the reopen, export and reload clicks; `handler` is the member function to run on
// this window.
void CampaignResultsWindow::run(void (CampaignResultsWindow::*handler)()) {
    // A click while a database call waits is ignored.
    if (windowcalls::waiting())
        return;
    // The handlers throw AppError, and an exception must not travel out of a slot into Qt's event
    // loop.
    guarded(this, [this, handler] { (this->*handler)(); });
}

// Also serves as the first load, where a throw keeps the window from being shown. The ownership
// check comes before any widget is changed, so a refused reload leaves the previous figures in
// place.
void CampaignResultsWindow::load() {
    // The client is read from the DAO at each load, not remembered from the opening: if another
    // client has logged in meanwhile, a campaign that is not theirs finds no statuses and is
    // refused.
    if (campaignreport::statuses(m_dao, {m_dao.codigo_cliente, m_campanha}).isEmpty())
        throw AppError(campaignreport::notOwned(m_campanha));
    // The counts, the chart and the list's restart all take their figures from this one summary.
    const campaignreport::Summary summary = campaignreport::summary(m_dao, m_campanha);
    const campaignreport::Counts& c = summary.counts;

    lblTitulo->setText(QStringLiteral("Campanha %1 - %2").arg(m_campanha).arg(m_dao.nome));
    const QList<campaignreport::OutcomeCounts::Entry> entries = c.outcomes.entries();
    // Entry i belongs to label i, the order buildLayout added them in. The invalid ones show a
    // text made from c.invalid instead of a bare number.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries.at(i).outcome == campaignreport::Outcome::Invalid)
            lblContagens.at(i)->setText(recipientrules::countsText(c.invalid));
        else
            lblContagens.at(i)->setNum(double(entries.at(i).value));
    }
    lblDuplicados->setNum(double(c.outcomes.duplicates));
    lblContatos->setNum(double(c.outcomes.contacts()));
    resultschart::show(*grafico, c.outcomes);

    // The list starts over for the new summary; its rows are fetched later, as the view asks for
    // them, and a failure then arrives through fetchFailed.
    m_notSent->restart(m_dao, m_campanha, summary.outcomes);
    btnReabrir->setEnabled(c.reopenable() > 0);
}

void CampaignResultsWindow::reopenClick() {
    // Counted again rather than taken from the screen, since the figures may have changed since
    // the last load. With nothing left to reopen there is no question to ask.
    const qint64 errored = campaignreport::counts(m_dao, m_campanha).reopenable();
    if (errored == 0)
        return;
    if (!Confirm(this, QStringLiteral("Reabrir para envio %1 com erro da campanha %2? Eles voltam "
                                      "a pendentes e o próximo disparo da campanha os envia.")
                           .arg(contatos(errored))
                           .arg(m_campanha)))
        return;
    // The notice below uses the number really reopened, which can differ from the one confirmed if
    // the data changed while the question was open.
    const qint64 reopened = campaignreopen::reopenErrored(m_dao, m_campanha);
    // Refreshes the counts, the list and the button's state before the notice is written.
    load();
    lblAviso->setText(
        (reopened == 1 ? QStringLiteral("1 contato reaberto para envio.")
                       : QStringLiteral("%1 contatos reabertos para envio.").arg(reopened)) +
        QStringLiteral(" Inicie o disparo da campanha %1 para enviá-los.").arg(m_campanha));
}

void CampaignResultsWindow::exportClick() {
    // Suggests a name for each export, such as campanha-12.csv for campaign 12.
    SaveDialog->selectFile(QStringLiteral("campanha-%1.csv").arg(m_campanha));
    const std::optional<QString> path = chooseFile(*SaveDialog);
    // No path means the user cancelled: nothing is written and the last notice stays.
    if (!path)
        return;
    const QString shown = QDir::toNativeSeparators(*path);
    // QSaveFile writes to a temporary file and replaces the target only at commit, so an export
    // that throws midway leaves an earlier spreadsheet as it was.
    QSaveFile file(*path);
    // Access is restricted while the file is still empty, before any contact is written to it.
    if (!file.open(QIODevice::WriteOnly) || !privatefiles::restrictOpen(file))
        throw AppError(QStringLiteral("Não foi possível gravar a planilha em %1: %2. Escolha "
                                      "outra pasta, onde você possa gravar.")
                           .arg(shown, file.errorString()));
    // The result of each write needs no check here: QSaveFile remembers a failed write and commit
    // then returns false.
    campaignreport::writeCsv(m_dao, m_campanha, campaignreport::CsvStyle::forSpreadsheet(),
                             [&file](const QString& text) { file.write(text.toUtf8()); });
    if (!file.commit())
        throw AppError(QStringLiteral("Não foi possível gravar a planilha em %1: %2. Confira se "
                                      "há espaço no disco e tente de novo.")
                           .arg(shown, file.errorString()));
    lblAviso->setText(QStringLiteral("Planilha gravada em %1.").arg(shown));
}

// Returns null when nobody is logged in, no campaign is chosen or the first load fails; otherwise
// the window, already shown.
CampaignResultsWindow* openCampaignResults(QWidget& parent, TBotDAO& dao, qint32 campanha) {
    if (dao.codigo_cliente <= 0) {
        ShowMessage(&parent, QStringLiteral("Você precisa logar para ver os resultados de uma "
                                            "campanha."));
        return nullptr;
    }
    if (campanha <= 0) {
        ShowMessage(&parent, QStringLiteral("Nenhuma campanha escolhida. Escolha uma na aba "
                                            "Campanhas da Configuração para ver os resultados."));
        return nullptr;
    }
    // Owned here until it is shown, so a failed load destroys it on return.
    auto window = std::make_unique<CampaignResultsWindow>(dao, campanha, &parent);
    if (!guarded(&parent, [&window] { window->load(); }))
        return nullptr;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->winId(); // makes the native window: the frame is known from here on
    // The list of contacts and the chart use what a larger screen gives them.
    screenfit::growTo(*window, screenfit::availableArea(&parent), 0.7);
    screenfit::fitOver(*window, &parent);
    // Not modal: the call returns at once and the parent window stays usable.
    window->show();
    // From here the window deletes itself when closed, so the caller must not delete it and must
    // expect the pointer to go stale.
    return window.release();
}
