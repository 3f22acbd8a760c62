#pragma once

#include "common/AppError.h"
#include "dispatch/DispatchSink.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <optional>
#include <utility>

class QFileDialog;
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

// Asks `text` (a question) with "Sim" and "Não"; true for "Sim". "Não" is the default, and
// closing the box answers it too. With a NextConfirmation alive it gives that answer without
// showing the box.
[[nodiscard]] bool Confirm(QWidget* parent, const QString& text);

// For tests: while alive, the next Confirm() gives `answer` at once and shows no window; its
// question is kept in asked(). The answer is used once; taken() says whether it was.
class NextConfirmation {
public:
    explicit NextConfirmation(bool answer);
    ~NextConfirmation();
    NextConfirmation(const NextConfirmation&) = delete;
    NextConfirmation& operator=(const NextConfirmation&) = delete;

    [[nodiscard]] bool taken() const;
    [[nodiscard]] QString asked() const;
};

// For tests: while alive, ShowMessage(), ShowError() and AskAboutDoubts() show no window. Each
// box's text is recorded, in order, and the box answered at once: a message with its OK, the
// question about doubts with `doubts` (by default what Escape gives: leave them out). One may
// be alive at a time.
class NextAnswers {
public:
    explicit NextAnswers(DoubtChoice doubts = DoubtChoice::Skip);
    ~NextAnswers();
    NextAnswers(const NextAnswers&) = delete;
    NextAnswers& operator=(const NextAnswers&) = delete;

    // The texts of the boxes answered so far.
    [[nodiscard]] const QStringList& texts() const { return m_texts; }
    void clear() { m_texts.clear(); }

    // For the boxes: records `text` with the one alive and gives its answer to a question
    // about doubts; nothing when none is alive (the box is to be shown).
    static std::optional<DoubtChoice> answer(const QString& text);

private:
    QStringList m_texts;
    DoubtChoice m_doubts;
};

// Runs the file dialog `dialog` modally and gives the file the user chose, or nothing when the
// dialog was cancelled. With a NextFileName alive it gives that answer without showing it.
std::optional<QString> chooseFile(QFileDialog& dialog);

// For tests: while alive, the next chooseFile() gives `fileName` at once (nothing: as if
// cancelled) and shows no window. The answer is used once; taken() says whether it was.
class NextFileName {
public:
    explicit NextFileName(std::optional<QString> fileName);
    ~NextFileName();
    NextFileName(const NextFileName&) = delete;
    NextFileName& operator=(const NextFileName&) = delete;

    [[nodiscard]] bool taken() const;
};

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
