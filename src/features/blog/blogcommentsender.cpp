/*
 * Checks a comment, then posts it in a coroutine while m_sending refuses further ones. submit()
 * reports only whether sending began; the outcome comes through finished().
 */
#include "blogcommentsender.h"

#include "blogremotedatasource.h"

#include <QPointer>

#include <exception>

namespace {

std::optional<qint64> idOf(const QVariant &value)
{
    bool isNumber = false;
    const qint64 id = value.toLongLong(&isNumber);
    // The text "12" gives 12, while "abc" gives no id; as a reply id that means a comment without
    // one, as an article id a refusal.
    if (!value.isValid() || value.isNull() || !isNumber)
        return std::nullopt;
    return id;
}

} // namespace

bool BlogCommentSender::submit(const QVariant &blogId, const QVariant &replyId, const QString &text)
{
    const QString comment = text.trimmed();
    const auto blog = idOf(blogId);
    if (m_sending || comment.isEmpty() || !blog)
        return false;
    m_sending = true;
    emit isSendingChanged();
    send(*blog, idOf(replyId), comment);
    return true;
}

QCoro::Task<> BlogCommentSender::send(qint64 blogId, std::optional<qint64> replyId, QString text)
{
    QPointer<BlogCommentSender> self(this);
    bool accepted = false;
    try {
        // The temporary datasource lives until the awaited call has finished.
        accepted = co_await BlogRemoteDatasource().saveComments(blogId, replyId, std::move(text));
    } catch (const std::exception &) {
        // A failure is a plain no.
    }
    if (!self)
        co_return; // the sheet was closed meanwhile
    // Cleared before finished() is emitted, so a slot can submit again.
    m_sending = false;
    emit isSendingChanged();
    emit finished(accepted);
}
