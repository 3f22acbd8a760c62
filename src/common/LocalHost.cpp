#include "LocalHost.h"

#include <QHostAddress>

using namespace Qt::StringLiterals;

bool isThisComputer(const QString& host) {
    QString name = host.trimmed();
    if (name.startsWith(u'[') && name.endsWith(u']'))
        name = name.mid(1, name.size() - 2);
    while (name.endsWith(u'.'))
        name.chop(1); // "localhost." is the same name, fully qualified
    if (name.compare(u"localhost", Qt::CaseInsensitive) == 0 ||
        name.endsWith(u".localhost", Qt::CaseInsensitive))
        return true;
    const QHostAddress address(name);
    if (address.isNull())
        return false;
    if (address.isLoopback())
        return true;
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    return mapped && QHostAddress(v4).isLoopback();
}
