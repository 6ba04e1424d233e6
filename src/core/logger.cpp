/*
 * Writes boxed diagnostic entries and masks registered secrets in them and in Qt's own messages.
 * write cuts and masks the text, draws the box and hands it to the sink or to stderr, while
 * filteredHandler masks a Qt message and passes it on to the handler installed before it. Both
 * rely on redact and its mutex, which is not recursive: code that holds it must not call another
 * method that locks it.
 */
#include "logger.h"

#include <algorithm>
#include <cstdio>

Q_LOGGING_CATEGORY(lcApp, "lumeno.app")
Q_LOGGING_CATEGORY(lcStore, "lumeno.store")
Q_LOGGING_CATEGORY(lcNet, "lumeno.net")
Q_LOGGING_CATEGORY(lcUi, "lumeno.ui")

namespace {
QtMessageHandler g_previousHandler = nullptr;

void filteredHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QString safe = Logger::instance().redact(message);
    if (g_previousHandler)
        g_previousHandler(type, context, safe);
}

const char *levelTag(Logger::Level level)
{
    switch (level) {
    case Logger::Level::Debug: return "DEBUG";
    case Logger::Level::Info: return "INFO";
    case Logger::Level::Warning: return "WARNING";
    case Logger::Level::Error: return "ERROR";
    }
    return "";
}
} // namespace

Logger::Logger()
#ifdef LUMENO_DEVELOPMENT
    : m_enabled(true)
#else
    : m_enabled(false)
#endif
{}

Logger &Logger::instance()
{
    static Logger logger;
    return logger;
}

void Logger::addSecret(const QString &secret)
{
    // An empty text matches between all characters, so masking it would fill each entry with
    // stars.
    if (secret.isEmpty())
        return;
    std::lock_guard lock(m_mutex);
    // Kept once and without a count: after two adds, a single removeSecret ends the masking.
    if (!m_secrets.contains(secret))
        m_secrets.append(secret);
}

void Logger::removeSecret(const QString &secret)
{
    std::lock_guard lock(m_mutex);
    m_secrets.removeAll(secret);
}

QString Logger::redact(QString text) const
{
    std::lock_guard lock(m_mutex);
    for (const QString &secret : m_secrets)
        text.replace(secret, QStringLiteral("***"));
    return text;
}

void Logger::setSink(Sink sink)
{
    std::lock_guard lock(m_mutex);
    m_sink = std::move(sink);
}

QString Logger::box(Level level, const QString &text)
{
    const QString horizontal(kWidth - 1, QChar(0x2500));
    const QString side = QStringLiteral("\u2502 ");
    // The side takes 2 of the 120 columns and leaves 118, so a paragraph of 250 characters becomes
    // rows of 118, 118 and 14.
    const int inner = kWidth - side.size();
    QStringList lines;
    lines << QChar(0x250C) + horizontal;
    lines << side + QString::fromLatin1(levelTag(level));
    lines << QChar(0x251C) + QString(kWidth - 1, QChar(0x2504));
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs) {
        // The loop below adds no row for an empty paragraph, so blank lines are kept by this
        // branch.
        if (paragraph.isEmpty()) {
            lines << side;
            continue;
        }
        for (int start = 0; start < paragraph.size(); start += inner)
            lines << side + paragraph.mid(start, inner);
    }
    lines << QChar(0x2514) + horizontal;
    return lines.join(QLatin1Char('\n'));
}

QString Logger::bounded(const QString &text) const
{
    if (text.size() <= kMaxEntryChars)
        return redact(text);
    // The secrets are masked over a little more than is kept, so that none is cut in two
    // at the end with its first part left readable.
    qsizetype longest = 0;
    {
        std::lock_guard lock(m_mutex);
        for (const QString &secret : m_secrets)
            longest = std::max(longest, secret.size());
    }
    // The count refers to the text as it came in, whatever the masking changed: 70000 characters
    // give "4464 more characters".
    return redact(text.left(kMaxEntryChars + longest)).left(kMaxEntryChars)
        + QStringLiteral("… (%1 more characters not written)").arg(text.size() - kMaxEntryChars);
}

void Logger::write(Level level, const QString &text)
{
    if (!m_enabled)
        return;
    // Masking has to come before the box is drawn, because a secret split over two rows would no
    // longer match.
    const QString entry = box(level, bounded(text));
    Sink sink;
    {
        // The sink is copied under the lock and called without it, so a sink that logs or
        // registers a secret itself does not deadlock.
        std::lock_guard lock(m_mutex);
        sink = m_sink;
    }
    if (sink) {
        sink(entry);
        return;
    }
    const QByteArray bytes = entry.toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
}

void Logger::installMessageFilter()
{
    const QtMessageHandler previous = qInstallMessageHandler(filteredHandler);
    // A second call gets filteredHandler back as the previous handler. Storing that would make the
    // filter call itself without end.
    if (previous != filteredHandler)
        g_previousHandler = previous;
}
