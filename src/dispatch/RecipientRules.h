#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <optional>

// Which number a contact's message goes to, and whether it can be a WhatsApp number at all.
// The run, the preview, the test send and the results all ask here, so that what is shown is
// what is sent.
namespace recipientrules {

// The number a message goes to: the digits of the stored phone, without the third digit when it
// is a 9 (the mobile prefix the gateway expects without). A number written with the country
// code 55 and 12 or 13 digits is sent as written: its third digit is the area code's own.
[[nodiscard]] QString recipientNumber(const QString& telefone);

// Why a recipient cannot be a WhatsApp number.
enum class Problem {
    None,
    NoDigits,    // the phone has no digit at all
    TrunkPrefix, // starts with 0: a long-distance prefix left in the record
    TooShort,    // fewer than MinDigits
    TooLong,     // more than MaxDigits
    AreaCode,    // the area code (after an optional 55) is not a Brazilian one
};
// Every problem, in the order the preview and the results list them.
inline constexpr Problem Problems[] = {Problem::NoDigits, Problem::TrunkPrefix, Problem::TooShort,
                                       Problem::TooLong, Problem::AreaCode};

// The fewest and most digits of a recipient: area code and phone, perhaps with 55 in front.
constexpr int MinDigits = 10;
constexpr int MaxDigits = 13;

// A contact's phone as the run sees it.
struct Recipient {
    QString numero; // what goes to the gateway
    Problem problem = Problem::None;
    int ddd = 0;           // the area code, when the number has one
    bool landline = false; // 8 local digits starting with 2 to 5: sent, but shown apart
    [[nodiscard]] bool valid() const { return problem == Problem::None; }
};
[[nodiscard]] Recipient of(const QString& telefone);

// A valid recipient number as an integer (at most 13 digits, never a leading 0, so two numbers
// are equal exactly when their integers are); nothing for any other text.
[[nodiscard]] std::optional<quint64> numberKey(const QString& numero);

// Whether `ddd` is one of Brazil's area codes.
[[nodiscard]] bool isBrazilianAreaCode(int ddd);

// Why `recipient` is not sent, as the end of a log line ("número com 8 dígitos; ...").
[[nodiscard]] QString reasonText(const Recipient& recipient);
// The same, said of a contact the run passes over: "o DDD 20 não existe no Brasil; não enviado".
[[nodiscard]] QString notSentText(const Recipient& recipient);
// A problem as the preview and the results window list it ("DDD inexistente").
[[nodiscard]] QString problemLabel(Problem problem);
// A problem as a JSON key ("ddd_inexistente").
[[nodiscard]] QString problemKey(Problem problem);

// How many of some recipients have each problem.
struct ProblemCounts {
    QMap<Problem, qint64> byProblem;
    [[nodiscard]] qint64 total() const;
    [[nodiscard]] qint64 of(Problem problem) const { return byProblem.value(problem); }
    void add(Problem problem) { ++byProblem[problem]; }
};

// The total and each problem: "3 (2 DDD inexistente, 1 curto demais)"; "0" for none.
[[nodiscard]] QString countsText(const ProblemCounts& counts);

// Who already has a campaign's message, by recipient number: a later contact with the same
// recipient is not sent again.
class Takers {
public:
    struct Taker {
        QString nome;
        qint32 contato = 0;
    };
    // Who took `numero`, if anybody did.
    [[nodiscard]] std::optional<Taker> takenBy(const QString& numero) const;
    // `numero` was sent to the contact `contato` named `nome`; the first one stays the taker.
    void take(const QString& numero, const QString& nome, qint32 contato);
    [[nodiscard]] qsizetype size() const { return m_takers.size(); }

private:
    QHash<QString, Taker> m_takers;
};

// The end of the log line of a contact not sent again: "mesmo número de Ana (contato 17): não
// enviado de novo".
[[nodiscard]] QString duplicateText(const Takers::Taker& taker);

} // namespace recipientrules
