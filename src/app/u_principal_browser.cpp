#include "gateway/NavegadorChrome.h"
#include "u_principal.h"

void TfrmPrincipal::AcessarURL(const QString& Titulo, const QString& URL) {
    ::AcessarURL(Titulo, URL, this);
}
