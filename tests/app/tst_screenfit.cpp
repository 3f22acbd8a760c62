// The program's windows on a screen smaller than they were designed for: 1366 x 768 pixels at
// a scale of 1.5 (this test's environment), about 910 x 512 in the windows' units. Each one
// opens inside the screen's available area, frame included, and its buttons can be scrolled
// into view.
#include "../browser/WhileOpen.h"
#include "common/DesktopNotifier.h"
#include "platform/FreedesktopNotifier.h"
#include "storage/SecretProtector.h"
#include "storage/uBotDAO.h"
#include "ui/Configuracao.h"
#include "ui/Dialogs.h"
#include "ui/u_principal.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

QString describe(const QRect& r) {
    return u"%1,%2 %3x%4"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QRect availableArea() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// The window's frame lies inside the screen's available area, at the latest once a frame that
// a window manager adds as the window appears has come.
void verifyInside(const QWidget& window) {
    QTRY_VERIFY2_WITH_TIMEOUT(
        availableArea().contains(window.frameGeometry()),
        qPrintable(u"%1: frame %2 outside %3"_s.arg(
            window.objectName(), describe(window.frameGeometry()), describe(availableArea()))),
        5000);
}

// `button` can be brought into view: scrolled to when it sits in a scroll area, it is then
// wholly visible inside its window.
void verifyReachable(QWidget& button) {
    for (QWidget* up = button.parentWidget(); up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up); area && area->widget())
            area->ensureWidgetVisible(&button, 0, 0);
    }
    const QRect inWindow(button.mapTo(button.window(), QPoint()), button.size());
    QVERIFY2(
        button.window()->rect().contains(inWindow),
        qPrintable(u"%1 at %2 outside the window"_s.arg(button.objectName(), describe(inWindow))));
    QCOMPARE(button.visibleRegion(), QRegion(button.rect()));
}

} // namespace

class TstScreenFit : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<SecretProtector> m_protector;
    std::unique_ptr<TBotDAO> m_dao;

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY2(availableArea().width() < 1000 && availableArea().height() < 600,
                 qPrintable(u"the screen is not small: "_s + describe(availableArea())));
        m_protector = makeSodiumProtector(m_dir.filePath(u"keys"_s));
        // No database is reached: nobody logs in.
        m_dao = std::make_unique<TBotDAO>(m_dir.filePath(u"ERP.INI"_s), *m_protector,
                                          [](const QString&) {});
    }
    void cleanupTestCase() { m_dao.reset(); }

    // Gravar and Cancelar sit at the bottom right of the Configurações tab, the part of the
    // window that a too small screen cut off.
    void settingsWindow() {
        NextAnswers answerer;
        TForm_configuracao form(*m_dao, nullptr);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.findChild<QTabWidget*>(u"PageControl"_s)->setCurrentIndex(1);
        verifyInside(form);
        for (const char* name : {"Button1", "Button2", "btnTestConnection"}) {
            auto* button = form.findChild<QAbstractButton*>(QLatin1String(name));
            QVERIFY(button);
            verifyReachable(*button);
        }
        QCOMPARE(answerer.texts(), QStringList());
    }

    void mainWindow() {
        FreedesktopNotifier notifier;
        TfrmPrincipal window(*m_dao, notifier);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        verifyInside(window);
        for (const char* name : {"SpeedButton1", "SpeedButton2", "SpeedButton3"}) {
            auto* button = window.findChild<QAbstractButton*>(QLatin1String(name));
            QVERIFY(button);
            verifyReachable(*button);
        }
    }

    // Its page scrolls by itself: the window only has to fit, title bar and close button
    // included. A window manager that adds the frame only as the window appears may keep the
    // window where it was put, with the title bar above it, off the screen: the window comes
    // back inside.
    void browserWindow() {
        whileOpen(u"Conectar..."_s, u"http://127.0.0.1:9/"_s, [](TForm_NavegadorChrome& form) {
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            verifyInside(form);
            // Framed at 1.5, once the window manager's frame has come.
            QTRY_VERIFY_WITH_TIMEOUT(form.frameGeometry().top() < form.geometry().top(), 5000);
            // Smaller than the screen and away from its top, so that where it comes back to
            // tells.
            form.resize(600, 400);
            form.move(availableArea().center() - QPoint(300, 200));
            QTRY_VERIFY(form.frameGeometry().top() > availableArea().top());
            form.windowHandle()->setFramePosition(availableArea().topLeft() + QPoint(200, -30));
            QTRY_VERIFY2(form.frameGeometry().top() == availableArea().top() &&
                             availableArea().contains(form.frameGeometry()),
                         qPrintable(describe(form.frameGeometry())));
        });
    }
};

QTEST_MAIN(TstScreenFit)
#include "tst_screenfit.moc"
