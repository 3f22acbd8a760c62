#pragma once

#include "ui/DatasetModel.h"

#include <QVector>

// The columns of the settings window's two grids.

// DBGrid1 on qconfiguracao: the company's dispatch pacing and image folder, edited in place.
// The pacing values are refused outside what the dispatch accepts.
[[nodiscard]] QVector<DatasetModel::Column> configuracaoColumns();

// DBGrid2 on qcampanhas: the campaign list, read-only.
[[nodiscard]] QVector<DatasetModel::Column> campanhaColumns();
