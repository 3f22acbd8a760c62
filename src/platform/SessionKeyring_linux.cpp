// The values' key in the desktop session's Secret Service, spoken to over D-Bus directly
// (QtDBus, already used for notifications) rather than through libsecret: every call here has a
// time limit of its own, and nothing ever asks the service for a prompt, so a locked or
// hanging keyring cannot stop the program.

#include "SecretKey.h"
#include "SecretStore.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMap>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <sodium.h>

using namespace Qt::StringLiterals;

namespace {

const QString Service = u"org.freedesktop.secrets"_s;
const QString ServicePath = u"/org/freedesktop/secrets"_s;
const QString ServiceInterface = u"org.freedesktop.Secret.Service"_s;
const QString CollectionInterface = u"org.freedesktop.Secret.Collection"_s;
const QString ItemInterface = u"org.freedesktop.Secret.Item"_s;
const QString SessionInterface = u"org.freedesktop.Secret.Session"_s;
const QString NoPath = u"/"_s;

// A Secret Service answers at once; one that does not within this is treated as absent.
constexpr int CallTimeoutMs = 3000;
// After a call ran into its time limit, the service is taken as not answering for this long
// without asking again: a hung keyring costs one wait, not one for every value read.
constexpr qint64 QuietAfterTimeoutMs = 30000;

// When a call last ran into its time limit (a steady clock's milliseconds), or none.
std::atomic<qint64> lastTimeout{-1};

qint64 steadyNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

using Attributes = QMap<QString, QString>;

// The one item that holds the key, found by these attributes.
Attributes keyAttributes() {
    return {{u"xdg:schema"_s, u"br.com.kestrova.ChaveDeSenhas"_s},
            {u"application"_s, u"kestrova"_s}};
}

// The service's secret structure, (oayays).
struct SecretValue {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

} // namespace

Q_DECLARE_METATYPE(SecretValue)

namespace {

QDBusArgument& operator<<(QDBusArgument& argument, const SecretValue& secret) {
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SecretValue& secret) {
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

void registerTypes() {
    static const bool done = [] {
        qDBusRegisterMetaType<SecretValue>();
        qDBusRegisterMetaType<Attributes>();
        return true;
    }();
    (void)done;
}

const QString Keyring = u"o chaveiro da sessão (Secret Service)"_s;

QString noSession() {
    return u"A chave de proteção de senhas destes valores está no chaveiro da sessão gráfica "
           "deste usuário (Secret Service), e o programa roda fora dela (sem "
           "DBUS_SESSION_BUS_ADDRESS). Rode-o na sessão; para um servidor ou um agendamento, "
           "escreva as senhas em claro no ERP.INI e rode \"kestrova-cli protect\" fora da "
           "sessão: ficam protegidas pela chave em arquivo."_s;
}

QString notAnswering(const QString& why) {
    return u"O chaveiro da sessão (Secret Service, org.freedesktop.secrets) não pôde ser usado: "
           "%1. Confira se o GNOME Keyring ou o KWallet está rodando e tente de novo."_s.arg(why);
}

QString locked() {
    return u"O chaveiro da sessão (Secret Service) está trancado, e a chave de proteção de "
           "senhas está nele. Destranque-o (entrando de novo na sessão, ou pelo Seahorse ou "
           "KWalletManager) e tente de novo."_s;
}

QString missingKey() {
    return u"A chave de proteção de senhas não está no chaveiro da sessão (Secret Service), e "
           "só ela abre estes valores. Se o chaveiro foi trocado ou apagado, %1"_s.arg(
               secretstore::SaveAgain);
}

// The order the service made its items in: gnome-keyring numbers them, /…/login/1, /…/login/2.
bool madeEarlier(const QDBusObjectPath& a, const QDBusObjectPath& b) {
    const QString& x = a.path();
    const QString& y = b.path();
    return x.size() != y.size() ? x.size() < y.size() : x < y;
}

// Calls on the session bus, each within the time limit; the first failure is kept.
class Bus {
public:
    Bus() : m_bus(QDBusConnection::sessionBus()) {
        registerTypes();
        if (!m_bus.isConnected())
            m_error = m_bus.lastError().message();
    }

    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }

    std::optional<QList<QVariant>> call(const QString& service, const QString& path,
                                        const QString& interface, const QString& method,
                                        const QList<QVariant>& arguments) {
        if (!ok())
            return std::nullopt;
        if (const qint64 last = lastTimeout.load();
            last >= 0 && steadyNowMs() - last < QuietAfterTimeoutMs) {
            m_error = u"não respondeu a tempo há pouco"_s;
            return std::nullopt;
        }
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        // A prompt would wait on the person; none is ever asked for. Nor is a service started
        // here: one that does not run now holds no key that was used.
        message.setInteractiveAuthorizationAllowed(false);
        message.setAutoStartService(false);
        const QDBusMessage reply = m_bus.call(message, QDBus::Block, CallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            if (reply.errorName() == u"org.freedesktop.DBus.Error.NoReply"_s)
                lastTimeout = steadyNowMs();
            m_error = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
            return std::nullopt;
        }
        return reply.arguments();
    }

    std::optional<QList<QVariant>> secrets(const QString& path, const QString& interface,
                                           const QString& method, const QList<QVariant>& args) {
        return call(Service, path, interface, method, args);
    }

    // Whether the service runs now (a bus name with an owner): it is never started here.
    bool serviceRuns() {
        const auto reply = call(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                u"org.freedesktop.DBus"_s, u"NameHasOwner"_s, {Service});
        return reply && !reply->isEmpty() && reply->first().toBool();
    }

    std::optional<bool> isLocked(const QString& collection) {
        const auto reply = call(Service, collection, u"org.freedesktop.DBus.Properties"_s, u"Get"_s,
                                {CollectionInterface, u"Locked"_s});
        if (!reply || reply->isEmpty())
            return std::nullopt;
        return qvariant_cast<QDBusVariant>(reply->first()).variant().toBool();
    }

    // The default collection, or "/" when there is none.
    std::optional<QString> defaultCollection() {
        const auto reply = secrets(ServicePath, ServiceInterface, u"ReadAlias"_s, {u"default"_s});
        if (!reply || reply->isEmpty())
            return std::nullopt;
        return qvariant_cast<QDBusObjectPath>(reply->first()).path();
    }

private:
    QDBusConnection m_bus;
    QString m_error;
};

// A "plain" session of the service (the bus is the user's own), closed when it goes.
class Session {
public:
    explicit Session(Bus& bus) : m_bus(bus) {
        const auto reply = bus.secrets(ServicePath, ServiceInterface, u"OpenSession"_s,
                                       {u"plain"_s, QVariant::fromValue(QDBusVariant(QString()))});
        if (reply && reply->size() == 2)
            m_path = qvariant_cast<QDBusObjectPath>(reply->at(1));
    }
    ~Session() {
        if (ok())
            (void)m_bus.secrets(m_path.path(), SessionInterface, u"Close"_s, {});
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool ok() const { return !m_path.path().isEmpty() && m_path.path() != NoPath; }
    const QDBusObjectPath& path() const { return m_path; }

private:
    Bus& m_bus;
    QDBusObjectPath m_path;
};

struct Found {
    QList<QDBusObjectPath> unlocked;
    QList<QDBusObjectPath> locked;
};

std::optional<Found> search(Bus& bus) {
    const auto reply = bus.secrets(ServicePath, ServiceInterface, u"SearchItems"_s,
                                   {QVariant::fromValue(keyAttributes())});
    if (!reply || reply->size() != 2)
        return std::nullopt;
    Found found;
    found.unlocked = qdbus_cast<QList<QDBusObjectPath>>(reply->at(0));
    found.locked = qdbus_cast<QList<QDBusObjectPath>>(reply->at(1));
    std::sort(found.unlocked.begin(), found.unlocked.end(), madeEarlier);
    return found;
}

// The keys of the unlocked items, the earliest first.
QList<MasterKey> keysOf(Bus& bus, const Session& session, const QList<QDBusObjectPath>& items) {
    QList<MasterKey> keys;
    for (const QDBusObjectPath& item : items) {
        const auto reply = bus.secrets(item.path(), ItemInterface, u"GetSecret"_s,
                                       {QVariant::fromValue(session.path())});
        if (!reply || reply->isEmpty())
            continue;
        SecretValue secret = qdbus_cast<SecretValue>(reply->first());
        if (secret.value.size() == static_cast<qsizetype>(MasterKey::Size)) {
            MasterKey key;
            std::memcpy(key.bytes, secret.value.constData(), MasterKey::Size);
            keys.append(key);
        }
        sodium_memzero(secret.value.data(), static_cast<size_t>(secret.value.size()));
    }
    return keys;
}

// Makes the key's item in the default collection. Empty, or why not.
QString createItem(Bus& bus, const Session& session) {
    const std::optional<QString> collection = bus.defaultCollection();
    if (!collection)
        return notAnswering(bus.error());
    if (*collection == NoPath)
        return u"O chaveiro da sessão (Secret Service) não tem uma coleção padrão onde guardar "
               "a chave de proteção de senhas."_s;
    const std::optional<bool> isLocked = bus.isLocked(*collection);
    if (!isLocked)
        return notAnswering(bus.error());
    if (*isLocked)
        return locked();

    QByteArray bytes(static_cast<qsizetype>(MasterKey::Size), Qt::Uninitialized);
    randombytes_buf(bytes.data(), MasterKey::Size);
    const SecretValue secret{session.path(), {}, bytes, u"application/octet-stream"_s};
    const QVariantMap properties{
        {u"org.freedesktop.Secret.Item.Label"_s, u"Kestrova: chave de proteção de senhas"_s},
        {u"org.freedesktop.Secret.Item.Attributes"_s, QVariant::fromValue(keyAttributes())}};
    const auto reply = bus.secrets(*collection, CollectionInterface, u"CreateItem"_s,
                                   {properties, QVariant::fromValue(secret), false});
    sodium_memzero(bytes.data(), static_cast<size_t>(bytes.size()));
    if (!reply || reply->size() != 2)
        return notAnswering(bus.error());
    if (qvariant_cast<QDBusObjectPath>(reply->at(1)).path() != NoPath)
        return locked(); // the service wants a prompt, which is never shown
    return {};
}

} // namespace

bool SessionKeyring::usable() {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    Bus bus;
    if (!bus.serviceRuns())
        return false;
    const std::optional<QString> collection = bus.defaultCollection();
    if (!collection || *collection == NoPath)
        return false;
    const std::optional<bool> isLocked = bus.isLocked(*collection);
    return isLocked && !*isLocked;
}

KeyResult SessionKeyring::load(QList<MasterKey>& keys, bool create) {
    keys.clear();
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return {false, noSession()};
    Bus bus;
    const Session session(bus);
    if (!session.ok())
        return {false, notAnswering(bus.error())};
    std::optional<Found> found = search(bus);
    if (!found)
        return {false, notAnswering(bus.error())};
    if (found->unlocked.isEmpty() && create && found->locked.isEmpty()) {
        if (QString problem = createItem(bus, session); !problem.isEmpty())
            return {false, std::move(problem)};
        // Looked for again: should another program have made one at the same moment, both
        // take the earliest.
        found = search(bus);
        if (!found)
            return {false, notAnswering(bus.error())};
    }
    keys = keysOf(bus, session, found->unlocked);
    if (!keys.isEmpty())
        return {};
    if (!found->locked.isEmpty())
        return {false, locked()};
    if (!bus.ok())
        return {false, notAnswering(bus.error())};
    if (create)
        return {false, notAnswering(u"a chave criada não foi encontrada"_s)};
    return {true, missingKey()};
}

QString SessionKeyring::location() {
    return Keyring;
}
