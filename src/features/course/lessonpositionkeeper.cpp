#include "lessonpositionkeeper.h"

#include "core/serviceregistry.h"
#include "dcoursevideosscreenstate.h"
#include "features/shared/currentusercontroller.h"
#include "player/mpvvideoitem.h"

LessonPositionKeeper::LessonPositionKeeper(QObject *parent) : QObject(parent) {}

LessonPositionKeeper::~LessonPositionKeeper()
{
    // The player goes (another lesson, the screen left, the window closed).
    write();
}

void LessonPositionKeeper::setPlayer(MpvVideoItem *player)
{
    if (player == m_player)
        return;
    if (m_player)
        m_player->disconnect(this);
    m_player = player;
    if (player) {
        connect(player, &MpvVideoItem::positionChanged, this, &LessonPositionKeeper::positionChanged);
        connect(player, &MpvVideoItem::durationChanged, this, [this] {
            if (m_player->duration() > 0)
                m_duration = m_player->duration();
        });
        connect(player, &MpvVideoItem::pausedChanged, this, [this] {
            if (m_player->paused())
                write();
        });
        connect(player, &MpvVideoItem::seeked, this, [this](double target) {
            m_position = target;
            m_hold.reset();
            write();
        });
    }
    emit playerChanged();
}

void LessonPositionKeeper::setScreenState(DCourseVideosScreenState *state)
{
    if (state == m_screenState)
        return;
    m_screenState = state;
    // Copied: the keeper may outlive the screen's state when both go.
    m_positions = state ? state->positions() : LessonPositions();
    m_courseId = state ? state->courseId() : QString();
    // Signed out (the logout clears the store before the screen goes): nothing more is
    // written for that student.
    if (registry().isRegistered<CurrentUserController>()) {
        auto *user = registry().find<CurrentUserController>();
        disconnect(user, nullptr, this, nullptr);
        connect(user, &CurrentUserController::desktopUserChanged, this, [this, user] {
            const std::optional<UserModel> &now = user->desktopUser();
            if (!now || now->id != m_positions.userId())
                m_positions = LessonPositions();
        });
    }
    holdAtKept();
    emit screenStateChanged();
}

QVariant LessonPositionKeeper::lessonId() const
{
    return m_lessonId ? QVariant(*m_lessonId) : QVariant();
}

void LessonPositionKeeper::setLessonId(const QVariant &id)
{
    bool numeric = false;
    const qint64 value = id.toLongLong(&numeric);
    const std::optional<qint64> next = id.isValid() && !id.isNull() && numeric ? std::optional(value) : std::nullopt;
    if (next == m_lessonId)
        return;
    // A switch: the lesson that played keeps where it was.
    write();
    m_lessonId = next;
    m_position.reset();
    m_written.reset();
    m_sinceWrite.invalidate();
    holdAtKept();
    emit lessonIdChanged();
}

void LessonPositionKeeper::holdAtKept()
{
    m_hold.reset();
    if (!m_lessonId)
        return;
    const std::optional<LessonPositions::Kept> kept = m_positions.kept(*m_lessonId);
    if (LessonPositions::startFor(kept) > 0)
        m_hold = kept->position;
}

void LessonPositionKeeper::positionChanged()
{
    // Once the media is gone (stopped, another file loading) the position means nothing; nor
    // does 0 before the first report of a lesson.
    if (!m_player || !m_player->hasMedia() || m_player->position() <= 0)
        return;
    m_position = m_player->position();
    if (m_player->duration() > 0)
        m_duration = m_player->duration();
    if (m_hold && *m_position >= *m_hold)
        m_hold.reset();
    if (!m_player->playing())
        return;
    if (!m_sinceWrite.isValid()) {
        m_sinceWrite.start();
        return;
    }
    if (m_sinceWrite.elapsed() >= kWriteInterval.count())
        write();
}

void LessonPositionKeeper::write()
{
    if (!m_lessonId || !m_position || m_hold)
        return;
    m_sinceWrite.start();
    if (m_written && qAbs(*m_written - *m_position) < 0.05)
        return;
    m_written = m_position;
    m_positions.keep(*m_lessonId, m_courseId, *m_position, m_duration);
}
