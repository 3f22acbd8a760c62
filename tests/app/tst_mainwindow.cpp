// The main window with real widgets (offscreen), a real data module on the test database and
// real desktop notifications on the private session bus of this test.
#include "NotificationServer.h"
#include "TestDb.h"
#include "common/DesktopNotifier.h"
#include "common/funcoes.h"
#include "platform/FreedesktopNotifier.h"
#include "storage/uBotDAO.h"
#include "ui/Dialogs.h"
#include "ui/RunDisplay.h"
#include "ui/WindowCalls.h"
#include "ui/u_principal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The exact text closeIsRefusedUntilPaused expects, once for each refused attempt.
const QString CloseRefused = QStringLiteral("Pause a campanha para poder fechar.");

// The contrast ratio of two colours as the accessibility guidelines define it: 1 (none) to 21.
double contrast(QRgb a, QRgb b) {
    // Relative luminance of one colour, from 0 for black to 1 for white. The three weights add up
    // to 1, with green counting most because the eye is most sensitive to it.
    const auto luminance = [](QRgb c) {
        const auto channel = [](int v) {
            const double s = v / 255.0;
            // Undoes the sRGB curve, which is a straight line near black and a power curve above
            // it. A channel of 255 gives 1.0 and a channel of 0 gives 0.
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. The 0.05
    // keeps the divisor above zero: black and white give 1.05 / 0.05 = 21, two equal colours give
    // 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

// One database and one data module serve the whole run, while the window, its notifier and the
// recorded messages belong to a single test. The members are declared in order of dependence:
// destroyed in reverse, the window goes before the notifier and data module it was built on, and
// these go before the key protector, the folder and the database.
class TstMainWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    // Holds ERP.INI and the key folder, and supplies the socket path on which no bus listens.
    QTemporaryDir m_dir;
    std::unique_ptr<SecretProtector> m_protector;
    // Shared by all tests, so whatever a test changes in it stays until init() or another test
    // sets it again.
    std::unique_ptr<TBotDAO> m_dao;
    std::unique_ptr<DesktopNotifier> m_notifier;
    std::unique_ptr<TfrmPrincipal> m_window;
    // Collects the texts of the messages the window raises. It is new for each test and each data
    // row, so an empty texts() means that this row raised none.
    std::unique_ptr<NextAnswers> m_answers;

    // Builds the window under test and keeps it in m_window, where control(), memoText() and
    // requestClose() look for it. A second call destroys the previous window, so a reference taken
    // from an earlier call must no longer be used.
    TfrmPrincipal& makeWindow(
        std::unique_ptr<DesktopNotifier> notifier = std::make_unique<FreedesktopNotifier>()) {
        // The old window goes first: the assignment below destroys the notifier it was built on.
        m_window.reset();
        m_notifier = std::move(notifier);
        m_window = std::make_unique<TfrmPrincipal>(*m_dao, *m_notifier);
        return *m_window;
    }

    // Showing sets _pausar to true, so a test that needs it false must change it after this call.
    TfrmPrincipal& shownWindow() {
        TfrmPrincipal& w = makeWindow();
        w.show();
        return w;
    }

    // Finds a control by object name at any depth below the window; one of another type counts as
    // missing. It needs a window from makeWindow(). A missing control ends the whole test program
    // through qFatal, because QVERIFY can only return from a function without a result.
    template <typename T> T* control(const char* name) const {
        auto* found = m_window->findChild<T*>(QLatin1String(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }

    // The log's lines joined by line breaks. An empty log and a log of one empty line both read as
    // an empty string, so tests that must tell them apart also check logLineCount().
    QString memoText() const { return control<QPlainTextEdit>("Memo1")->toPlainText(); }

    // Asks the window to close the way the user can: from the window frame or the menu.
    void requestClose(const QString& how) {
        // Closing the QWindow takes the route of a request from the window system. The handle
        // exists only once the window has been shown, so this way needs shownWindow() first.
        if (how == QLatin1String("frame"))
            m_window->windowHandle()->close();
        else if (how == QLatin1String("QWidget::close"))
            m_window->close();
        else
            control<QAction>("Sai1")->trigger();
    }

private slots:
    // Runs once, in order of need: the ini file and the key protector must exist before the data
    // module is built from them.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_db = std::make_unique<TestDb>(QStringLiteral("mainwindow"));
        const QString ini = m_dir.filePath(QStringLiteral("ERP.INI"));
        m_db->writeIni(ini);
        m_protector = makeSodiumProtector(m_dir.filePath(QStringLiteral("keys")));
        QStringList messages;
        m_dao = std::make_unique<TBotDAO>(ini, *m_protector,
                                          [&messages](const QString& m) { messages << m; });
        windowcalls::runBeside(m_dao->con); // as in the program
        // Building the data module must not have reported anything, or the later tests would start
        // from a broken setup.
        QCOMPARE(messages, QStringList());
    }
    void init() {
        // The chosen campaign lives in the shared data module, so without this the 57 or 60 left
        // by one test would show up in the next.
        m_dao->disparo_atual = 0;
        m_answers = std::make_unique<NextAnswers>();
    }
    // Qt Test also runs this after a failed test. The window goes before the notifier it was built
    // on, and the message recorder outlasts both.
    void cleanup() {
        m_window.reset();
        m_notifier.reset();
        m_answers.reset();
    }
    void cleanupTestCase() { m_dao.reset(); }

    void showingSetsCaptionCampaignAndPause_data() {
        QTest::addColumn<qint32>("campanha");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no campaign chosen") << 0 << QStringLiteral("0");
        QTest::newRow("campaign 57") << 57 << QStringLiteral("57");
    }
    void showingSetsCaptionCampaignAndPause() {
        QFETCH(qint32, campanha);
        QFETCH(QString, shown);
        // Built but not yet shown: the caption has no version and _pausar is still false, which
        // proves that the values checked further down come from showing the window.
        TfrmPrincipal& w = makeWindow();
        QCOMPARE(w.windowTitle(), QStringLiteral("Chatbot TAVORIN ++ MARKETING"));
        QCOMPARE(w._pausar, false);
        QCOMPARE(w._conectado, false);

        // Chosen after the window is built, so the number on the button can only have been read
        // when it was shown.
        m_dao->disparo_atual = campanha;
        w.show();
        QCOMPARE(w.windowTitle(),
                 QStringLiteral("Chatbot TAVORIN ++ MARKETING Versão ") + VersaoExe());
        QCOMPARE(control<QAbstractButton>("numero_campanha")->text(), shown);
        QCOMPARE(w._pausar, true);
        QCOMPARE(w._conectado, false);
        QCOMPARE(control<QLabel>("lblStatus")->text(), QStringLiteral("OFFLINE"));
        QCOMPARE(control<QAbstractButton>("SpeedButton5")->text(), QStringLiteral("0"));
        QCOMPARE(w.logLineCount(), 0);
        QCOMPARE(control<QProgressBar>("Progress")->text(), QStringLiteral("0 (0%)"));

        // Every showing reads the chosen campaign again.
        w.hide();
        // A different number from the first showing: 57 becomes 60, and 0 becomes 3.
        m_dao->disparo_atual = campanha + 3;
        w.show();
        QCOMPARE(control<QAbstractButton>("numero_campanha")->text(),
                 QString::number(campanha + 3));
        QCOMPARE(m_answers->texts(), QStringList());
    }

    // Names, texts and design positions, and how each control follows a larger window.
    void controlsSitAtTheirPlacesAndFollowTheWindow_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("design");
        QTest::addColumn<QRect>("grown"); // the window 100 wider and 60 taller
        // A null string, not merely an empty one: it marks the rows whose widget has no text to
        // compare.
        const QString none;
        // Fills everything above the progress bar, so it takes up the whole growth: 920 + 100 wide
        // and 406 + 60 tall.
        QTest::newRow("Image3") << "Image3" << none << QRect(0, 0, 920, 406)
                                << QRect(0, 0, 1020, 466);
        // Its top left corner stays at (528, 8) while the right and bottom edges follow the
        // window.
        QTest::newRow("Image1") << "Image1" << none << QRect(528, 8, 384, 307)
                                << QRect(528, 8, 484, 367);
        QTest::newRow("SpeedButton1") << "SpeedButton1" << QStringLiteral("Iniciar serviço")
                                      << QRect(8, 8, 113, 22) << QRect(8, 8, 113, 22);
        QTest::newRow("SpeedButton2")
            << "SpeedButton2" << QStringLiteral("Iniciar disparo da campanha:")
            << QRect(161, 9, 177, 27) << QRect(161, 9, 177, 27);
        QTest::newRow("numero_campanha") << "numero_campanha" << QStringLiteral("0")
                                         << QRect(346, 10, 63, 22) << QRect(346, 10, 63, 22);
        QTest::newRow("SpeedButton3") << "SpeedButton3" << QStringLiteral("Parar serviço")
                                      << QRect(428, 9, 93, 26) << QRect(428, 9, 93, 26);
        QTest::newRow("SpeedButton4") << "SpeedButton4" << QStringLiteral("Qtde de registros :")
                                      << QRect(177, 49, 177, 22) << QRect(177, 49, 177, 22);
        QTest::newRow("SpeedButton5") << "SpeedButton5" << QStringLiteral("0")
                                      << QRect(350, 50, 57, 22) << QRect(350, 50, 57, 22);
        // Only the height follows, from 321 to 381. The width stays at 514, which leaves the extra
        // width to Image1 on its right.
        QTest::newRow("Memo1") << "Memo1" << none << QRect(8, 79, 514, 321)
                               << QRect(8, 79, 514, 381);
        // Keeps its height and stays on the bottom edge: 406 + 48 = 454 at the design size, 466 +
        // 48 = 514 in the grown window.
        QTest::newRow("Progress") << "Progress" << none << QRect(0, 406, 920, 48)
                                  << QRect(0, 466, 1020, 48);
    }
    void controlsSitAtTheirPlacesAndFollowTheWindow() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QRect, design);
        QFETCH(QRect, grown);
        TfrmPrincipal& w = shownWindow();
        // The positions are relative to the central widget, so its size is checked and not the
        // window's, which includes the menu bar.
        QCOMPARE(w.centralWidget()->size(), QSize(920, 454));
        QWidget* widget = w.centralWidget()->findChild<QWidget*>(name);
        QVERIFY(widget);
        if (!text.isNull())
            QCOMPARE(widget->property("text").toString(), text);
        QCOMPARE(widget->geometry(), design);

        // The menu bar keeps its height, so the central widget must gain exactly what the window
        // gains: 920 x 454 becomes 1020 x 514.
        w.resize(w.size() + QSize(100, 60));
        QCOMPARE(w.centralWidget()->size(), QSize(1020, 514));
        QCOMPARE(widget->geometry(), grown);
    }

    // The two labels keep their place but never cut their text, whatever font stands in for
    // the design's: the status grows leftwards from its right edge, the heading rightwards.
    void labelsShowTheirWholeText_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("design");
        QTest::addColumn<bool>("growsLeft");
        const QRect status(31, 29, 56, 21);
        QTest::newRow("status at start")
            << "lblStatus" << QStringLiteral("OFFLINE") << status << true;
        QTest::newRow("status on line")
            << "lblStatus" << QStringLiteral("ON LINE") << status << true;
        QTest::newRow("status off line")
            << "lblStatus" << QStringLiteral("OFF LINE") << status << true;
        QTest::newRow("log heading")
            << "Label3" << QStringLiteral("Log atendimentos") << QRect(8, 56, 121, 21) << false;
    }
    void labelsShowTheirWholeText() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QRect, design);
        QFETCH(bool, growsLeft);
        TfrmPrincipal& w = shownWindow();
        auto* label = w.centralWidget()->findChild<QLabel*>(name);
        QVERIFY(label);
        // The first status row already has its text, so it checks the geometry the window starts
        // with. For the others, the new text posts a layout request, which is delivered at once so
        // that the geometry read next is up to date.
        if (label->text() != text) {
            label->setText(text);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        const QRect at = label->geometry();
        // The design's width is a minimum: a label becomes wider only when its text in the present
        // font needs more.
        QCOMPARE(at.width(), std::max(design.width(), label->sizeHint().width()));
        // The edge that must not move is the right one for the status and the left one for the
        // heading. The status has its right edge at 31 + 56 - 1 = 86, so a text needing 70 pixels
        // would start at 17 instead of 31.
        QCOMPARE(growsLeft ? at.right() : at.left(), growsLeft ? design.right() : design.left());
        QCOMPARE(at.top(), design.top());
        QCOMPARE(at.height(), design.height());
    }

    // Pointed at, the flat buttons that act keep their white text on a dark tint (not a light
    // panel); the two numbers that only show something do not change at all.
    void flatButtonsWhenPointedAt_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("acts");
        QTest::newRow("Iniciar serviço") << "SpeedButton1" << true;
        QTest::newRow("Qtde de registros") << "SpeedButton4" << true;
        QTest::newRow("campaign number") << "numero_campanha" << false;
        QTest::newRow("contacts count") << "SpeedButton5" << false;
    }
    void flatButtonsWhenPointedAt() {
        QFETCH(QString, name);
        QFETCH(bool, acts);
        TfrmPrincipal& w = shownWindow();
        // Pointing and grabbing need a window that is really on the screen, even an offscreen one.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QWidget* client = w.centralWidget();
        auto* button = client->findChild<QToolButton*>(name);
        QVERIFY(button);
        // Grabs the button's area from its parent, so the picture also holds what shows through a
        // flat button from behind.
        const QImage before = client->grab(button->geometry()).toImage();

        // The move goes to the parent at the button's centre, and Qt's hover state is settled once
        // the events below are processed.
        QTest::mouseMove(client, button->geometry().center());
        QCoreApplication::processEvents();
        const QImage pointed = client->grab(button->geometry()).toImage();
        if (!acts) {
            // A number must not even count as pointed at; comparing the pictures alone would miss
            // a hover state that happens to look the same.
            QVERIFY(!button->underMouse());
            QCOMPARE(pointed, before);
            return;
        }
        QVERIFY(button->underMouse());
        QVERIFY(pointed != before); // it shows that it can be clicked
        // The commonest colour is the button's face; the text on it is white.
        QHash<QRgb, int> counts;
        int white = 0;
        for (int y = 0; y < pointed.height(); ++y) {
            for (int x = 0; x < pointed.width(); ++x) {
                const QRgb pixel = pointed.pixel(x, y);
                ++counts[pixel];
                // Adds 1 for a nearly white pixel and 0 otherwise. The margin below 255 lets
                // slightly blended pixels of the letters count too.
                white += qRed(pixel) > 240 && qGreen(pixel) > 240 && qBlue(pixel) > 240;
            }
        }
        // The iterators of a QHash compare by value, here the number of pixels, and key() then
        // gives the colour that has the most.
        const QRgb face = std::max_element(counts.cbegin(), counts.cend()).key();
        QVERIFY2(white > 20, "no white text");
        // 4.5 is the least contrast the accessibility guidelines accept for text of normal size. A
        // light panel under white text would come out close to 1.
        QVERIFY2(contrast(face, qRgb(255, 255, 255)) >= 4.5,
                 qPrintable(QColor(face).name() + QStringLiteral(" under white text")));
    }

    void menuHoldsSettingsAndExit() {
        shownWindow();
        auto* menu = control<QMenu>("Menu1");
        QCOMPARE(m_window->menuBar()->objectName(), QStringLiteral("MainMenu1"));
        QCOMPARE(menu->title(), QStringLiteral("Menu"));
        const QList<QAction*> entries = menu->actions();
        // With exactly four entries, entries.last() below is the fourth, so the order of the whole
        // menu is fixed.
        QCOMPARE(entries.size(), 4);
        QCOMPARE(entries[0]->objectName(), QStringLiteral("Impressora1"));
        QCOMPARE(entries[0]->text(), QStringLiteral("Configuração"));
        QCOMPARE(entries[1]->text(), QStringLiteral("Prévia da campanha"));
        QCOMPARE(entries[2]->text(), QStringLiteral("Resultados da campanha"));
        QCOMPARE(entries.last()->objectName(), QStringLiteral("Sai1"));
        QCOMPARE(entries.last()->text(), QStringLiteral("Sair"));
    }

    // Showing leaves _pausar true, so a window in which nothing has been started closes at once
    // and without a message.
    void closeRightAfterShowSucceeds() {
        TfrmPrincipal& w = shownWindow();
        QVERIFY(w.close());
        QVERIFY(!w.isVisible());
        QCOMPARE(m_answers->texts(), QStringList());
    }

    void closeIsRefusedUntilPaused_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("window frame") << QStringLiteral("frame");
        QTest::newRow("close()") << QStringLiteral("QWidget::close");
        QTest::newRow("menu Sair") << QStringLiteral("Sai1");
    }
    void closeIsRefusedUntilPaused() {
        QFETCH(QString, how);
        TfrmPrincipal& w = shownWindow();
        // Set after showing, which would otherwise turn it back to true and let the first attempt
        // succeed.
        w._pausar = false;

        requestClose(how);
        QCOMPARE(m_answers->texts(), QStringList{CloseRefused});
        QVERIFY(w.isVisible());
        // A second attempt proves that a refusal changes nothing: the window stays and the same
        // message comes again.
        requestClose(how);
        QCOMPARE(m_answers->texts(), (QStringList{CloseRefused, CloseRefused}));
        QVERIFY(w.isVisible());

        w._pausar = true;
        requestClose(how);
        QVERIFY(!w.isVisible());
        // Still the two refusals: the close that succeeds adds no message.
        QCOMPARE(m_answers->texts().size(), 2);
    }

    void stampedLogLinesCarryTheLocalTime() {
        TfrmPrincipal& w = shownWindow();
        const QDateTime now = QDateTime::currentDateTime();
        // The stamp has whole seconds, so the lower limit drops its milliseconds. For a line
        // written at 10:00:00.750 the stamp reads 10:00:00, which would otherwise count as too
        // early.
        const QDateTime before = now.addMSecs(-now.time().msec());
        w.logLineStamped(QStringLiteral("CAMPANHA PAUSADA....."));
        const QDateTime after = QDateTime::currentDateTime();

        const QString line = memoText();
        // Anchored at both ends, so neither a second line nor text around the entry passes.
        const QRegularExpression form(QStringLiteral(
            "^(\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d) - CAMPANHA PAUSADA\\.{5}$"));
        const QRegularExpressionMatch m = form.match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        // Local time (the test runs in São Paulo time, away from UTC).
        const QDateTime stamp =
            QDateTime::fromString(m.captured(1), QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        // The stamp is read back as local time, so one written in UTC would lie three hours after
        // the upper limit and fail.
        QVERIFY2(stamp >= before && stamp <= after, qPrintable(line));
        QCOMPARE(w.logLineCount(), 1);
    }

    void logCountsItsLines_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << QStringList() << 0 << QString();
        QTest::newRow("one line") << QStringList{QStringLiteral("a")} << 1 << QStringLiteral("a");
        // Has the same text as the empty log above; only the count tells them apart, so it cannot
        // be derived from the text alone.
        QTest::newRow("one empty line") << QStringList{QString()} << 1 << QString();
        // Two empty lines leave a single line break between them, one fewer than the count.
        QTest::newRow("two empty lines")
            << QStringList{QString(), QString()} << 2 << QStringLiteral("\n");
        QTest::newRow("three lines")
            << QStringList{QStringLiteral("Inciando validações/disparos..."), QString(),
                           QStringLiteral("c")}
            << 3 << QStringLiteral("Inciando validações/disparos...\n\nc");
        // One entry is one line: a line break in it (from a name, a reply) is a blank.
        QTest::newRow("a line holding a line break")
            << QStringList{QStringLiteral("a\nb")} << 1 << QStringLiteral("a b");
    }
    void logCountsItsLines() {
        QFETCH(QStringList, lines);
        QFETCH(int, count);
        QFETCH(QString, text);
        TfrmPrincipal& w = shownWindow();
        for (const QString& line : lines)
            w.logLine(line);
        QCOMPARE(w.logLineCount(), count);
        QCOMPARE(memoText(), text);

        // Cleared, the log starts over from its first line.
        w.clearLog();
        QCOMPARE(w.logLineCount(), 0);
        w.logLine(QStringLiteral("novo"));
        QCOMPARE(w.logLineCount(), 1);
        QCOMPARE(memoText(), QStringLiteral("novo"));
    }

    // Tries typing, deleting and pasting with the focus in the log; none may change the text,
    // though it must stay selectable with the mouse.
    void theUserCannotEditTheLog() {
        TfrmPrincipal& w = shownWindow();
        w.logLine(QStringLiteral("linha"));
        auto* memo = control<QPlainTextEdit>("Memo1");
        memo->setFocus();
        QTest::keyClicks(memo, QStringLiteral("xyz"));
        QTest::keyClick(memo, Qt::Key_Backspace);
        QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(memoText(), QStringLiteral("linha"));
        QVERIFY(memo->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    }

    // The log shows no text cursor, also with the focus in it, and its text can still be
    // selected and copied with the keyboard.
    void logShowsNoTextCursor() {
        TfrmPrincipal& w = shownWindow();
        w.logLine(QStringLiteral("linha"));
        auto* memo = control<QPlainTextEdit>("Memo1");
        // A widget has the keyboard focus only in the active window, so the checks of hasFocus()
        // below depend on this.
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // The log is the window's only control that takes the focus: it has it by now.
        memo->clearFocus();
        QTRY_VERIFY(!memo->hasFocus());
        // The picture to compare with: a text cursor, or any other sign of focus inside the text
        // area, would make the later one differ.
        const QImage unfocused = memo->viewport()->grab().toImage();
        memo->setFocus();
        QTRY_VERIFY(memo->hasFocus());
        QCOMPARE(memo->viewport()->grab().toImage(), unfocused);

        // Selecting comes after the pictures are compared, because the highlight would change the
        // text area.
        QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(memo->textCursor().selectedText(), QStringLiteral("linha"));
        // Emptied first, so the text found afterwards can only come from this copy.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("linha"));
    }

    void progressShowsPositionAndPercentage_data() {
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("text");
        QTest::newRow("start of 250") << 250 << 0 << QStringLiteral("0 (0%)");
        QTest::newRow("25 of 250") << 250 << 25 << QStringLiteral("25 (10%)");
        // The percentage is cut to a whole number: 1 / 7 is 14.28 %, shown as 14%.
        QTest::newRow("1 of 7") << 7 << 1 << QStringLiteral("1 (14%)");
        QTest::newRow("last of 3") << 3 << 3 << QStringLiteral("3 (100%)");
    }
    void progressShowsPositionAndPercentage() {
        QFETCH(int, maximum);
        QFETCH(int, position);
        QFETCH(QString, text);
        TfrmPrincipal& w = shownWindow();
        // The range comes before the position, since a QProgressBar ignores a value outside its
        // present range.
        w.setProgressRange(maximum);
        w.setProgressPosition(position);
        // The count on SpeedButton5 is set apart from the bar's maximum; the test merely gives
        // both the same number.
        w.setPendingCount(maximum);
        auto* bar = control<QProgressBar>("Progress");
        QCOMPARE(bar->text(), text);
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), maximum);
        QCOMPARE(control<QAbstractButton>("SpeedButton5")->text(), QString::number(maximum));
    }

    // A batch pause counts down on the bar, second by second, so the waiting window does not
    // look stuck; the bar drops the count when the pause is over.
    void aBatchPauseCountsDownOnTheBar() {
        TfrmPrincipal& w = shownWindow();
        RunDisplay display(w);
        // Four contacts with one done give the "1 (25%)" that must stay on the bar in front of the
        // countdown.
        display.startProgress(4);
        display.advanceProgress();
        auto* bar = control<QProgressBar>("Progress");
        display.beginBatchPause(1500);
        const QString during = bar->text();
        // A pause of 1500 ms may start at 1 or 2 seconds, depending on rounding and on the time
        // already gone, so both are accepted.
        QVERIFY2(QRegularExpression(
                     QStringLiteral("^1 \\(25%\\) - pausa entre lotes; recomeça em 0:00:0[12]$"))
                     .match(during)
                     .hasMatch(),
                 qPrintable(during));
        // Runs the event loop until the countdown reaches its last second. The ten seconds are
        // only a limit for a slow machine.
        QTRY_VERIFY2_WITH_TIMEOUT(bar->text().endsWith(QStringLiteral("recomeça em 0:00:01")),
                                  qPrintable(bar->text()), 10000);
        display.endBatchPause();
        QVERIFY2(!bar->text().contains(QStringLiteral("pausa")), qPrintable(bar->text()));
    }

    void avisoReachesTheNotificationServer() {
        NotificationServer server;
        QVERIFY(server.start());
        // Connected before the message is sent, so the signal cannot be missed. The server lives
        // on this thread and answers only while wait() runs the event loop.
        QSignalSpy received(&server, &NotificationServer::received);
        TfrmPrincipal& w = shownWindow();

        w.Aviso(QStringLiteral("Disparos efetuados com sucesso!"),
                QStringLiteral("DISPARO WHATSAP"));
        // Sent without waiting: the server (on this thread) cannot have answered yet.
        QVERIFY(server.calls.isEmpty());
        QVERIFY(received.wait());

        QCOMPARE(server.calls.size(), 1);
        const NotificationServer::Call& call = server.calls.constFirst();
        // The words passed once as the title stand twice in the summary.
        QCOMPARE(call.summary, QStringLiteral("<< DISPARO WHATSAP DISPARO WHATSAP >>"));
        QCOMPARE(call.body, QStringLiteral("Disparos efetuados com sucesso!"));
        QCOMPARE(call.hints.value(QStringLiteral("suppress-sound")), QVariant(true));
        QCOMPARE(call.hints.value(QStringLiteral("x-kestrova-name")).toString(),
                 QStringLiteral("TAVORIN WHATSAP DISPARO WHATSAP"));
        QCOMPARE(call.appName, QStringLiteral("Kestrova"));
        // The desktop shows the program's icon and name from its desktop entry.
        QCOMPARE(call.icon, QStringLiteral("br.com.kestrova.Kestrova"));
        QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")).toString(),
                 QStringLiteral("br.com.kestrova.Kestrova"));
        // In the desktop notification protocol, 0 asks for a new notification instead of replacing
        // an earlier one.
        QCOMPARE(call.replacesId, 0u);
        QCOMPARE(call.actions, QStringList());
        // -1 leaves it to the server to decide how long the notification stays.
        QCOMPARE(call.expireTimeout, -1);
        QCOMPARE(m_answers->texts(), QStringList());
    }

    // Notification servers read a markup subset in the body: outside text in it is escaped
    // (shown as written, nothing loaded), and its controls neutralised as in the log.
    void avisoBodyIsPlainText() {
        NotificationServer server;
        QVERIFY(server.start());
        QSignalSpy received(&server, &NotificationServer::received);
        TfrmPrincipal& w = shownWindow();
        w.Aviso(QStringLiteral("<img src=\"/dev/zero\"><b>Ana</b> & Cia\u202E"),
                QStringLiteral("DISPARO WHATSAP"));
        QVERIFY(received.wait());
        // The angle brackets, quotes and ampersand arrive as entities, and the right-to-left
        // override after "Cia" arrives as a blank.
        QCOMPARE(server.calls.constFirst().body,
                 QStringLiteral("&lt;img src=&quot;/dev/zero&quot;&gt;&lt;b&gt;Ana&lt;/b&gt; "
                                "&amp; Cia "));
    }

    void avisoWithoutNotificationsRaisesNothing_data() {
        QTest::addColumn<bool>("busThere");
        QTest::newRow("no notification service on the bus") << true;
        QTest::newRow("no bus at all") << false;
    }
    void avisoWithoutNotificationsRaisesNothing() {
        QFETCH(bool, busThere);
        // Any warning that mentions the bus or notifications fails the running test, so a missing
        // service must be handled without one.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("bus|notif"),
                                                QRegularExpression::CaseInsensitiveOption));
        // A connection under its own name leaves the session connection the other tests use alone.
        const QString busName = QStringLiteral("aviso-bus");
        const QDBusConnection bus =
            busThere ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, busName)
                     : QDBusConnection::connectToBus(QStringLiteral("unix:path=") +
                                                         m_dir.filePath(QStringLiteral("no-bus")),
                                                     busName);
        QCOMPARE(bus.isConnected(), busThere);
        // Makes sure the row tests what its name says: no server of an earlier test may still hold
        // the service name.
        if (busThere)
            QVERIFY(!bus.interface()->isServiceRegistered(NotificationServer::Service).value());

        TfrmPrincipal& w = makeWindow(std::make_unique<FreedesktopNotifier>(bus));
        w.show();
        w.Aviso(QStringLiteral("Nenhum disparo a ser efetuado!"),
                QStringLiteral("DISPARO WHATSAP"));
        // A second message shows that the first one, which reached nobody, does not stop later
        // ones.
        w.Aviso(QStringLiteral("Disparos efetuados com sucesso!"),
                QStringLiteral("DISPARO WHATSAP"));
        // A round trip to the bus after the calls: their error replies have come back by now.
        if (busThere)
            QVERIFY(bus.interface()->isServiceRegistered(NotificationServer::Service).isValid());
        // Lets the error replies be handled now, so that a warning or message they cause falls
        // within this test.
        QCoreApplication::processEvents();

        QVERIFY(w.isVisible());
        QCOMPARE(m_answers->texts(), QStringList());
        w.logLine(QStringLiteral("segue"));
        QCOMPARE(w.logLineCount(), 1);
        // The window and its notifier go before the connection is closed, because the notifier was
        // built on it.
        m_window.reset();
        m_notifier.reset();
        QDBusConnection::disconnectFromBus(busName);
    }
};

int main(int argc, char* argv[]) {
    // Local time away from UTC, so a time stamp in the wrong zone shows.
    qputenv("TZ", "America/Sao_Paulo");
    // Built after the zone is set, which is why this program has its own main. The test object
    // comes after the application and so is destroyed before it, as widgets must be.
    QApplication app(argc, argv);
    TstMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
