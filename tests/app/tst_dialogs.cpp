// The program's message boxes, its file dialog and the guard that turns a handler's exception
// into the standard error box.
#include "ModalAnswerer.h"
#include "common/AppError.h"
#include "ui/Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>
#include <stdexcept>

// What the user saw in a message box: recorded, then the box is answered with OK.
struct SeenBox {
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    bool modal = false;
    int width = 0;
};
Q_DECLARE_METATYPE(QMessageBox::Icon)

class TstDialogs : public QObject {
    Q_OBJECT

    // Runs `open` and answers every message box it shows, recording each.
    QList<SeenBox> answering(const std::function<void()>& open) {
        QList<SeenBox> seen;
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, this, [&seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            SeenBox s{box->windowTitle(), box->text(), box->textFormat(), box->icon(), {},
                      box->isModal(),     box->width()};
            const QList<QAbstractButton*> buttons = box->buttons();
            for (QAbstractButton* b : buttons)
                s.buttons << QString::number(box->standardButton(b), 16);
            seen << s;
            if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->done(0);
        });
        poll.start();
        open();
        return seen;
    }

private slots:
    void boxesAreModalWithOneOkButton_data() {
        QTest::addColumn<bool>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QMessageBox::Icon>("icon");
        QTest::newRow("message") << false << QStringLiteral("Pausando campanha....")
                                 << QMessageBox::NoIcon;
        QTest::newRow("error") << true << QStringLiteral("Falha na conexão")
                               << QMessageBox::Critical;
        QTest::newRow("markup stays text")
            << false << QStringLiteral("<b>1 < 2</b> & 3") << QMessageBox::NoIcon;
        QTest::newRow("short text") << false << QStringLiteral("OK.") << QMessageBox::NoIcon;
    }
    void boxesAreModalWithOneOkButton() {
        QFETCH(bool, error);
        QFETCH(QString, text);
        QFETCH(QMessageBox::Icon, icon);
        QWidget parent;
        parent.show();
        const QList<SeenBox> seen = answering([&] {
            if (error)
                ShowError(&parent, text);
            else
                ShowMessage(&parent, text);
        });
        QCOMPARE(seen.size(), 1);
        const SeenBox& box = seen.constFirst();
        QCOMPARE(box.title, QStringLiteral("Kestrova"));
        QCOMPARE(box.text, text);
        QCOMPARE(box.format, Qt::PlainText);
        QCOMPARE(box.icon, icon);
        QCOMPARE(box.buttons, QStringList{QString::number(QMessageBox::Ok, 16)});
        QVERIFY(box.modal);
        // Wide enough for the title in bold beside a window icon and three title-bar buttons.
        QFont bold = QApplication::font();
        bold.setBold(true);
        const int title = QFontMetrics(bold).horizontalAdvance(box.title);
        QVERIFY2(box.width >= title + 4 * 28, qPrintable(QString::number(box.width)));
    }

    void guardedShowsWhatAHandlerThrows_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no error") << 0 << QString();
        QTest::newRow("program error")
            << 1 << QStringLiteral("Não foi possível conectar: recusado");
        QTest::newRow("other std::exception") << 2 << QStringLiteral("bad thing");
    }
    void guardedShowsWhatAHandlerThrows() {
        QFETCH(int, kind);
        QFETCH(QString, shown);
        bool ranToEnd = false;
        bool result = false;
        const QList<SeenBox> seen = answering([&] {
            result = guarded(nullptr, [&] {
                if (kind == 1)
                    throw AppError(shown);
                if (kind == 2)
                    throw std::runtime_error("bad thing");
                ranToEnd = true;
            });
        });
        QCOMPARE(result, kind == 0);
        QCOMPARE(ranToEnd, kind == 0);
        if (kind == 0) {
            QVERIFY(seen.isEmpty());
            return;
        }
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.constFirst().text, shown);
        QCOMPARE(seen.constFirst().icon, QMessageBox::Critical);
    }

    // The question about contacts in doubt, shown for real, names them; Escape (what the
    // answerer presses in a box that asks) leaves them out, the answer that changes nothing.
    void doubtsBoxAnsweredByTestsLeavesThemOut() {
        ModalAnswerer answerer;
        const DoubtChoice choice = AskAboutDoubts(
            nullptr, {QStringLiteral("5511987654321"), QStringLiteral("5511900000000")});
        QCOMPARE(int(choice), int(DoubtChoice::Skip));
        QCOMPARE(answerer.texts().size(), 1);
        QVERIFY2(
            answerer.texts().constFirst().contains(QStringLiteral("5511987654321\n5511900000000")),
            qPrintable(answerer.texts().constFirst()));
    }

    // While a NextAnswers lives no box shows (the answerer would see it): each text is
    // recorded and the box answered, the question with the choice given. Gone, boxes show.
    void nextAnswersShowNoBox_data() {
        QTest::addColumn<int>("choice");
        QTest::newRow("leave out") << int(DoubtChoice::Skip);
        QTest::newRow("send again") << int(DoubtChoice::Resend);
        QTest::newRow("record as sent") << int(DoubtChoice::MarkSent);
    }
    void nextAnswersShowNoBox() {
        QFETCH(int, choice);
        ModalAnswerer shown;
        QWidget parent;
        parent.show();
        {
            NextAnswers answers{DoubtChoice(choice)};
            ShowMessage(&parent, QStringLiteral("Pausando campanha...."));
            ShowError(nullptr, QStringLiteral("Falha na conexão"));
            QCOMPARE(int(AskAboutDoubts(&parent, {QStringLiteral("5511987654321")})), choice);
            QCOMPARE(answers.texts().size(), 3);
            QCOMPARE(answers.texts().mid(0, 2),
                     (QStringList{QStringLiteral("Pausando campanha...."),
                                  QStringLiteral("Falha na conexão")}));
            QVERIFY2(answers.texts().at(2).contains(QStringLiteral("\n5511987654321\n")),
                     qPrintable(answers.texts().at(2)));
            answers.clear();
            ShowMessage(nullptr, QStringLiteral("OK."));
            QCOMPARE(answers.texts(), QStringList{QStringLiteral("OK.")});
        }
        QVERIFY(shown.texts().isEmpty());
        ShowMessage(&parent, QStringLiteral("De novo."));
        QCOMPARE(shown.texts(), QStringList{QStringLiteral("De novo.")});
    }

    // The file dialog, shown for real: the file typed in it and accepted, or nothing when it
    // is cancelled. An answer given beforehand is taken without showing it.
    void chooseFileGivesWhatWasChosen() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("logo.png"));
        QVERIFY(QFile(file).open(QIODevice::WriteOnly));
        QFileDialog dialog;
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDirectory(dir.path());
        // The dialog itself must show here: what it gives is what was typed and accepted in it.
        ModalAnswerer answerer;
        int shown = 0;
        const auto answer = [&shown](bool accept) {
            return [&shown, accept](QWidget* window) {
                ++shown;
                auto* fileDialog = qobject_cast<QFileDialog*>(window);
                QVERIFY(fileDialog);
                if (!accept) {
                    fileDialog->reject();
                    return;
                }
                // Typed into the name box: selectFile() leaves the box alone while it has focus.
                auto* name = fileDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                QVERIFY(name);
                name->setText(QStringLiteral("logo.png"));
                static_cast<QDialog*>(fileDialog)->accept(); // public in QDialog
            };
        };

        answerer.onDialog(answer(true));
        const std::optional<QString> chosen = chooseFile(dialog);
        QVERIFY(chosen);
        QCOMPARE(QFileInfo(*chosen).canonicalFilePath(), QFileInfo(file).canonicalFilePath());

        answerer.onDialog(answer(false));
        QVERIFY(!chooseFile(dialog));

        for (const std::optional<QString>& given :
             {std::optional(file), std::optional<QString>()}) {
            const NextFileName next(given);
            const QString none = QStringLiteral("(nothing)");
            QCOMPARE(chooseFile(dialog).value_or(none), given.value_or(none));
            QVERIFY(next.taken());
        }
        QCOMPARE(shown, 2);
        QVERIFY(answerer.texts().isEmpty());
    }
};

QTEST_MAIN(TstDialogs)
#include "tst_dialogs.moc"
