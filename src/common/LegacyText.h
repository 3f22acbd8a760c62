#pragma once

#include <QByteArrayView>
#include <QString>

// Text whose encoding is not recorded, decoded piece by piece: each valid UTF-8 sequence as
// UTF-8, every other byte as Windows-1252, the ANSI code page that the company's earlier
// Windows programs wrote (their ERP.INI files and the message texts their web system stored).
// So a UTF-8 text with one Windows-1252 byte in it keeps its UTF-8 characters. A leading
// U+FEFF is kept.
[[nodiscard]] QString decodeUtf8OrCp1252(QByteArrayView bytes);
