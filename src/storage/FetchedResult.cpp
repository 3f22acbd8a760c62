/*
 * Copies an executed query's rows and metadata into memory and serves them through the QSqlQuery
 * interface. The constructor drains the source; from then on fetch() only moves the position and
 * data() indexes the stored rows.
 */
#include "FetchedResult.h"

#include <QSqlRecord>
#include <QSqlResult>
#include <QVector>

namespace {

class FetchedResult final : public QSqlResult {
public:
    explicit FetchedResult(QSqlQuery& query) : QSqlResult(nullptr) {
        m_record = query.record();
        m_affected = query.numRowsAffected();
        m_lastId = query.lastInsertId();
        if (query.isSelect()) {
            while (query.next()) {
                QVector<QVariant> row;
                row.reserve(m_record.count());
                for (int i = 0; i < m_record.count(); ++i)
                    row.push_back(query.value(i));
                m_rows.push_back(std::move(row));
            }
        }
        // QSqlQuery refuses to step through a result that is not active or not a SELECT, so both
        // flags are carried over. Starting before the first row makes the first next() land on row
        // 0.
        setSelect(query.isSelect());
        setActive(query.isActive());
        setAt(QSql::BeforeFirstRow);
    }

protected:
    QVariant data(int i) override {
        // at() is negative before the first row and after the last; an invalid QVariant is
        // returned there.
        if (at() < 0 || at() >= m_rows.size() || i < 0 || i >= m_rows[at()].size())
            return {};
        return m_rows[at()][i];
    }
    bool isNull(int i) override { return data(i).isNull(); }
    // There is no driver behind this result, so new SQL is refused.
    bool reset(const QString&) override { return false; }
    bool fetch(int i) override {
        if (i < 0 || i >= m_rows.size())
            return false;
        setAt(i);
        return true;
    }
    bool fetchFirst() override { return fetch(0); }
    // With no rows this asks for -1, which fetch() rejects.
    bool fetchLast() override { return fetch(int(m_rows.size()) - 1); }
    int size() override { return isSelect() ? int(m_rows.size()) : -1; }
    int numRowsAffected() override { return m_affected; }
    QSqlRecord record() const override { return m_record; }
    QVariant lastInsertId() const override { return m_lastId; }

private:
    QSqlRecord m_record;
    QVector<QVector<QVariant>> m_rows;
    int m_affected = -1;
    QVariant m_lastId;
};

} // namespace

namespace fetchedresult {

QSqlQuery readOut(QSqlQuery& query) {
    // The returned QSqlQuery takes ownership of the new result.
    return QSqlQuery(new FetchedResult(query));
}

} // namespace fetchedresult
