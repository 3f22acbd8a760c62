#include "DisplayText.h"

namespace displaytext {

namespace {

bool neutralised(QChar c) {
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return isBidiControl(c.unicode());
    }
}

QString cleaned(QString text, bool keepLineBreaks) {
    for (QChar& c : text) {
        if (keepLineBreaks && c == QLatin1Char('\n'))
            continue;
        if (neutralised(c))
            c = QLatin1Char(' ');
    }
    return text;
}

} // namespace

bool isBidiControl(char16_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
           c == 0x200F || c == 0x061C;
}

QString oneLine(QString text) {
    return cleaned(std::move(text), false);
}

QString keepingLineBreaks(QString text) {
    return cleaned(std::move(text), true);
}

} // namespace displaytext
