#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>

Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcStore)
Q_DECLARE_LOGGING_CATEGORY(lcNet)
Q_DECLARE_LOGGING_CATEGORY(lcUi)

// The process-wide diagnostic logger. Every entry is drawn as a box 120 columns wide on
// the console. Release builds drop every entry. Texts registered as secrets (the access
// token, the API key) are masked wherever they occur in an entry, as a last line of
// defence: callers never pass them on purpose.
class Logger {
public:
    enum class Level { Debug, Info, Warning, Error };
    static constexpr int kWidth = 120;
    // An entry longer than this is written up to here, with how much more there was: a
    // hundred-megabyte answer must not become a hundred-megabyte log entry.
    static constexpr qsizetype kMaxEntryChars = 64 * 1024;

    static Logger &instance();

    void debug(const QString &text) { write(Level::Debug, text); }
    void info(const QString &text) { write(Level::Info, text); }
    void warning(const QString &text) { write(Level::Warning, text); }
    void error(const QString &text) { write(Level::Error, text); }
    void write(Level level, const QString &text);

    // Masks a secret in every later entry (boxed log and developer log alike).
    void addSecret(const QString &secret);
    void removeSecret(const QString &secret);
    QString redact(QString text) const;
    // The text as an entry holds it: masked, and cut to kMaxEntryChars.
    QString bounded(const QString &text) const;

    // Where finished boxes go; stderr unless a test replaces it.
    using Sink = std::function<void(const QString &)>;
    void setSink(Sink sink);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }

    static QString box(Level level, const QString &text);

    // Routes Qt's own message output (the developer log) through the secret mask.
    static void installMessageFilter();

private:
    Logger();
    mutable std::mutex m_mutex;
    QStringList m_secrets;
    Sink m_sink;
    bool m_enabled;
};

inline Logger &logger()
{
    return Logger::instance();
}
