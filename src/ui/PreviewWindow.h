#pragma once

#include "dispatch/CampaignPreview.h"
#include "dispatch/DispatchEngine.h"

#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class TBotDAO;

// "Prévia da campanha": the first messages of a campaign exactly as a run would send them,
// the pending count and the estimated end; and "Enviar teste", which sends the first message
// to a number the user types, through the program's gateway client, without recording it.
class PreviewWindow final : public QWidget {
    Q_OBJECT
public:
    using LogFn = std::function<void(const QString&)>;

    // `sender` sends as a run does; `log` writes a line to the main window's log.
    PreviewWindow(TBotDAO& dao, qint32 campanha, DispatchEngine::Sender sender, LogFn log,
                  QWidget* parent);

    [[nodiscard]] qint32 campanha() const { return m_campanha; }

    // Reads the preview again. Throws PreviewRefused for a campaign it cannot show, AppError for
    // invalid sending rules; database errors propagate.
    void reload();

private:
    void buildLayout();
    void showMessageAt(int row);
    void sendTest();

    TBotDAO& m_dao;
    const qint32 m_campanha;
    DispatchEngine::Sender m_sender;
    LogFn m_log;
    CampaignPreview m_preview;

    QLabel* m_summary = nullptr;
    QLabel* m_end = nullptr;
    QSpinBox* m_count = nullptr;
    QTableWidget* m_grid = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QLineEdit* m_number = nullptr;
    QPushButton* m_send = nullptr;
    QLabel* m_result = nullptr;
};

// Menu → "Prévia da campanha": opens the window for the chosen campaign of the logged-in
// company (or brings the open one back), or says what is missing.
void openCampaignPreview(QWidget* parent, TBotDAO& dao, DispatchEngine::Sender sender,
                         PreviewWindow::LogFn log);
