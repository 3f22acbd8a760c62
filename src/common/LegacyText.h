#pragma once

#include <QByteArrayView>
#include <QString>

// Text whose encoding is not recorded: UTF-8 when the bytes are valid UTF-8, otherwise
// Windows-1252, the ANSI code page that the company's earlier Windows programs wrote (their
// ERP.INI files and the message texts their web system stored). A leading U+FEFF is kept.
[[nodiscard]] QString decodeUtf8OrCp1252(QByteArrayView bytes);
