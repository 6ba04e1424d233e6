#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QQmlEngine>
#include <QTimer>
#include <chrono>

// The toasts on screen and waiting, as one list model that the shell's overlay draws.
// Each toast stays for its duration unless the user dismisses it.
class ToastService : public QAbstractListModel {
    Q_OBJECT
    QML_NAMED_ELEMENT(Toasts)
    QML_SINGLETON
public:
    enum Role { TextRole = Qt::UserRole + 1, ColorRole, KindRole, IdRole };
    enum class Kind { Error, Success };
    Q_ENUM(Kind)

    static constexpr std::chrono::milliseconds kDuration{3000};

    static ToastService &instance();
    static ToastService *create(QQmlEngine *, QJSEngine *);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int show(Kind kind, const QString &text);
    Q_INVOKABLE void dismiss(int id);
    void dismissAll(const QList<int> &ids);
    QList<int> ids() const;
    QStringList texts() const;

    void setDuration(std::chrono::milliseconds duration) { m_duration = duration; }

signals:
    void shown(const QString &text, ToastService::Kind kind);

private:
    ToastService() = default;
    struct Toast {
        int id;
        Kind kind;
        QString text;
        QTimer *timer;
    };
    QList<Toast> m_toasts;
    int m_nextId = 1;
    std::chrono::milliseconds m_duration = kDuration;
};

namespace ToastUtils {
// Shows a failure: the message, or the translation of the key it names, on red.
void showError(const QString &message);
// Shows a success on green.
void showSuccess(const QString &message);
// The two server messages that map to translation keys.
QString mapServerMessage(const QString &message);
} // namespace ToastUtils
