#pragma once

#include "blogmodels.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class RestApiService;

// The blog's requests. Stateless and not registered: called directly. Every answer is
// judged by its "success" member alone (the status is not looked at): a failure of any
// kind gives an empty list or a plain no, and nothing is shown for it.
class BlogRemoteDatasource {
public:
    explicit BlogRemoteDatasource(RestApiService *rest = nullptr);

    static constexpr int kPageSize = 10;

    // One page of ten articles from offset, the query carried in the path.
    QCoro::Task<QList<BlogModel>> getBlog(int offset) const;
    // The same page, or nothing when the request failed or its answer is not a list (an
    // empty list is a page too: the end of the blog).
    QCoro::Task<std::optional<QList<BlogModel>>> getBlogPage(int offset) const;
    QCoro::Task<QList<BasicModel>> categories() const;
    // A comment on the article, or a reply to the comment replyId; on success the
    // server's "message" is shown as a success toast.
    QCoro::Task<bool> saveComments(qint64 itemId, std::optional<qint64> replyId, QString comment) const;
    // A report of a comment, with the reader's reason.
    QCoro::Task<bool> reportComments(qint64 commentId, QString message) const;

    // A list answer read by the success rule: the objects of "data" decoded in order,
    // stopping at the first that does not decode (the ones before it are kept).
    template <class Record>
    static QList<Record> readList(const QByteArray &utf8Body);

private:
    RestApiService &rest() const;
    QCoro::Task<bool> post(QString path, nlohmann::ordered_json body, bool logBody) const;

    RestApiService *m_rest;
};
