// The main window's controls and menu, at their design positions.
#include "Artwork.h"
#include "u_principal.h"
#include "ui/AnchorLayout.h"
#include "ui/ScreenFit.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QToolButton>

namespace {

constexpr QSize DesignSize(920, 454);

// The design's font first; where it is missing, a condensed face keeps the texts within the
// design widths (the common Linux fallback is much wider than Tahoma or Segoe UI).
QFont designFont(const QString& family) {
    QFont font;
    font.setFamilies({family, QStringLiteral("DejaVu Sans Condensed"),
                      QStringLiteral("Liberation Sans Narrow")});
    return font;
}

QFont boldFont(const QWidget* form) {
    QFont font = form->font();
    font.setBold(true);
    return font;
}

// A speed button: takes no focus; a flat one shows only its text until pointed at.
QToolButton* speedButton(QWidget* client, const char* name, const QString& text, bool flat,
                         const QColor& textColour) {
    auto* button = new QToolButton(client);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setAutoRaise(flat);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(boldFont(client));
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, textColour);
    button->setPalette(palette);
    if (flat) {
        // Pointed at, the style's raised panel would be light, under white text: a tint of
        // the dark background shows the button instead, and the text stays readable.
        button->setStyleSheet(
            QStringLiteral(
                "QToolButton { color: %1; background: transparent; border: 1px solid transparent;"
                " border-radius: 3px; }"
                "QToolButton:hover { background: rgba(255, 255, 255, 38);"
                " border-color: rgba(255, 255, 255, 110); }"
                "QToolButton:pressed { background: rgba(0, 0, 0, 70); }")
                .arg(textColour.name()));
    }
    return button;
}

// A flat button that only shows a number: no frame or tint when pointed at, and the pointer
// and clicks go through it, so nothing suggests a click would do something.
QToolButton* displayButton(QWidget* client, const char* name, const QString& text) {
    auto* button = new QToolButton(client);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(boldFont(client));
    button->setAttribute(Qt::WA_TransparentForMouseEvents);
    button->setStyleSheet(
        QStringLiteral("QToolButton { color: white; background: transparent; border: none; }"));
    return button;
}

// The light grey Segoe UI Light texts.
QLabel* greyLabel(QWidget* client, const char* name, const QString& text) {
    auto* label = new QLabel(text, client);
    label->setObjectName(QLatin1String(name));
    QFont font = designFont(QStringLiteral("Segoe UI Light"));
    font.setPixelSize(16);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0xAA, 0xAA, 0xAA));
    label->setPalette(palette);
    return label;
}

} // namespace

void TfrmPrincipal::buildLayout() {
    setObjectName(QStringLiteral("frmPrincipal"));
    setWindowTitle(QStringLiteral("Chatbot TAVORIN ++ MARKETING"));
    QFont tahoma = designFont(QStringLiteral("Tahoma"));
    tahoma.setPointSize(8);
    setFont(tahoma);
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    setPalette(grey);

    auto* client = new QWidget;
    client->setAutoFillBackground(true);
    setCentralWidget(screenfit::scrollable(client));
    auto* layout = new AnchorLayout(client, DesignSize);
    using A = AnchorLayout;

    // Created back to front: later widgets lie on top of earlier ones.
    Image3 = new QLabel(client);
    Image3->setObjectName(QStringLiteral("Image3"));
    Image3->setScaledContents(true);
    Image3->setPixmap(backgroundArt(QSize(920, 406)));
    layout->addWidget(Image3, {0, 0, 920, 406}, A::All);

    Image1 = new QLabel(client);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setPixmap(chatBubbleArt(QSize(384, 307)));
    layout->addWidget(Image1, {528, 8, 384, 307}, A::All);

    const QColor white(Qt::white);
    const QColor black(Qt::black);
    SpeedButton1 =
        speedButton(client, "SpeedButton1", QStringLiteral("Iniciar serviço"), true, white);
    layout->addWidget(SpeedButton1, {8, 8, 113, 22});

    // Where Segoe UI is missing, the wider fallback font must not cut the status or the heading:
    // these two labels grow to their text, the status label leftwards from its right edge.
    lblStatus = greyLabel(client, "lblStatus", QStringLiteral("OFFLINE"));
    lblStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblStatus->setTextFormat(Qt::PlainText);
    layout->addWidget(lblStatus, {31, 29, 56, 21}, A::TopLeft, A::Fit::GrowLeft);

    SpeedButton2 = speedButton(client, "SpeedButton2",
                               QStringLiteral("Iniciar disparo da campanha:"), false, black);
    layout->addWidget(SpeedButton2, {161, 9, 177, 27});

    numero_campanha = displayButton(client, "numero_campanha", QStringLiteral("0"));
    layout->addWidget(numero_campanha, {346, 10, 63, 22});

    SpeedButton3 =
        speedButton(client, "SpeedButton3", QStringLiteral("Parar serviço"), false, black);
    layout->addWidget(SpeedButton3, {428, 9, 93, 26});

    SpeedButton4 =
        speedButton(client, "SpeedButton4", QStringLiteral("Qtde de registros :"), true, white);
    layout->addWidget(SpeedButton4, {177, 49, 177, 22});

    SpeedButton5 = displayButton(client, "SpeedButton5", QStringLiteral("0"));
    layout->addWidget(SpeedButton5, {350, 50, 57, 22});

    Label3 = greyLabel(client, "Label3", QStringLiteral("Log atendimentos"));
    layout->addWidget(Label3, {8, 56, 121, 21}, A::TopLeft, A::Fit::GrowRight);

    Memo1 = new QPlainTextEdit(client);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Selecting with the keyboard moves an invisible cursor: a blinking one would suggest the
    // log can be typed in.
    Memo1->setCursorWidth(0);
    // A campaign logs for hours; an undo history of it would only grow.
    Memo1->setUndoRedoEnabled(false);
    layout->addWidget(Memo1, {8, 79, 514, 321}, A::Left | A::Top | A::Bottom);

    Progress = new QProgressBar(client);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setRange(0, 100);
    Progress->setValue(0);
    setProgressNote({});
    Progress->setAlignment(Qt::AlignCenter);
    Progress->setTextVisible(true);
    layout->addWidget(Progress, {0, 406, 920, 48}, A::Left | A::Right | A::Bottom);

    // numero_campanha and SpeedButton5 only show numbers: they have no click action.
    onClick(SpeedButton1, &TfrmPrincipal::SpeedButton1Click);
    onClick(SpeedButton2, &TfrmPrincipal::SpeedButton2Click);
    onClick(SpeedButton3, &TfrmPrincipal::SpeedButton3Click);
    onClick(SpeedButton4, &TfrmPrincipal::SpeedButton2Click);

    buildMenu();
    // The client area takes its design size, the menu bar comes on top of it. (adjustSize()
    // would hold the window to two thirds of a small screen.)
    resize(sizeHint());
    create(); // the frame is known from here on
    screenfit::fitOver(*this, nullptr);
}

void TfrmPrincipal::buildMenu() {
    menuBar()->setObjectName(QStringLiteral("MainMenu1"));
    Menu1 = menuBar()->addMenu(QStringLiteral("Menu"));
    Menu1->setObjectName(QStringLiteral("Menu1"));
    Impressora1 = Menu1->addAction(QStringLiteral("Configuração"));
    Impressora1->setObjectName(QStringLiteral("Impressora1"));
    onTrigger(Menu1->addAction(QStringLiteral("Prévia da campanha")), &TfrmPrincipal::showPreview);
    onTrigger(Menu1->addAction(QStringLiteral("Resultados da campanha")),
              &TfrmPrincipal::showResults);
    Sai1 = Menu1->addAction(QStringLiteral("Sair"));
    Sai1->setObjectName(QStringLiteral("Sai1"));
    onTrigger(Impressora1, &TfrmPrincipal::Impressora1Click);
    onTrigger(Sai1, &TfrmPrincipal::Sai1Click);
}
