#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

// What the comment sheet sends: one comment on an article, or one reply to a comment.
// The sheet is built anew each time, and so is its sender.
class BlogCommentSender : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isSending READ isSending NOTIFY isSendingChanged)
public:
    using QObject::QObject;

    // Sends the text without the white space at its ends. False, and nothing sent, for a
    // blank text, for no article id, and while a comment is being sent (one per click).
    // Ends with finished() whatever the answer; the server's success message is a toast.
    Q_INVOKABLE bool submit(const QVariant &blogId, const QVariant &replyId, const QString &text);
    bool isSending() const { return m_sending; }

signals:
    void isSendingChanged();
    void finished(bool accepted);

private:
    QCoro::Task<> send(qint64 blogId, std::optional<qint64> replyId, QString text);

    bool m_sending = false;
};
