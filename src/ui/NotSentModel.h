#pragma once

#include "dispatch/CampaignReport.h"

#include <QAbstractTableModel>
#include <QList>
#include <memory>

class TBotDAO;

// The links of a campaign not sent, for the results window's list: Nome, Telefone, Situação,
// Data e hora. Read a page at a time as the list scrolls towards its end (fetchMore), one
// database call a page, so that a campaign of any size opens at once and holds only what has
// been scrolled through. A page that cannot be read ends the list there and says why
// (fetchFailed).
class NotSentModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    // Links read per page.
    static constexpr int PageSize = 500;

    explicit NotSentModel(QObject* parent = nullptr);
    ~NotSentModel() override;

    // Starts the list of `campanha` over, with the sends in doubt `doubts`, and reads its
    // first page. Database errors propagate.
    void restart(TBotDAO& dao, qint32 campanha, campaignreport::Doubts doubts);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;
    [[nodiscard]] bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    void fetchFailed(const QString& message);

private:
    // Reads the next page; throws what the database threw.
    void readPage();

    std::unique_ptr<campaignreport::LinkPages> m_pages;
    campaignreport::Doubts m_doubts;
    QList<campaignreport::NotSent> m_rows;
    bool m_reading = false; // a page is being read (the window waits for it)
};
