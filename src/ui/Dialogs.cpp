#include "Dialogs.h"

#include "common/DisplayText.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <utility>

namespace {

// A box with a short text would be narrower than its title needs on the title bar, beside the
// window's icon and buttons, and the title would be cut: a strut in the box's layout keeps it
// wide enough (the title bar's font is taken as bold).
void fitTitle(QMessageBox& box) {
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const QFontMetrics metrics(titleFont);
    const int width = metrics.horizontalAdvance(box.windowTitle()) + 8 * metrics.height();
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

// The program's name as the title, `text` as plain text (never read as markup).
void titled(QMessageBox& box, const QString& text, QMessageBox::Icon icon) {
    box.setWindowTitle(QStringLiteral("Kestrova"));
    box.setIcon(icon);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
}

void showBox(QWidget* parent, const QString& text, QMessageBox::Icon icon) {
    if (NextAnswers::answer(text))
        return;
    QMessageBox box(parent);
    titled(box, text, icon);
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    fitTitle(box);
    box.exec();
}

// The contacts' names, one per line: a name cannot make a line of its own.
QString oneLinePerContact(const QStringList& contacts) {
    QStringList lines;
    lines.reserve(contacts.size());
    for (const QString& contact : contacts)
        lines << displaytext::oneLine(contact);
    return lines.join(QLatin1Char('\n'));
}

NextAnswers*& nextAnswers() {
    static NextAnswers* current = nullptr;
    return current;
}

// The answer a NextFileName holds for the next chooseFile(): the outer optional says whether
// one is waiting, the inner one is the answer itself.
std::optional<std::optional<QString>>& nextFileName() {
    static std::optional<std::optional<QString>> next;
    return next;
}

// The answer a NextConfirmation holds for the next Confirm(), and the question it was given.
struct PendingConfirmation {
    std::optional<bool> answer;
    QString asked;
};
std::optional<PendingConfirmation>& nextConfirmation() {
    static std::optional<PendingConfirmation> next;
    return next;
}

} // namespace

void ShowMessage(QWidget* parent, const QString& text) {
    showBox(parent, text, QMessageBox::NoIcon);
}

void ShowError(QWidget* parent, const QString& text) {
    showBox(parent, text, QMessageBox::Critical);
}

DoubtChoice AskAboutDoubts(QWidget* parent, const QStringList& contacts) {
    const QString text = QStringLiteral("A mensagem pode já ter chegado a estes contatos: o "
                                        "envio saiu, mas a resposta do gateway não voltou.\n\n") +
                         oneLinePerContact(contacts) +
                         QStringLiteral("\n\nO que fazer com eles neste disparo?");
    if (const std::optional<DoubtChoice> answer = NextAnswers::answer(text))
        return *answer;
    QMessageBox box(parent);
    titled(box, text, QMessageBox::Question);
    QPushButton* resend = box.addButton(QStringLiteral("Reenviar"), QMessageBox::AcceptRole);
    QPushButton* markSent =
        box.addButton(QStringLiteral("Registrar como enviados"), QMessageBox::AcceptRole);
    QPushButton* skip = box.addButton(QStringLiteral("Deixar de fora"), QMessageBox::RejectRole);
    box.setDefaultButton(skip);
    box.setEscapeButton(skip);
    box.exec();
    if (box.clickedButton() == resend)
        return DoubtChoice::Resend;
    if (box.clickedButton() == markSent)
        return DoubtChoice::MarkSent;
    return DoubtChoice::Skip;
}

bool Confirm(QWidget* parent, const QString& text) {
    if (auto& next = nextConfirmation(); next && next->answer) {
        next->asked = text;
        return *std::exchange(next->answer, std::nullopt);
    }
    QMessageBox box(parent);
    titled(box, text, QMessageBox::Question);
    QPushButton* yes = box.addButton(QStringLiteral("Sim"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Não"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    fitTitle(box);
    box.exec();
    return box.clickedButton() == yes;
}

NextConfirmation::NextConfirmation(bool answer) {
    nextConfirmation().emplace(PendingConfirmation{answer, {}});
}

NextConfirmation::~NextConfirmation() {
    nextConfirmation().reset();
}

bool NextConfirmation::taken() const {
    return !nextConfirmation()->answer.has_value();
}

QString NextConfirmation::asked() const {
    return nextConfirmation()->asked;
}

NextAnswers::NextAnswers(DoubtChoice doubts) : m_doubts(doubts) {
    Q_ASSERT(!nextAnswers());
    nextAnswers() = this;
}

NextAnswers::~NextAnswers() {
    nextAnswers() = nullptr;
}

std::optional<DoubtChoice> NextAnswers::answer(const QString& text) {
    NextAnswers* const current = nextAnswers();
    if (!current)
        return std::nullopt;
    current->m_texts << text;
    return current->m_doubts;
}

std::optional<QString> chooseFile(QFileDialog& dialog) {
    if (auto& next = nextFileName()) {
        std::optional<QString> answer = std::move(*next);
        next.reset();
        return answer;
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

NextFileName::NextFileName(std::optional<QString> fileName) {
    nextFileName().emplace(std::move(fileName));
}

NextFileName::~NextFileName() {
    nextFileName().reset();
}

bool NextFileName::taken() const {
    return !nextFileName().has_value();
}
