#include "PreviewWindow.h"

#include "common/DisplayText.h"
#include "dispatch/Clock.h"
#include "dispatch/SendingRules.h"
#include "dispatch/TestSend.h"
#include "storage/uBotDAO.h"
#include "ui/Dialogs.h"
#include "ui/ScreenFit.h"
#include "ui/WindowCalls.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The most messages the window shows at once.
constexpr int MaxShown = 100;

QLabel* note(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setEnabled(false); // greyed: an explanation, not a value
    return label;
}

} // namespace

PreviewWindow::PreviewWindow(TBotDAO& dao, qint32 campanha, DispatchEngine::Sender sender,
                             LogFn log, QWidget* parent)
    : QWidget(parent, Qt::Window), m_dao(dao), m_campanha(campanha), m_sender(std::move(sender)),
      m_log(std::move(log)) {
    setObjectName(u"PreviewWindow"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(u"Prévia da campanha %1"_s.arg(campanha));
    buildLayout();
}

void PreviewWindow::buildLayout() {
    auto* layout = new QVBoxLayout(this);

    // Labels and cells show the database's and the gateway's text as written, on one line.
    m_summary = new QLabel(this);
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setObjectName(u"lblSummary"_s);
    // The counts of the campaign and of the contacts to send make a long line: it wraps.
    m_summary->setWordWrap(true);
    m_end = new QLabel(this);
    m_end->setTextFormat(Qt::PlainText);
    m_end->setObjectName(u"lblEnd"_s);
    m_end->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_summary);
    layout->addWidget(m_end);
    layout->addWidget(note(u"O término conta o intervalo e as pausas entre lotes da empresa, o "
                           u"horário, os dias e o limite diário de envio, com cada envio "
                           u"imediato e o intervalo sem variação."_s,
                           this));

    auto* countRow = new QHBoxLayout;
    m_count = new QSpinBox(this);
    m_count->setObjectName(u"spnContatos"_s);
    m_count->setRange(1, MaxShown);
    m_count->setValue(campaignpreview::DefaultContacts);
    auto* countLabel = new QLabel(u"Mensagens na prévia:"_s, this);
    countLabel->setBuddy(m_count);
    auto* refresh = new QPushButton(u"Atualizar"_s, this);
    refresh->setObjectName(u"btnRefresh"_s);
    countRow->addWidget(countLabel);
    countRow->addWidget(m_count);
    countRow->addWidget(refresh);
    countRow->addStretch();
    layout->addLayout(countRow);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    m_grid = new QTableWidget(0, 4, splitter);
    m_grid->setObjectName(u"gridMensagens"_s);
    m_grid->setHorizontalHeaderLabels(
        {u"Nome"_s, u"Telefone no cadastro"_s, u"Enviado para"_s, u"Mídia"_s});
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->verticalHeader()->setVisible(false);
    m_text = new QPlainTextEdit(splitter);
    m_text->setObjectName(u"txtMensagem"_s);
    m_text->setReadOnly(true);
    splitter->addWidget(m_grid);
    splitter->addWidget(m_text);
    layout->addWidget(splitter, 1);

    auto* testRow = new QHBoxLayout;
    m_number = new QLineEdit(this);
    m_number->setObjectName(u"edtNumeroTeste"_s);
    m_number->setPlaceholderText(u"(11) 98765-4321"_s);
    auto* numberLabel = new QLabel(u"Número para o teste:"_s, this);
    numberLabel->setBuddy(m_number);
    m_send = new QPushButton(u"Enviar teste"_s, this);
    m_send->setObjectName(u"btnSendTest"_s);
    testRow->addWidget(numberLabel);
    testRow->addWidget(m_number, 1);
    testRow->addWidget(m_send);
    layout->addLayout(testRow);
    layout->addWidget(note(u"Envia a primeira mensagem da prévia, com a mídia, ao número "
                           u"digitado. Não é gravado na campanha e não conta no limite diário."_s,
                           this));
    m_result = new QLabel(this);
    m_result->setTextFormat(Qt::PlainText);
    m_result->setObjectName(u"lblTestResult"_s);
    m_result->setWordWrap(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_result);

    auto* buttons = new QHBoxLayout;
    auto* close = new QPushButton(u"Fechar"_s, this);
    close->setObjectName(u"btnClose"_s);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // A click while a database call waits is ignored.
    connect(refresh, &QPushButton::clicked, this, [this] {
        if (!windowcalls::waiting())
            guarded(this, [this] { reload(); });
    });
    connect(m_grid, &QTableWidget::currentCellChanged, this,
            [this](int row) { showMessageAt(row); });
    connect(m_send, &QPushButton::clicked, this, [this] {
        if (!windowcalls::waiting())
            guarded(this, [this] { sendTest(); });
    });
    connect(m_number, &QLineEdit::returnPressed, m_send, &QPushButton::click);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    resize(sizeHint().expandedTo(QSize(720, 520)));
}

void PreviewWindow::reload() {
    const SendingRules rules = SendingRules::read(m_dao.ini());
    m_preview = campaignpreview::read(m_dao, m_campanha, m_count->value(), rules, SystemClock());

    m_summary->setText(
        u"Campanha %1: %2 contato(s) pendente(s): %3 a enviar (%4 fixos), %5 duplicado(s), "
        u"%6 inválido(s). Até agora: %7."_s.arg(m_campanha)
            .arg(m_preview.pending)
            .arg(m_preview.toSend)
            .arg(m_preview.landlines)
            .arg(m_preview.duplicates)
            .arg(recipientrules::countsText(m_preview.invalid))
            .arg(m_preview.situacao.sentence()));
    m_end->setText(m_preview.estimatedEnd.isValid()
                       ? u"Término estimado, se o disparo começar agora: %1"_s.arg(
                             m_preview.estimatedEnd.toString(u"dd/MM/yyyy HH:mm"_s))
                       : u"Término estimado: nenhuma mensagem a enviar."_s);

    m_grid->setRowCount(int(m_preview.messages.size()));
    for (int row = 0; row < m_preview.messages.size(); ++row) {
        const PreviewMessage& message = m_preview.messages.at(row);
        const QString to = message.situacao.isEmpty() ? message.numero : message.situacao;
        const QStringList cells{message.nome, message.telefone, to, message.midia};
        for (int column = 0; column < cells.size(); ++column)
            m_grid->setItem(row, column,
                            new QTableWidgetItem(displaytext::oneLine(cells.at(column))));
    }
    m_grid->resizeColumnsToContents();
    m_send->setEnabled(!m_preview.messages.isEmpty());
    if (m_preview.messages.isEmpty()) {
        m_text->setPlainText(u"Nenhum contato pendente: não há mensagem para mostrar."_s);
        return;
    }
    m_grid->setCurrentCell(0, 0);
    showMessageAt(0);
}

void PreviewWindow::showMessageAt(int row) {
    if (row >= 0 && row < m_preview.messages.size())
        m_text->setPlainText(m_preview.messages.at(row).texto);
}

void PreviewWindow::sendTest() {
    const QString numero = testsend::recipient(m_number->text());
    if (m_preview.messages.isEmpty())
        throw AppError(u"A campanha %1 não tem contatos pendentes: não há mensagem para "
                       u"testar."_s.arg(m_campanha));
    m_result->setText(u"Enviando o teste para %1..."_s.arg(numero));
    const SendOutcome outcome =
        testsend::send(m_preview.messages.first(), m_dao.fone, numero, m_sender);
    const QString line = testsend::logText(numero, outcome);
    m_log(line);
    m_result->setText(line);
}

void openCampaignPreview(QWidget* parent, TBotDAO& dao, DispatchEngine::Sender sender,
                         PreviewWindow::LogFn log) {
    if (dao.codigo_cliente == 0) {
        ShowMessage(parent, u"Entre na empresa (Iniciar serviço) para ver a prévia de uma "
                            u"campanha."_s);
        return;
    }
    if (dao.disparo_atual == 0) {
        ShowMessage(parent, u"Escolha a campanha antes de ver a prévia: Menu → Configuração, aba "
                            u"Campanhas."_s);
        return;
    }
    for (PreviewWindow* open : parent->findChildren<PreviewWindow*>())
        if (open->campanha() == dao.disparo_atual) {
            open->reload();
            open->show();
            open->raise();
            open->activateWindow();
            return;
        }
    auto window = std::make_unique<PreviewWindow>(dao, dao.disparo_atual, std::move(sender),
                                                  std::move(log), parent);
    window->reload();
    window->winId(); // makes the native window: the frame is known from here on
    screenfit::fitOver(*window, parent);
    window.release()->show();
}
