// The Campanhas tab of "Login / Configurações" with real widgets (offscreen) on the test
// database: the list by status, the choice of the campaign, and the opening from the main
// window.
#include "ModalAnswerer.h"
#include "SettingsEnv.h"
#include "common/DesktopNotifier.h"
#include "ui/Dialogs.h"
#include "ui/u_principal.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

namespace {

const QString NeedLogin = QStringLiteral("Você precisa logar para poder visualizar as campanhas.");
const QString Refused = QStringLiteral("A campanha está pausada ou encerrada! ");
constexpr int CodigoColumn = 2;

QList<int> listedCodigos(const QWidget& form) {
    const QAbstractItemModel* model = child<QTableView>(&form, "DBGrid2")->model();
    QList<int> codigos;
    for (int r = 0; r < model->rowCount(); ++r)
        codigos << model->index(r, CodigoColumn).data().toInt();
    return codigos;
}

void chooseFilter(const QWidget& form, const QString& caption) {
    for (auto* item : child<QWidget>(&form, "rfiltro")->findChildren<QRadioButton*>()) {
        if (item->text() == caption) {
            QTest::mouseClick(item, Qt::LeftButton);
            return;
        }
    }
    qFatal("no filter item %s", qPrintable(caption));
}

// Right-clicks the row of `codigo` in the list, as the user does before choosing the menu item.
void rightClickRow(const QWidget& form, int codigo) {
    auto* grid = child<QTableView>(&form, "DBGrid2");
    const int row = int(listedCodigos(form).indexOf(codigo));
    if (row < 0)
        qFatal("codigo %d not listed", codigo);
    const QPoint at = grid->visualRect(grid->model()->index(row, 0)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &event);
}

// Chooses "Definir esta campanha para disparos" in the open pop-up menu with the mouse.
void clickMenuItem(const QWidget& form) {
    auto* menu = child<QMenu>(&form, "PopupMenu1");
    QTRY_VERIFY(menu->isVisible());
    auto* item = child<QAction>(&form, "Iniciardisparos1");
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
}

} // namespace

class TstSettingsCampaigns : public QObject {
    Q_OBJECT

    SettingsEnv env;

    std::unique_ptr<TForm_configuracao> openLoggedIn(const QString& usuario, const QString& senha) {
        if (!env.dao->Login(usuario, senha))
            qFatal("login failed");
        auto form = env.makeForm();
        form->show();
        return form;
    }

private slots:
    void initTestCase() {
        QVERIFY(env.dir.isValid());
        env.start(QStringLiteral("settings_campaigns"));
    }
    void init() { env.freshStart(); }

    // Highest campaign first, then highest codigo; "Todos" lists every letter, also those no
    // filter names (bound as the empty text, a null would list nothing).
    void listOrderAndFilters_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QList<int>>("codigos");
        QTest::newRow("Todos") << "Todos" << QList<int>{91, 90, 71, 70, 95};
        QTest::newRow("Novos") << "Novos" << QList<int>{70};
        QTest::newRow("Pausados") << "Pausados" << QList<int>{90};
        QTest::newRow("Finalizados") << "Finalizados" << QList<int>{71};
    }
    void listOrderAndFilters() {
        QFETCH(QString, filter);
        QFETCH(QList<int>, codigos);
        NextAnswers answers;
        auto form = openLoggedIn(QStringLiteral("um"), QStringLiteral("senha1"));
        // Every opening starts with "Todos" and the whole list.
        QVERIFY(child<QRadioButton>(form.get(), "rfiltro0")->isChecked());
        QCOMPARE(listedCodigos(*form), (QList<int>{91, 90, 71, 70, 95}));

        chooseFilter(*form, filter == QLatin1String("Novos") ? QStringLiteral("Pausados")
                                                             : QStringLiteral("Novos"));
        chooseFilter(*form, filter);
        QCOMPARE(listedCodigos(*form), codigos);
        QVERIFY(answers.texts().isEmpty());
    }

    // A campaign title from the database with a line break and a right-to-left override shows
    // on one line, in order; editing sees the title as it is.
    void outsideTextIsNeutralisedInTheGrid() {
        env.db->exec(
            QStringLiteral("update whatsap_disparo set titulo = concat('Ofe', "
                           "char(10), 'rta', _utf8mb4 x'E280AE', 'ab') where codigo = 70"));
        NextAnswers answers;
        auto form = openLoggedIn(QStringLiteral("um"), QStringLiteral("senha1"));
        const QAbstractItemModel* model = child<QTableView>(form.get(), "DBGrid2")->model();
        const int row = int(listedCodigos(*form).indexOf(70));
        QVERIFY(row >= 0);
        const QModelIndex title = model->index(row, 4);
        QCOMPARE(title.data().toString(), QStringLiteral("Ofe rta ab"));
        QCOMPARE(title.data(Qt::EditRole).toString(), QStringLiteral("Ofe\nrta\u202Eab"));
    }

    // At the window's designed size every column is in view without scrolling: the title
    // column gives way, the others keep their widths; a wider window widens the title again.
    void everyColumnInViewAtTheDesignedSize() {
        NextAnswers answers;
        auto form = openLoggedIn(QStringLiteral("um"), QStringLiteral("senha1"));
        QCOMPARE(form->size(), QSize(1008, 495));
        auto* grid = child<QTableView>(form.get(), "DBGrid2");
        QVERIFY(grid->isVisible());
        QHeaderView* header = grid->horizontalHeader();
        QCOMPARE(header->count(), 6);
        const auto allInView = [&] {
            QCoreApplication::sendPostedEvents();
            return grid->horizontalScrollBar()->maximum() == 0 &&
                   header->sectionViewportPosition(5) + header->sectionSize(5) <=
                       grid->viewport()->width();
        };
        QVERIFY(allInView());
        QCOMPARE(header->sectionSize(1), 59);  // status
        QCOMPARE(header->sectionSize(5), 274); // lista
        const int titulo = header->sectionSize(4);
        QVERIFY(titulo >= header->sectionSizeHint(4));

        form->resize(1208, 495);
        QVERIFY(allInView());
        QCOMPARE(header->sectionSize(4), titulo + 200);
        QCOMPARE(header->sectionSize(5), 274);
    }

    // A right-click makes the row current; "E" and "P" are refused and drop any earlier
    // choice, every other letter is chosen and closes the window.
    void chooseCampaign_data() {
        QTest::addColumn<int>("codigo");
        QTest::addColumn<int>("before");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("closed");
        QTest::newRow("U (paused) allowed") << 90 << 0 << "Campanha: 9" << 9 << true;
        QTest::newRow("A allowed") << 70 << 9 << "Campanha: 7" << 7 << true;
        QTest::newRow("other letter allowed") << 95 << 0 << "Campanha: 3" << 3 << true;
        QTest::newRow("E refused, earlier choice dropped") << 71 << 9 << Refused << 0 << false;
        QTest::newRow("P refused, earlier choice dropped") << 91 << 3 << Refused << 0 << false;
    }
    void chooseCampaign() {
        QFETCH(int, codigo);
        QFETCH(int, before);
        QFETCH(QString, message);
        QFETCH(int, after);
        QFETCH(bool, closed);
        env.dao->disparo_atual = before;
        NextAnswers answers;
        auto form = openLoggedIn(QStringLiteral("um"), QStringLiteral("senha1"));
        QVERIFY(QTest::qWaitForWindowActive(form.get()));

        rightClickRow(*form, codigo);
        QCOMPARE(env.dao->qcampanhas.asInteger(QStringLiteral("codigo")), codigo);
        clickMenuItem(*form);

        QCOMPARE(answers.texts(), QStringList{message});
        QCOMPARE(env.dao->disparo_atual, after);
        QCOMPARE(form->isVisible(), !closed);
        // Choosing writes nothing.
        QCOMPARE(env.db->scalar(QStringLiteral("select group_concat(status order by codigo) "
                                               "from whatsap_disparo")),
                 QStringLiteral("A,E,A,E,U,P,X"));
    }

    // Without a row the status is empty and the campaign 0: "Campanha: 0", and the window
    // closes.
    void menuWithoutRows_data() {
        QTest::addColumn<QString>("usuario");
        QTest::newRow("company without campaigns") << "dois";
        QTest::newRow("list never loaded") << "";
    }
    void menuWithoutRows() {
        QFETCH(QString, usuario);
        env.dao->disparo_atual = 9;
        NextAnswers answers;
        auto form =
            usuario.isEmpty() ? env.makeForm() : openLoggedIn(usuario, QStringLiteral("senha2"));
        form->show();
        QCOMPARE(env.dao->qcampanhas.isActive(), !usuario.isEmpty());
        child<QAction>(form.get(), "Iniciardisparos1")->trigger();
        QCOMPARE(answers.texts(), QStringList{QStringLiteral("Campanha: 0")});
        QCOMPARE(env.dao->disparo_atual, 0);
        QVERIFY(!form->isVisible());
    }

    // With nobody logged in the tab asks for a login and loads nothing; the filter still lists
    // the campaigns of company 0, without a message.
    void withoutLogin() {
        NextAnswers answers;
        auto form = env.makeForm();
        form->show();
        child<QTabWidget>(form.get(), "PageControl")->setCurrentIndex(2);
        QCOMPARE(answers.texts(), QStringList{NeedLogin});
        QVERIFY(!env.dao->qcampanhas.isActive());

        chooseFilter(*form, QStringLiteral("Finalizados"));
        QCOMPARE(listedCodigos(*form), QList<int>{51});
        chooseFilter(*form, QStringLiteral("Todos"));
        QCOMPARE(listedCodigos(*form), (QList<int>{51, 50}));
        QCOMPARE(answers.texts(), QStringList{NeedLogin});
    }

    // "Configuração" in the main window's menu opens the window modally, owned by the main
    // window; a campaign chosen there shows in numero_campanha as soon as it closes.
    void openedFromTheMainWindow() {
        NoDesktopNotifier notifier;
        TfrmPrincipal principal(*env.dao, notifier);
        principal.show();
        QVERIFY(env.dao->Login(QStringLiteral("um"), QStringLiteral("senha1")));

        // The settings window must be seen for real: it runs modally, over the main window.
        ModalAnswerer answerer;
        NextAnswers answers;
        bool asExpected = false;
        answerer.onDialog([&](QWidget* w) {
            auto* form = qobject_cast<TForm_configuracao*>(w);
            asExpected = form && form == Form_configuracao && form->parentWidget() == &principal &&
                         child<QTabWidget>(form, "PageControl")->currentIndex() == 2;
            if (!form)
                return;
            // Chosen from the event loop, once this handler has returned.
            QTimer::singleShot(0, form, [form] {
                auto* grid = child<QTableView>(form, "DBGrid2");
                grid->setCurrentIndex(grid->model()->index(1, 0)); // codigo 90, campaign 9
                child<QAction>(form, "Iniciardisparos1")->trigger();
            });
        });
        child<QAction>(&principal, "Impressora1")->trigger();

        QVERIFY(asExpected);
        QCOMPARE(answers.texts(), QStringList{QStringLiteral("Campanha: 9")});
        QCOMPARE(env.dao->disparo_atual, 9);
        QCOMPARE(child<QToolButton>(&principal, "numero_campanha")->text(), QStringLiteral("9"));
        QVERIFY(!Form_configuracao);
        QVERIFY(principal.findChildren<TForm_configuracao*>().isEmpty());
        principal._pausar = true;
    }
};

QTEST_MAIN(TstSettingsCampaigns)
#include "tst_settings_campaigns.moc"
