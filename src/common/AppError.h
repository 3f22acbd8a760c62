#pragma once

#include <QString>
#include <stdexcept>

// The program's one error type: carries the text the user is shown.
// Thrown by the core, caught once per user action (the standard error box in the GUI,
// main() in the CLI).
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}

    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

// The text of any exception, for the places that show errors to the user.
inline QString errorText(const std::exception& e) {
    if (const auto* app = dynamic_cast<const AppError*>(&e))
        return app->message();
    return QString::fromLocal8Bit(e.what());
}
