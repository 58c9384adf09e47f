#pragma once

#include <QByteArray>

// Notes like a user's, for the benchmarks: Spanish sentences with accented
// letters over several lines, CR LF line ends, in UTF-8, and different for
// every note, so that no two notes share a text and no cost hides behind a
// cache or a shared buffer.
namespace UserNotes {

// About 600 characters: a user's note of a few short paragraphs.
constexpr int DefaultBytes = 640;

// The text of note `index`, about `bytes` long (it ends at a word's end, so
// it may be a few bytes longer), ending with CR LF.
QByteArray text(int index, int bytes = DefaultBytes);

// The same with LF line ends, as another editor may leave a note.
QByteArray textWithLineFeeds(int index, int bytes = DefaultBytes);

// Reads `--notes-bytes N` from a command line's arguments, or gives
// DefaultBytes; the option is taken out of the arguments.
int bytesFromArguments(int &argc, char **argv);

} // namespace UserNotes
