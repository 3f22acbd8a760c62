#include "funcoes.h"

#include "version.h"

QString SoNumero(const QString& text) {
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    return digits;
}

QString VersaoExe() {
    return QString::asprintf("%d.%d.%d.%d", KESTROVA_VERSION_MAJOR, KESTROVA_VERSION_MINOR,
                             KESTROVA_VERSION_PATCH, KESTROVA_VERSION_BUILD);
}
