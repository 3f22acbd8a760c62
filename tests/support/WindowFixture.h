// Test support: the main window on the program's surroundings, opened as the program opens it.
#pragma once

#include "ProgramFixture.h"
#include "app/u_principal.h"
#include "common/DesktopNotifier.h"
#include "ui/Dialogs.h"

#include <memory>

// ProgramFixture with the main window on its data module: the window's statements run beside
// it and a run on its own thread, as in the program; the program's message boxes are answered
// (m_answers records their texts).
class WindowFixture : public ProgramFixture {
protected:
    NoDesktopNotifier m_notifier;
    std::unique_ptr<TfrmPrincipal> m_window;
    std::unique_ptr<NextAnswers> m_answers;

    // From init(), once the case's rows are in the database: the ERP.INI written anew, a fresh
    // data module on it, no sends of earlier cases in the journal, a simulator started with
    // `simArguments`, and the window shown, its notifications to `notifier` (none unless given;
    // it must outlive the window).
    void openWindow(const QStringList& simArguments, DesktopNotifier* notifier = nullptr);
    // From cleanup(): a run still going told to pause, the window closed, then the data module
    // and the simulator.
    void closeWindow();
};
