/*
 * Reads and writes an access token and three boolean flags. The token goes through a TokenVault
 * and the flags through a SettingsStore, where readBool turns an entry into a bool or nothing.
 * Both backends are shared, so accessors opened on one directory work on the same state. The token
 * is read in the background: hasToken waits for that read, while getToken answers at once.
 */
#include "hiveservices.h"

#include "core/logger.h"
#include "core/translationservice.h"

#include <QHash>

namespace {
// One vault per store file, so that two accessors of one store share the token in memory.
std::shared_ptr<TokenVault> vaultFor(const std::shared_ptr<SettingsStore> &store)
{
    // Weak pointers, so the map keeps no vault alive: once the last owner lets go, the next call
    // finds an expired entry and overwrites it with a new vault.
    static QHash<QString, std::weak_ptr<TokenVault>> vaults;
    if (auto existing = vaults.value(store->filePath()).lock())
        return existing;
    auto vault = std::make_shared<TokenVault>(store->filePath());
    vault->startLoading();
    vaults.insert(store->filePath(), vault);
    return vault;
}
} // namespace

// m_vault is built from m_store, which works because the header declares m_store first.
HiveServices::HiveServices(const QString &directory, QObject *parent)
    : QObject(parent), m_store(SettingsStore::open(directory)), m_vault(vaultFor(m_store))
{}

HiveServices::HiveServices(std::shared_ptr<SettingsStore> store, std::shared_ptr<TokenVault> vault, QObject *parent)
    : QObject(parent), m_store(std::move(store)), m_vault(std::move(vault))
{}

QCoro::Task<bool> HiveServices::hasToken() const
{
    co_await m_vault->whenKnown();
    const std::optional<QString> token = getToken();
    // An empty string counts as no token here, though getToken returns it.
    co_return token && !token->isEmpty();
}

std::optional<QString> HiveServices::getToken() const
{
    return m_vault->token();
}

void HiveServices::setToken(const std::optional<QString> &token)
{
    // No value means no change; removing the token is left to clearPreferences.
    if (!token)
        return;
    qCDebug(lcStore) << "Setting token: ";
    m_vault->setToken(*token);
}

QString HiveServices::getLanguage() const
{
    auto *translations = TranslationService::instance();
    if (!translations->isInitialised() || translations->language().isEmpty())
        return QStringLiteral("ar");
    return TranslationService::canonicalLanguage(translations->language());
}

std::optional<bool> HiveServices::readBool(const char *key) const
{
    const auto value = m_store->get(QString::fromLatin1(key));
    if (!value)
        return std::nullopt;
    // A wrong type raises instead of counting as missing: a stored 1 or "true" throws.
    if (!value->isBool())
        throw StoreError(std::string("The stored value of ") + key + " is not a boolean");
    return value->toBool();
}

std::optional<bool> HiveServices::getThemeMode() const
{
    return readBool(kDarkMode);
}

bool HiveServices::getIsOnBoardingShown() const
{
    return readBool(kOnBoardingShown).value_or(false);
}

void HiveServices::setIsOnBoardingShown()
{
    m_store->put(QString::fromLatin1(kOnBoardingShown), true);
}

bool HiveServices::getAllowNotificationToApp() const
{
    return readBool(kAllowNotification).value_or(true);
}

void HiveServices::setAllowNotificationToApp(bool allow)
{
    m_store->put(QString::fromLatin1(kAllowNotification), allow);
}

void HiveServices::clearPreferences()
{
    const bool onBoardingShown = getIsOnBoardingShown();
    const bool allowNotification = getAllowNotificationToApp();
    // Clearing and writing the kept flags back is one transaction, so a crash in between
    // cannot lose the flags.
    QList<QPair<QString, QJsonValue>> kept;
    // A missing flag reads as false, so only true needs writing back.
    if (onBoardingShown)
        kept.append({QString::fromLatin1(kOnBoardingShown), true});
    kept.append({QString::fromLatin1(kAllowNotification), allowNotification});
    m_store->replaceAll(kept);
    // Comes last: if replaceAll throws, the token stays.
    m_vault->clear();
}
