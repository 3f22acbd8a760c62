#include "Dialogs.h"

#include <QMessageBox>

namespace {

void showBox(QWidget* parent, const QString& text, QMessageBox::Icon icon) {
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("Kestrova"));
    box.setIcon(icon);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

} // namespace

void ShowMessage(QWidget* parent, const QString& text) {
    showBox(parent, text, QMessageBox::NoIcon);
}

void ShowError(QWidget* parent, const QString& text) {
    showBox(parent, text, QMessageBox::Critical);
}
