#pragma once

#include "storage/DbConnection.h"
#include "u_principal.h"

// A run started by the main window, from its start to the window's handling of its end: the
// window's database settings stay as they are meanwhile (the run took them), and new ones
// saved in the settings window take effect when it ends.
struct TfrmPrincipal::ActiveRun {
    explicit ActiveRun(DbConnection& connection) : hold(connection) {}
    DbConnection::SettingsHold hold;
};
