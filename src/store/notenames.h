#pragma once

#include <QString>

// Names that come back from the program's own state (the rescue reserve, a
// note made from a conflict or a rescue) are input like any other: before
// one names a file it is made a name the user could have typed.
class NoteNames {
public:
    // `name` fit to be a note's: no "/", NUL or control character (each
    // becomes a space), no leading dot or space, so that its file is a
    // plain, listed name inside the folder; "Nota" when nothing is left.
    static QString cleaned(const QString &name);

    // `name` without the " (mark yyyy-MM-dd HH.mm)" (and its " 2", " 3"...)
    // that an earlier rescue or conflict put at its end, so that a note
    // marked again gets one fresh stamp and not a second one.
    static QString withoutMark(const QString &name, const QString &mark);

    static inline const QString Unnamed = QStringLiteral("Nota");
};
