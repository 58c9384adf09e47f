// Feeds the decoders of what the program reads back from disk with any
// bytes: the note files, notes.ini, the rescue reserve and the rescue list.
// The first byte picks the decoder, the rest is the file. Besides not
// crashing, each checks what the program relies on afterwards.
#include "notefileformat.h"
#include "notenames.h"
#include "rescuecopies.h"
#include "settingsformat.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

std::unique_ptr<QTemporaryDir> g_dir;

// Says which rule failed, then ends as libFuzzer expects of a crash.
#define check(holds) checkAt((holds), #holds)
void checkAt(bool holds, const char *rule) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", rule);
        std::abort();
    }
}

void putFile(const QString &name, const QByteArray &bytes) {
    QFile file(g_dir->filePath(name));
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    check(file.write(bytes) == bytes.size());
}

// A name that is about to name a file in the folder.
void checkFileName(const QString &name) {
    check(!name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) &&
          !name.startsWith(QLatin1Char('.')));
}

void noteFile(const QByteArray &bytes) {
    const NoteFileFormat::Decoded decoded = NoteFileFormat::decode(bytes);
    // The two ways of reading a file agree.
    const NoteFileFormat::DecodedUtf8 utf8 = NoteFileFormat::decodeToUtf8(bytes);
    check(utf8.encoding == decoded.encoding);
    check(utf8.text == decoded.text.toUtf8());
    // What is written back reads as the same text.
    const QByteArray written = NoteFileFormat::encode(decoded.text, decoded.encoding);
    check(NoteFileFormat::decode(written).text == decoded.text);
    check(NoteFileFormat::encodeUtf8(utf8.text, utf8.encoding) == written);
}

void settings(const QByteArray &bytes) {
    const std::optional<SettingsFormat::Values> values = SettingsFormat::parse(bytes);
    if (!values)
        return;
    SettingsFormat::toSize(values->width);
    SettingsFormat::toSize(values->height);
    SettingsFormat::toDockState(values->dockState);
    if (values->place)
        checkFileName(values->place->fileName);
}

void reserve(const QByteArray &bytes) {
    putFile(QStringLiteral("rescue.reserve"), bytes);
    const std::optional<RescueCopies::Reserved> held = RescueCopies(g_dir->path()).reserved();
    if (!held)
        return;
    for (const RescueCopies::Note &note : held->notes)
        checkFileName(NoteNames::cleaned(note.name));
}

void rescueList(const QByteArray &bytes) {
    putFile(QStringLiteral("rescued.list"), bytes);
    // Copies in the list's own directory, or the one above it where older
    // versions kept them, by plain names.
    const QString here = g_dir->path() + QLatin1Char('/');
    const QString above = QFileInfo(g_dir->path()).path() + QLatin1Char('/');
    for (const QString &copy : RescueCopies(g_dir->path()).waiting()) {
        const QString prefix = copy.startsWith(here) ? here : above;
        check(copy.startsWith(prefix));
        checkFileName(copy.mid(prefix.size()));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    g_dir = std::make_unique<QTemporaryDir>();
    check(g_dir->isValid());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1,
                           static_cast<qsizetype>(size - 1));
    switch (data[0] % 4) {
    case 0:
        noteFile(bytes);
        break;
    case 1:
        settings(bytes);
        break;
    case 2:
        reserve(bytes);
        break;
    case 3:
        rescueList(bytes);
        break;
    }
    return 0;
}
