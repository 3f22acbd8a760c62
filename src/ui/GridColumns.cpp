/*
 * Builds the column lists of the two grids: field, title, width, whether the cell can be edited
 * and, for the pacing columns, a check. A check answers an empty string to accept a value and a
 * message in Portuguese to refuse it.
 */
#include "GridColumns.h"

#include "dispatch/DispatchEngine.h"

namespace {

// A check for an integer pacing value: an empty cell (null) or a number from 0 to `maximum`
// (no upper bound when `maximum` is 0). `what` names the value for the user.
DatasetModel::Check pacingCheck(const QString& field, const QString& what, qint64 maximum) {
    // The texts and the limit are captured by copy, since the check outlives both this call and
    // the local strings of configuracaoColumns.
    return [field, what, maximum](const QVariant& value) -> QString {
        if (value.isNull())
            return {};
        const qint64 n = value.toLongLong();
        if (maximum == 0 && n < 0)
            return QStringLiteral("O valor de %1 (%2) não pode ser negativo.").arg(field, what);
        // Both ends are allowed: with a maximum of 10, the values 0 and 10 pass while -1 and 11
        // are refused.
        if (maximum > 0 && (n < 0 || n > maximum))
            return QStringLiteral("O valor de %1 (%2) deve ficar entre 0 e %3.")
                .arg(field, what)
                .arg(maximum);
        return {};
    };
}

// Without a check the column carries an empty function, as the image folder does.
DatasetModel::Column editable(const QString& field, const QString& title, int width,
                              DatasetModel::Check check = {}) {
    return {field, title, width, true, std::move(check)};
}

// A width left out becomes 0, as for campanha, codigo and data.
DatasetModel::Column shown(const QString& field, const QString& title, int width = 0) {
    return {field, title, width, false, {}};
}

} // namespace

QVector<DatasetModel::Column> configuracaoColumns() {
    // Each name serves as the field, the title and the name in the refusal message, so it is held
    // once to keep the three alike.
    const QString quebra = QStringLiteral("disparos_quebra");
    const QString tempoQuebra = QStringLiteral("disparos_tempo_quebra");
    const QString tempo = QStringLiteral("disparos_tempo");
    return {
        editable(quebra, quebra, 114, pacingCheck(quebra, QStringLiteral("mensagens por lote"), 0)),
        editable(tempoQuebra, tempoQuebra, 158,
                 pacingCheck(tempoQuebra, QStringLiteral("pausa entre lotes, em minutos"),
                             DispatchEngine::MaxBatchPauseMinutes)),
        editable(tempo, tempo, 133,
                 pacingCheck(tempo, QStringLiteral("espera após cada mensagem, em segundos"),
                             DispatchEngine::MaxMessageWaitSeconds)),
        editable(QStringLiteral("diretorio_imagem"), QStringLiteral("Diretório da imagem"), 437),
    };
}

QVector<DatasetModel::Column> campanhaColumns() {
    return {
        shown(QStringLiteral("campanha"), QStringLiteral("Campanha")),
        shown(QStringLiteral("status"), QStringLiteral("status"), 59),
        shown(QStringLiteral("codigo"), QStringLiteral("codigo")),
        shown(QStringLiteral("data"), QStringLiteral("data")),
        shown(QStringLiteral("titulo"), QStringLiteral("titulo"), 487),
        shown(QStringLiteral("lista"), QStringLiteral("lista"), 274),
    };
}
