#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// Finding text the way a reader compares it: an Arabic reader does not tell apart a word
// with or without its diacritics (tashkeel) and tatweel, the forms of alef (أ إ آ ٱ and ا),
// ى and ي, ة and ه, nor Arabic-Indic and Western digits; nobody tells apart Latin capitals
// and small letters, or one blank and several. Both the text searched and the query are
// folded the same way; a query of several words finds the texts that hold every one of them,
// anywhere and in any order.
namespace TextMatch {

// A text folded for comparison, with where each of its characters came from: character i
// stands for the original's [start[i], end[i]), which takes in the marks that followed it.
struct Folded {
    QString text;
    QList<int> start;
    QList<int> end;
};

// A run of the original text, [start, start + length).
struct Span {
    int start = 0;
    int length = 0;
    bool operator==(const Span &other) const = default;
};

Folded fold(QStringView text);
// The folded text alone.
QString folded(QStringView text);
// The query's words, folded; empty for a query of blanks only.
QStringList words(QStringView query);
// Whether the folded text holds every word.
bool matches(const QString &foldedText, const QStringList &words);
// Where the words stand in the original text, in order and merged where they touch or
// overlap; empty when one of the words is missing.
QList<Span> find(const Folded &text, const QStringList &words);
// The text as rich text, each span marked, everything else escaped.
QString marked(QStringView text, const QList<Span> &spans);

} // namespace TextMatch
