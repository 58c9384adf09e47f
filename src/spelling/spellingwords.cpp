#include "spellingwords.h"

#include <QString>

namespace {

bool inWord(QChar c) {
    return c.isLetterOrNumber() || c.isMark();
}

// A piece of text between spaces that is an address as a whole: nothing in
// it is a word to check.
bool isAddress(QStringView piece) {
    return piece.contains(QLatin1Char('@')) || piece.contains(QLatin1String("://")) ||
           piece.startsWith(QLatin1String("www."), Qt::CaseInsensitive);
}

bool judged(QStringView word) {
    bool lower = false;
    for (const QChar c : word) {
        if (c.isDigit())
            return false;
        lower = lower || c.isLower();
    }
    return lower;
}

} // namespace

std::vector<SpellingWords::Word> SpellingWords::toCheck(QStringView line) {
    std::vector<Word> words;
    const qsizetype size = line.size();
    qsizetype at = 0;
    while (at < size) {
        while (at < size && line[at].isSpace())
            ++at;
        qsizetype end = at;
        while (end < size && !line[end].isSpace())
            ++end;
        const QStringView piece = line.mid(at, end - at);
        if (!isAddress(piece)) {
            qsizetype i = 0;
            while (i < piece.size()) {
                while (i < piece.size() && !inWord(piece[i]))
                    ++i;
                const qsizetype start = i;
                while (i < piece.size() && inWord(piece[i]))
                    ++i;
                if (i > start && judged(piece.mid(start, i - start)))
                    words.push_back({at + start, i - start});
            }
        }
        at = end;
    }
    return words;
}

qsizetype SpellingWords::wordAt(const std::vector<Word> &words, qsizetype position) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (position >= words[i].start && position <= words[i].start + words[i].length)
            return static_cast<qsizetype>(i);
    }
    return -1;
}
