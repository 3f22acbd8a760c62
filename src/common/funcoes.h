#pragma once

#include <QString>

// Small shared helpers.

// The ASCII digits 0-9 of `text`, in order; everything else is dropped.
[[nodiscard]] QString SoNumero(const QString& text);

// The program's version as "major.minor.patch.build".
[[nodiscard]] QString VersaoExe();
