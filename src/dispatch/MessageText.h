#pragma once

#include <QString>

// The message a contact receives: a bold greeting with the contact's name, then the message
// row's title and text in bold, with "<br>" (any case) removed.
[[nodiscard]] QString composeMessage(const QString& nome, const QString& titulo,
                                     const QString& texto);

// The kind of media a message carries with `url`: "I" (a picture) when there is one, empty
// otherwise.
[[nodiscard]] QString mediaKind(const QString& url);
