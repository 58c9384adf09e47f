#include "notefilter.h"

#include <algorithm>

namespace {

QChar foldChar(QChar c) {
    if (c.unicode() < 0x80)
        return c.toLower();
    if (c.decompositionTag() == QChar::Canonical) {
        const QString parts = c.decomposition();
        if (!parts.isEmpty() && !parts.at(0).isSurrogate())
            c = parts.at(0);
    }
    return c.toCaseFolded();
}

} // namespace

NoteFilter::NoteFilter(std::vector<Note> notes)
    : m_notes(std::move(notes)) {
    m_foldedCaptions.reserve(m_notes.size());
    m_foldedTexts.reserve(m_notes.size());
    for (const Note &note : m_notes) {
        m_foldedCaptions.push_back(fold(note.caption));
        m_foldedTexts.push_back(fold(note.text));
    }
}

QString NoteFilter::fold(const QString &text) {
    QString folded(text.size(), Qt::Uninitialized);
    QChar *out = folded.data();
    for (const QChar c : text)
        *out++ = foldChar(c);
    return folded;
}

const std::vector<NoteFilter::Match> &NoteFilter::filter(const QString &query) {
    const QString folded = fold(query);
    // Whatever holds the new query holds the previous one too, when the new
    // one contains it, so only the previous matches need a look.
    const bool narrowing = m_filtered && folded.contains(m_lastQuery);
    std::vector<int> candidates;
    if (narrowing) {
        candidates.reserve(m_matches.size());
        for (const Match &match : m_matches)
            candidates.push_back(match.note);
        std::sort(candidates.begin(), candidates.end());
    } else {
        candidates.resize(m_notes.size());
        for (std::size_t i = 0; i < m_notes.size(); ++i)
            candidates[i] = static_cast<int>(i);
    }

    std::vector<Match> byName;
    std::vector<Match> byText;
    for (const int i : candidates) {
        const auto index = static_cast<std::size_t>(i);
        if (m_foldedCaptions[index].contains(folded)) {
            byName.push_back({i, -1});
            continue;
        }
        const qsizetype at = m_foldedTexts[index].indexOf(folded);
        if (at >= 0)
            byText.push_back({i, at});
    }
    byName.insert(byName.end(), byText.begin(), byText.end());
    m_matches = std::move(byName);
    m_lastQuery = folded;
    m_filtered = true;
    return m_matches;
}

QString NoteFilter::excerpt(const QString &text, qsizetype position, qsizetype length, int width) {
    qsizetype start = position;
    while (start > 0 && text.at(start - 1) != QLatin1Char('\n') &&
           text.at(start - 1) != QLatin1Char('\r'))
        --start;
    qsizetype end = position + length;
    while (end < text.size() && text.at(end) != QLatin1Char('\n') &&
           text.at(end) != QLatin1Char('\r'))
        ++end;
    // Room before the match for some context, the rest after it.
    const qsizetype before = std::max<qsizetype>(0, (width - length) / 3);
    QString prefix;
    if (position - start > before) {
        start = position - before;
        // From the start of a word, not the middle of one.
        const qsizetype space = text.indexOf(QLatin1Char(' '), start);
        if (space >= 0 && space < position)
            start = space + 1;
        prefix = QStringLiteral("…");
    }
    QString suffix;
    if (end - start > width) {
        end = start + std::max<qsizetype>(width, length);
        suffix = QStringLiteral("…");
    }
    return prefix + text.mid(start, end - start).trimmed() + suffix;
}
