// The results and preview windows on the screens of an office: 1366 x 768 at a scale of 1.5
// with window frames (this test's first run) and full HD (its second). Each opens inside the
// screen's available area, frame included, with its buttons in view; the results window's
// chart has its labels whole, and on the larger screen it takes the room the screen gives.
#include "SettingsEnv.h"
#include "ui/CampaignResults.h"
#include "ui/PreviewWindow.h"

#include <QAbstractAxis>
#include <QChart>
#include <QChartView>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString Fixture = uR"(
delete from whatsap_disparo_contatos; delete from whatsap_contatos;
delete from whatsap_disparo where campanha = 4;
insert into whatsap_disparo (codigo, campanha, titulo, status, empresa) values
  (40, 4, 'Quatro', 'A', 1);
insert into whatsap_contatos (codigo, nome, telefone, whatsapp, ativo) values
  (1, 'Ana', '11900000001', 'S', 'S'), (2, 'Bruno', '11900000002', 'S', 'N'),
  (3, 'Carla', '11900000003', 'S', 'S'), (4, 'Davi', '11900000004', 'S', 'S');
insert into whatsap_disparo_contatos (disparo, contato, enviado, data, hora) values
  (40, 1, 'S', '2026-02-01', '09:00:00'), (40, 2, 'C', '2026-02-01', '10:00:00'),
  (40, 3, 'C', '2026-02-01', '10:05:00'), (40, 4, 'N', null, null);
)"_s;

QString describe(const QRect& r) {
    return u"%1,%2 %3x%4"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The window's frame lies inside the screen's available area, and each of `buttons` is wholly
// in view.
void verifyOnScreen(const QWidget& window, std::initializer_list<const char*> buttons) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // At the latest once a frame that a window manager adds as the window appears has come.
    QTRY_VERIFY2_WITH_TIMEOUT(
        area.contains(window.frameGeometry()),
        qPrintable(u"%1: frame %2 outside %3"_s.arg(
            window.objectName(), describe(window.frameGeometry()), describe(area))),
        5000);
    for (const char* name : buttons) {
        const auto* button = child<QPushButton>(&window, name);
        QVERIFY2(button->visibleRegion() == QRegion(button->rect()), name);
    }
}

} // namespace

class TstCampaignWindows : public QObject {
    Q_OBJECT

    SettingsEnv env;

private slots:
    void initTestCase() {
        QVERIFY(env.dir.isValid());
        env.start(u"campaignwindows"_s);
        env.freshStart();
        env.db->exec(Fixture);
        QVERIFY(env.dao->Login(u"um"_s, u"senha1"_s));
    }

    void opensInsideTheScreenAndGrowsWithIt() {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget parent;
        parent.resize(400, 300);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        CampaignResultsWindow* window = openCampaignResults(parent, *env.dao, 4);
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));

        verifyOnScreen(*window, {"btnReabrir", "btnExportar", "btnAtualizar", "btnFechar"});
        const QRect frame = window->frameGeometry();
        for (const QAbstractAxis* axis : child<QChartView>(window, "grafico")->chart()->axes())
            QVERIFY(!axis->labelsTruncated());
        // Most of a large screen, for the list of contacts and the chart.
        if (area.width() >= 1500) {
            QVERIFY2(frame.width() >= area.width() * 6 / 10 &&
                         frame.height() >= area.height() * 6 / 10,
                     qPrintable(describe(frame)));
        }
        window->close();
    }

    void previewOpensInsideTheScreen() {
        QWidget parent;
        parent.resize(400, 300);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        env.dao->disparo_atual = 4;
        openCampaignPreview(
            &parent, *env.dao,
            [](const QString&, const QString&, const QString&, const QString&, const QString&,
               const QString&) { return SendOutcome{}; },
            [](const QString&) {});
        auto* window = parent.findChild<PreviewWindow*>();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        verifyOnScreen(*window, {"btnRefresh", "btnSendTest"});
        window->close();
    }
};

QTEST_MAIN(TstCampaignWindows)
#include "tst_campaignwindows.moc"
