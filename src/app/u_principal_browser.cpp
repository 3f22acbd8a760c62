#include "u_principal.h"

// Temporary until the browser window lands.
void TfrmPrincipal::AcessarURL(const QString&, const QString&) {}
