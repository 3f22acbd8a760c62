// The fuzz targets' shared input cutting and property checks.
#pragma once

// Shared by the fuzz targets: how an input is cut into parts, and how a broken property
// stops the run (libFuzzer and the corpus replay both take an abort as a finding).

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

[[noreturn]] inline void fail(const char* condition, const QString& detail, const char* file,
                              int line) {
    std::fprintf(stderr, "%s:%d: property broken: %s\n%s\n", file, line, condition,
                 detail.toUtf8().constData());
    std::abort();
}

// The input as bytes.
inline QByteArrayView bytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)};
}

// The input cut at NUL bytes into at most `count` parts; the last part keeps the rest, NULs
// included. Missing parts are empty.
inline QList<QByteArrayView> split(QByteArrayView input, int count) {
    QList<QByteArrayView> parts;
    while (parts.size() < count - 1) {
        const qsizetype nul = input.indexOf('\0');
        if (nul < 0)
            break;
        parts.append(input.first(nul));
        input = input.sliced(nul + 1);
    }
    parts.append(input);
    while (parts.size() < count)
        parts.append(QByteArrayView());
    return parts;
}

// UTF-8 as text, a leading U+FEFF kept as a character; invalid bytes become U+FFFD.
inline QString text(QByteArrayView utf8) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder(utf8);
}

// True when `utf8` is valid UTF-8 (it then survives a trip through QString unchanged).
inline bool isUtf8(QByteArrayView utf8) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString decoded = decoder(utf8);
    return !decoder.hasError() && decoded.toUtf8() == utf8;
}

} // namespace fuzz

#define FUZZ_CHECK(condition, detail)                                                              \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::fuzz::fail(#condition, (detail), __FILE__, __LINE__);                                \
    } while (false)
