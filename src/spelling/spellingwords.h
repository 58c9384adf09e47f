#pragma once

#include <QStringView>

#include <vector>

// Which words of a line of text spelling looks at: runs of letters, with
// what is plainly no word of a language left out (numbers and words with
// digits, web and mail addresses, words in capitals alone, which are
// abbreviations and names: "ONU", "PDF").
namespace SpellingWords {

struct Word {
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const Word &other) const = default;
};

std::vector<Word> toCheck(QStringView line);

// The word of `words` that `position` lies in or touches at either end, or
// none (-1): the word being typed, which is not judged until it is done.
qsizetype wordAt(const std::vector<Word> &words, qsizetype position);

} // namespace SpellingWords
