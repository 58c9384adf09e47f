#include "notetexts.h"

#include <algorithm>

std::optional<QString> NoteTexts::text(int slot) const {
    if (!inRange(slot))
        return std::nullopt;
    return QString::fromUtf8(utf8(slot));
}

bool NoteTexts::setText(int slot, const QString &text) {
    return inRange(slot) && setUtf8(slot, text.toUtf8());
}

QByteArray NoteTexts::utf8(int slot) const {
    if (!inRange(slot) || slot >= usedSlots())
        return QByteArray();
    return m_texts[static_cast<std::size_t>(slot)];
}

bool NoteTexts::setUtf8(int slot, const QByteArray &text) {
    if (!inRange(slot))
        return false;
    const auto index = static_cast<std::size_t>(slot);
    if (index >= m_texts.size()) {
        // Writing an empty text past the end changes nothing a reader sees.
        if (text.isEmpty())
            return true;
        m_texts.resize(index + 1);
    }
    if (m_texts[index] == text)
        return true;
    m_texts[index] = text;
    m_changed.push_back(slot);
    return true;
}

bool NoteTexts::removeSlot(int from) {
    if (!inRange(from))
        return false;
    const auto index = static_cast<std::size_t>(from);
    if (index < m_texts.size())
        m_texts.erase(m_texts.begin() + static_cast<std::ptrdiff_t>(index));
    std::erase(m_changed, from);
    for (int &slot : m_changed) {
        if (slot > from)
            --slot;
    }
    return true;
}

std::vector<int> NoteTexts::takeChanged() {
    std::vector<int> changed = std::exchange(m_changed, {});
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    return changed;
}
