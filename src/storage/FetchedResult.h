#pragma once

#include <QSqlQuery>

// An executed query's result read to its end and held in memory: the query returned over it
// is read on any thread, without the connection (which belongs to the thread that ran it).
namespace fetchedresult {

// `query` (executed, positioned before its first row) read out: its columns, all its rows, the
// rows it changed and the id it inserted.
[[nodiscard]] QSqlQuery readOut(QSqlQuery& query);

} // namespace fetchedresult
