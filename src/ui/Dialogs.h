#pragma once

#include "common/AppError.h"
#include "dispatch/DispatchSink.h"

#include <QString>
#include <exception>
#include <utility>

class QWidget;

// The program's message boxes. Both are modal, titled "Kestrova", centred over `parent` (on
// the screen without one), show `text` as plain text and have one OK button.

// A plain message, without an icon.
void ShowMessage(QWidget* parent, const QString& text);

// The standard error box: an error that a user action ran into.
void ShowError(QWidget* parent, const QString& text);

// Asks what to do with contacts in doubt (the message may have reached them): send again,
// record as sent, or leave them out of this run (also when the box is closed).
[[nodiscard]] DoubtChoice AskAboutDoubts(QWidget* parent, const QStringList& contacts);

// Runs `f`; an exception it throws is shown in the standard error box and goes no further.
// Every handler that can fail runs inside it, since exceptions must not cross Qt's event
// loop. Returns whether `f` ran to its end.
template <typename F> bool guarded(QWidget* parent, F&& f) {
    try {
        std::forward<F>(f)();
        return true;
    } catch (const std::exception& e) {
        ShowError(parent, errorText(e));
        return false;
    }
}
