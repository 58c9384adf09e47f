#pragma once

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

// The texts of the notes by tab index: slot k holds the text of tab k. The
// table has a fixed range, 0 to LastSlot, and every slot reads empty until it
// is written. Storage grows only as far as the highest slot written.
//
// A text is kept as its UTF-8, which is how its file holds it: for a note of
// Spanish text that is half the memory of a QString, and a note read from a
// file in the program's own form keeps the file's very bytes. A QString is
// made only for a text asked for as one.
class NoteTexts {
public:
    static constexpr int FirstSlot = 0;
    static constexpr int LastSlot = 99999;
    static constexpr int SlotCount = LastSlot + 1;

    static constexpr bool inRange(int slot) { return slot >= FirstSlot && slot <= LastSlot; }

    // The text of a slot, or nothing for an index outside the table.
    std::optional<QString> text(int slot) const;
    // False, and nothing changed, for an index outside the table.
    bool setText(int slot, const QString &text);

    // The same, in UTF-8; utf8() is empty for an index outside the table.
    QByteArray utf8(int slot) const;
    bool setUtf8(int slot, const QByteArray &text);

    // Moves the texts of slots from+1 .. LastSlot down by one, dropping the
    // text at `from`; the last slot becomes empty. False for a slot outside
    // the table.
    bool removeSlot(int from);

    // Room for `count` slots at once, for a start-up that fills them all.
    void reserve(int count) { m_texts.reserve(static_cast<std::size_t>(std::max(0, count))); }

    // One past the highest slot that may hold text.
    int usedSlots() const { return static_cast<int>(m_texts.size()); }

    // The slots whose text changed since the last call, in ascending order,
    // so that a save looks at those alone however many notes there are.
    // A removal moves the marks with the texts.
    std::vector<int> takeChanged();

private:
    std::vector<QByteArray> m_texts;
    std::vector<int> m_changed; // in any order, perhaps twice
};
