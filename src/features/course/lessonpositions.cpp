/*
 * Stores and reads back where a student stopped in each lesson, as one small JSON object per
 * lesson in the settings store. Keys join a common prefix, the user's id and the item's id, so one
 * user's entries can be listed by prefix. Whatever comes out of the store is checked in read()
 * before use, and an entry that does not pass counts as not kept. The two static functions at the
 * end turn a kept position into the second at which playing starts.
 */
#include "lessonpositions.h"

#include "core/logger.h"
#include "store/settingsstore.h"

#include <QJsonObject>
#include <QJsonValue>
#include <cmath>

LessonPositions::LessonPositions(std::shared_ptr<SettingsStore> store, std::optional<qint64> userId)
    : m_store(std::move(store)), m_userId(userId)
{}

QString LessonPositions::userPrefix() const
{
    // The closing dash keeps users apart: without it the prefix of user 1 would also match the
    // keys of user 12. The 0 for a missing user is not reached from kept(), keptInCourse() or
    // keep(), which check isActive() first.
    return QString::fromLatin1(kKeyPrefix) + QString::number(m_userId.value_or(0)) + QLatin1Char('-');
}

QString LessonPositions::keyFor(qint64 itemId) const
{
    return userPrefix() + QString::number(itemId);
}

std::optional<LessonPositions::Kept> LessonPositions::read(const QString &key, const QJsonValue &value) const
{
    const QString prefix = userPrefix();
    if (!key.startsWith(prefix) || !value.isObject())
        return std::nullopt;
    bool numeric = false;
    const qint64 itemId = key.mid(prefix.size()).toLongLong(&numeric);
    // The number must print back to the same text: "007" parses as 7 but is refused, so an item
    // has just one valid key.
    if (!numeric || QString::number(itemId) != key.mid(prefix.size()))
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue course = object.value(QLatin1String("course"));
    const QJsonValue position = object.value(QLatin1String("position"));
    const QJsonValue duration = object.value(QLatin1String("duration"));
    // The duration may be absent and then reads as 0, meaning unknown; any other type refuses the
    // entry.
    if (!course.isString() || !position.isDouble() || !(duration.isDouble() || duration.isUndefined()))
        return std::nullopt;
    Kept kept{itemId, course.toString(), position.toDouble(), duration.toDouble(0)};
    if (!std::isfinite(kept.position) || kept.position < 0 || !std::isfinite(kept.duration) || kept.duration < 0)
        return std::nullopt;
    return kept;
}

std::optional<LessonPositions::Kept> LessonPositions::kept(qint64 itemId) const
{
    if (!isActive())
        return std::nullopt;
    const QString key = keyFor(itemId);
    try {
        if (const std::optional<QJsonValue> value = m_store->get(key))
            return read(key, *value);
    } catch (const StoreError &error) {
        // A damaged entry is as good as none.
        qCDebug(lcStore) << "A lesson position could not be read:" << error.what();
    }
    return std::nullopt;
}

// The lessons come latest written first, so the first element is the one watched last.
QList<LessonPositions::Kept> LessonPositions::keptInCourse(const QString &courseId) const
{
    QList<Kept> found;
    if (!isActive())
        return found;
    QList<SettingsStore::Entry> entries;
    try {
        entries = m_store->entriesWithPrefix(userPrefix());
    } catch (const StoreError &error) {
        qCWarning(lcStore) << "The lesson positions could not be read:" << error.what();
        return found;
    }
    // The store lists the oldest write first.
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        if (const std::optional<Kept> kept = read(it->key, it->value); kept && kept->courseId == courseId)
            found.append(*kept);
    }
    return found;
}

void LessonPositions::keep(qint64 itemId, const QString &courseId, double position, double duration) const
{
    if (!isActive() || !std::isfinite(position) || position < 0)
        return;
    // Positions are rounded to tenths of a second: 83.4567 becomes 834.567, then 835, and is
    // stored as 83.5. A duration that is not finite or not positive is stored as 0.
    QJsonObject value{{QStringLiteral("course"), courseId},
                      {QStringLiteral("position"), std::round(position * 10) / 10},
                      {QStringLiteral("duration"), std::isfinite(duration) && duration > 0 ? duration : 0.0}};
    m_store->putLater(keyFor(itemId), value);
    // The prefix here carries no user id, so the limit counts the entries of all users together.
    m_store->trimLater(QString::fromLatin1(kKeyPrefix), kMaxKept);
}

bool LessonPositions::isFinished(double position, double duration)
{
    // Either test is enough. With an unknown duration (0) a lesson never counts as finished.
    return duration > 0 && (position >= duration * kFinishedShare || position >= duration - kFinishedLastSeconds);
}

double LessonPositions::startFor(const std::optional<Kept> &kept)
{
    // Nothing kept and a finished lesson both give 0, so a lesson seen to its end opens from the
    // beginning.
    if (!kept || isFinished(kept->position, kept->duration))
        return 0;
    return std::max(0.0, kept->position - kResumeLeadSeconds);
}
