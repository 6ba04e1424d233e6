#include "textmatch.h"

#include <algorithm>

namespace TextMatch {

namespace {

// Marks drawn on or beside the letter before them, and the invisible controls of direction
// and joining: a reader does not see them as characters of their own.
bool isDropped(char16_t c)
{
    return (c >= 0x0610 && c <= 0x061A) // signs above and below (sallallahou, small high letters)
        || (c >= 0x064B && c <= 0x065F) // tashkeel: tanween, fatha, damma, kasra, shadda, sukun, ...
        || c == 0x0670 // superscript alef
        || (c >= 0x06D6 && c <= 0x06DC) || (c >= 0x06DF && c <= 0x06E4) || c == 0x06E7 || c == 0x06E8
        || (c >= 0x06EA && c <= 0x06ED) // Quranic annotation marks
        || c == 0x0640 // tatweel
        || c == 0x061C || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)
        || c == 0xFEFF;
}

// The one character the reader takes this one for.
char16_t canonical(char16_t c)
{
    switch (c) {
    case 0x0622: // آ
    case 0x0623: // أ
    case 0x0625: // إ
    case 0x0671: // ٱ
        return 0x0627; // ا
    case 0x0649: return 0x064A; // ى → ي
    case 0x0629: return 0x0647; // ة → ه
    default: break;
    }
    if (c >= 0x0660 && c <= 0x0669) // Arabic-Indic digits
        return char16_t(u'0' + (c - 0x0660));
    if (c >= 0x06F0 && c <= 0x06F9) // their eastern forms
        return char16_t(u'0' + (c - 0x06F0));
    if (QChar::isSurrogate(c))
        return c;
    return char16_t(QChar::toCaseFolded(char32_t(c)));
}

} // namespace

Folded fold(QStringView text)
{
    Folded out;
    out.text.reserve(text.size());
    out.start.reserve(text.size());
    out.end.reserve(text.size());
    bool lastWasBlank = true; // blanks at the start go
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (isDropped(c)) {
            // A mark belongs to the letter before it (not to a blank).
            if (!out.text.isEmpty() && !lastWasBlank)
                out.end.last() = int(i + 1);
            continue;
        }
        if (QChar::isSpace(c)) {
            if (!lastWasBlank) {
                out.text.append(QLatin1Char(' '));
                out.start.append(int(i));
                out.end.append(int(i + 1));
            }
            lastWasBlank = true;
            continue;
        }
        lastWasBlank = false;
        out.text.append(QChar(canonical(c)));
        out.start.append(int(i));
        out.end.append(int(i + 1));
    }
    return out;
}

QString folded(QStringView text)
{
    return fold(text).text;
}

QStringList words(QStringView query)
{
    QStringList result;
    for (const QString &word : folded(query).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!result.contains(word))
            result.append(word);
    }
    return result;
}

bool matches(const QString &foldedText, const QStringList &words)
{
    if (words.isEmpty())
        return false;
    return std::all_of(words.cbegin(), words.cend(),
                       [&foldedText](const QString &word) { return foldedText.contains(word); });
}

QList<Span> find(const Folded &text, const QStringList &words)
{
    QList<Span> spans;
    if (words.isEmpty())
        return spans;
    for (const QString &word : words) {
        qsizetype at = text.text.indexOf(word);
        if (at < 0)
            return {};
        for (; at >= 0; at = text.text.indexOf(word, at + word.size())) {
            const int start = text.start.at(at);
            const int end = text.end.at(at + word.size() - 1);
            spans.append({start, end - start});
        }
    }
    std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) { return a.start < b.start; });
    QList<Span> merged;
    for (const Span &span : std::as_const(spans)) {
        if (!merged.isEmpty() && span.start <= merged.last().start + merged.last().length) {
            Span &last = merged.last();
            last.length = std::max(last.start + last.length, span.start + span.length) - last.start;
        } else {
            merged.append(span);
        }
    }
    return merged;
}

QString marked(QStringView text, const QList<Span> &spans)
{
    QString html;
    html.reserve(text.size() + spans.size() * 48);
    qsizetype at = 0;
    for (const Span &span : spans) {
        if (span.start < at || span.start + span.length > text.size())
            continue;
        html += text.mid(at, span.start - at).toString().toHtmlEscaped();
        html += QStringLiteral("<span style=\"background-color:#FFE08A;\">");
        html += text.mid(span.start, span.length).toString().toHtmlEscaped();
        html += QStringLiteral("</span>");
        at = span.start + span.length;
    }
    html += text.mid(at).toString().toHtmlEscaped();
    return html;
}

} // namespace TextMatch
