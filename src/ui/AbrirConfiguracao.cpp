/*
 * Shows the settings window modally, publishing it through a global pointer that is cleared before
 * the window is destroyed.
 */
#include "AbrirConfiguracao.h"

#include "Configuracao.h"
#include "storage/uBotDAO.h"

#include <memory>

qint32 abrirConfiguracao(QWidget& parent, TBotDAO& dao) {
    {
        auto form = std::make_unique<TForm_configuracao>(dao, &parent);
        Form_configuracao = form.get();
        form->exec();
        Form_configuracao = nullptr;
    }
    return dao.disparo_atual;
}
