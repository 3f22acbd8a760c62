#pragma once

#include <QDialog>

class QChartView;
class QFileDialog;
class QLabel;
class QPushButton;
class QTableView;
class NotSentModel;
class TBotDAO;

// "Resultados da campanha": what became of one campaign of the logged-in company. The counts
// (enviados, sem WhatsApp, com erro, pendentes, em dúvida) in figures and as a bar chart, the
// contacts not sent with their outcome and its time, re-opening for sending the contacts given
// up with an error, and the links exported as a spreadsheet file (the CSV of
// `kestrova-cli report --csv --planilha`). The list reads the contacts not sent a page at a
// time as it is scrolled (NotSentModel).
class CampaignResultsWindow final : public QDialog {
    Q_OBJECT
public:
    CampaignResultsWindow(TBotDAO& dao, qint32 campanha, QWidget* parent);
    ~CampaignResultsWindow() override;

    // Reads the campaign again and shows it. Throws AppError when the campaign is not the
    // logged-in company's; database errors propagate.
    void load();

    [[nodiscard]] qint32 campanha() const { return m_campanha; }

private:
    void buildLayout();
    void reopenClick();
    void exportClick();
    // Runs `handler` inside the standard error box.
    void run(void (CampaignResultsWindow::*handler)());

    TBotDAO& m_dao;
    qint32 m_campanha;

    QLabel* lblTitulo = nullptr;
    QLabel* lblEnviados = nullptr;
    QLabel* lblSemWhatsApp = nullptr;
    QLabel* lblComErro = nullptr;
    QLabel* lblDuplicados = nullptr;
    QLabel* lblInvalidos = nullptr;
    QLabel* lblPendentes = nullptr;
    QLabel* lblEmDuvida = nullptr;
    QChartView* grafico = nullptr;
    QTableView* naoEnviados = nullptr;
    NotSentModel* m_notSent = nullptr;
    QLabel* lblAviso = nullptr;
    QPushButton* btnReabrir = nullptr;
    QPushButton* btnExportar = nullptr;
    QPushButton* btnAtualizar = nullptr;
    QPushButton* btnFechar = nullptr;
    QFileDialog* SaveDialog = nullptr;
};

// Opens the window for `campanha` beside `parent` (not modal: the campaign's run can go on
// meanwhile), owned by `parent` and freed when closed, once the campaign could be read; says
// why in a message box when nobody is logged in, no campaign is given (0) or it could not be
// read, and gives null then.
CampaignResultsWindow* openCampaignResults(QWidget& parent, TBotDAO& dao, qint32 campanha);
