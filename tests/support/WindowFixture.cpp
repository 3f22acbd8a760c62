// Test support: the main window on the program's surroundings, opened as the program opens it.
#include "WindowFixture.h"

#include "ui/WindowCalls.h"

void WindowFixture::openWindow(const QStringList& simArguments, DesktopNotifier* notifier) {
    m_db->writeIni(iniPath());
    openDataModule();
    windowcalls::runBeside(m_dao->con);
    forgetSends();
    startSim(simArguments);
    m_window = std::make_unique<TfrmPrincipal>(*m_dao, notifier ? *notifier : m_notifier);
    m_window->show();
    m_answers = std::make_unique<NextAnswers>();
}

void WindowFixture::closeWindow() {
    m_answers.reset();
    if (m_window)
        m_window->_pausar = true;
    m_window.reset();
    m_dao.reset();
    m_sim.reset();
}
