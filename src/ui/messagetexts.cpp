#include "messagetexts.h"

#include <QDir>

#include <array>
#include <cerrno>
#include <cstring>

namespace MessageTexts {

namespace {

// The system's own words for an error number, in the user's language where
// it has them. strerror_r, unlike strerror, is safe on any thread; the GNU
// one returns the text, in the buffer or in a string of its own.
QString systemWords(int errorNumber) {
    std::array<char, 256> buffer{};
    return QString::fromLocal8Bit(strerror_r(errorNumber, buffer.data(), buffer.size()));
}

// Why a file could not be written or read, without its path.
QString causeWords(const NoteSession::FileCause &cause) {
    using Kind = NoteSession::FileCause::Kind;
    switch (cause.kind) {
    case Kind::None:
        return {};
    case Kind::Missing:
        return QStringLiteral("no existe");
    case Kind::NotAFile:
        return QStringLiteral("no es un archivo");
    case Kind::IsFolder:
        return QStringLiteral("es una carpeta");
    case Kind::OutsideFolder:
        return QStringLiteral(
            "es un enlace a un archivo fuera de la carpeta de las notas; no se escribe en él");
    case Kind::System:
        // The system's own words, in the user's language where it has them.
        return systemWords(cause.errorNumber);
    }
    return {};
}

const QString ChangedOutsideWords =
    QStringLiteral("el archivo cambió fuera del programa y no se pudo leer ni guardar aparte");

} // namespace

QString loadProblems(const NoteSession::Loaded &loaded) {
    QStringList lines;
    if (loaded.listingError.isError())
        lines.append(
            QStringLiteral("No se pudo leer la carpeta de las notas: %1")
                .arg(loaded.listingError.kind == NoteSession::FileCause::Kind::Missing
                         ? QStringLiteral("La carpeta %1 no existe.").arg(loaded.listingError.path)
                         : fileCause(loaded.listingError)));
    if (loaded.home == NoteSession::Home::Unreadable)
        lines.append(
            QStringLiteral("No se pudo leer la nota de inicio («%1»); se ha dejado sin cambios "
                           "y no se guardará hasta que se pueda leer.")
                .arg(NoteSession::homeNoteFile()));
    if (loaded.home == NoteSession::Home::SameFile)
        lines.append(QStringLiteral("La nota de inicio («%1») es el mismo archivo que otra nota, "
                                    "que ya lo muestra; «Inicio» queda de solo lectura y el "
                                    "archivo sin cambios.")
                         .arg(NoteSession::homeNoteFile()));
    if (!loaded.unreadable.isEmpty())
        lines.append(
            QStringLiteral("No se pudieron leer estas notas; se han dejado sin cambios y no "
                           "tienen pestaña:\n%1")
                .arg(loaded.unreadable.join(QLatin1Char('\n'))));
    if (!loaded.sameFile.isEmpty())
        lines.append(QStringLiteral("Estos archivos son el mismo archivo que una nota anterior "
                                    "(un enlace); la nota se muestra una sola vez y estos "
                                    "nombres no tienen pestaña:\n%1")
                         .arg(loaded.sameFile.join(QLatin1Char('\n'))));
    if (!loaded.undecodable.isEmpty())
        lines.append(QStringLiteral("Estos archivos tienen un nombre que no es válido en la "
                                    "codificación del sistema; se han dejado sin cambios y no "
                                    "tienen pestaña:\n%1")
                         .arg(loaded.undecodable.join(QLatin1Char('\n'))));
    if (!loaded.outside.isEmpty())
        lines.append(linksOutside(loaded.outside));
    if (!loaded.syncCopies.isEmpty())
        lines.append(syncCopies(loaded.syncCopies));
    if (loaded.notLoaded > 0)
        lines.append(
            QStringLiteral("Hay más notas de las que caben (%1 como máximo); las %2 últimas no se "
                           "han cargado y se han dejado sin cambios.")
                .arg(NoteSession::MaxUserNotes)
                .arg(loaded.notLoaded));
    return lines.join(QStringLiteral("\n\n"));
}

QString rescueNotice(const QStringList &copies) {
    return QStringLiteral(
               "Al terminar la última sesión no se pudo guardar el texto de algunas notas "
               "en su carpeta. Está a salvo en estos archivos:\n%1")
        .arg(copies.join(QLatin1Char('\n')));
}

QString fromReserve(const QStringList &notes) {
    return QStringLiteral(
               "Al terminar la última sesión el disco estaba lleno y no se pudo guardar el texto "
               "de algunas notas; se conservó en la reserva de rescate y vuelve ahora como estas "
               "notas nuevas:\n%1")
        .arg(notes.join(QLatin1Char('\n')));
}

QString saveNotice(const SaveNotices::Notice &notice) {
    if (notice.savedAgain)
        return QStringLiteral("Se han guardado las notas");
    QString why;
    switch (notice.cause) {
    case SaveNotices::Cause::FullDisk:
        why = QStringLiteral("el disco está lleno");
        break;
    case SaveNotices::Cause::ReadOnly:
        why = QStringLiteral("el archivo o su carpeta es de solo lectura");
        break;
    case SaveNotices::Cause::Gone:
        why = QStringLiteral("la carpeta de las notas ya no existe");
        break;
    case SaveNotices::Cause::TooManyFiles:
        why = QStringLiteral("el programa tiene demasiados archivos abiertos");
        break;
    case SaveNotices::Cause::Other:
        // A failure without an error number of its own is told by its kind.
        why = notice.first.reason == NoteSession::SaveFailure::Reason::ChangedOutside
                  ? ChangedOutsideWords
                  : causeWords(notice.first.cause);
        break;
    }
    QStringList quoted;
    for (const QString &name : notice.notes)
        quoted.append(QStringLiteral("«%1»").arg(name));
    QStringList what;
    if (!quoted.isEmpty())
        what.append(
            (quoted.size() == 1 ? QStringLiteral("la nota ") : QStringLiteral("las notas ")) +
            quoted.join(QStringLiteral(", ")));
    if (notice.settings)
        what.append(QStringLiteral("los ajustes de la ventana (notes.ini)"));
    const bool one = quoted.size() + (notice.settings ? 1 : 0) == 1;
    return QStringLiteral("No se %1 guardar %2: %3. Lo escrito sigue en la ventana y se "
                          "guardará en cuanto se pueda.")
        .arg(one ? QStringLiteral("puede") : QStringLiteral("pueden"),
             what.join(QStringLiteral(" ni ")), why);
}

QString stateFolderRefused(const StateFolder::Choice &choice) {
    QString why;
    switch (choice.why) {
    case StateFolder::Refusal::None:
        return {};
    case StateFolder::Refusal::Link:
        why = QStringLiteral("es un enlace");
        break;
    case StateFolder::Refusal::NotAFolder:
        why = QStringLiteral("no es una carpeta");
        break;
    case StateFolder::Refusal::NotOwn:
    case StateFolder::Refusal::NotPrivate:
        why = QStringLiteral("pertenece a otro usuario");
        break;
    case StateFolder::Refusal::System:
        why = QStringLiteral("no se puede usar (%1)").arg(systemWords(choice.errorNumber));
        break;
    }
    const QString refused =
        QStringLiteral("La carpeta %1, donde el programa guarda las copias de rescate, %2, "
                       "así que no se usa.")
            .arg(choice.refused, why);
    if (choice.directory.isEmpty())
        return refused + QStringLiteral(" En esta sesión no hay ningún sitio propio para las "
                                        "copias de rescate.");
    return refused + QStringLiteral(" En esta sesión van a %1, que se borra al cerrar la sesión.")
                         .arg(choice.directory);
}

QString fileCause(const NoteSession::FileCause &cause) {
    using Kind = NoteSession::FileCause::Kind;
    switch (cause.kind) {
    case Kind::None:
        return {};
    case Kind::System:
        return QStringLiteral("%1: %2").arg(cause.path, causeWords(cause));
    default:
        return QStringLiteral("%1 %2.").arg(cause.path, causeWords(cause));
    }
}

QString failureLine(const NoteSession::SaveFailure &failure) {
    using Reason = NoteSession::SaveFailure::Reason;
    QString why;
    switch (failure.reason) {
    case Reason::ReadOnly:
        why = QStringLiteral("el archivo es de solo lectura");
        break;
    case Reason::ChangedOutside:
        why = ChangedOutsideWords;
        break;
    case Reason::WriteFailed:
        why = fileCause(failure.cause);
        break;
    }
    return why.isEmpty() ? failure.fileName
                         : failure.fileName + QStringLiteral(" (") + why + QLatin1Char(')');
}

QStringList failureLines(const std::vector<NoteSession::SaveFailure> &failures) {
    QStringList lines;
    for (const NoteSession::SaveFailure &failure : failures)
        lines.append(failureLine(failure));
    return lines;
}

QString nameRefusal(NoteSession::Refusal refusal, const QString &name) {
    using Refusal = NoteSession::Refusal;
    switch (refusal) {
    case Refusal::Blank:
        return QStringLiteral("Escriba un nombre para la nota.");
    case Refusal::Slash:
        return QStringLiteral("El nombre de una nota no puede contener «/».");
    case Refusal::LeadingDot:
        return QStringLiteral("El nombre de una nota no puede empezar por un punto.");
    case Refusal::Taken:
        return QStringLiteral("Ya hay una nota llamada «%1».").arg(name);
    case Refusal::TooLong:
        return QStringLiteral("El nombre «%1» es demasiado largo para un archivo.").arg(name);
    case Refusal::FileInTheWay:
        return QStringLiteral(
                   "Ya existe el archivo «%1» en la carpeta de las notas y no es de ninguna "
                   "pestaña; elija otro nombre para no sobrescribirlo.")
            .arg(NoteSession::fileNameOfNote(name));
    }
    return {};
}

QString renameFailed(const QString &name, const NoteSession::FileCause &cause) {
    // The file system's own word for a name taken since it was checked.
    if (cause.kind == NoteSession::FileCause::Kind::System && cause.errorNumber == EEXIST)
        return nameRefusal(NoteSession::Refusal::FileInTheWay, name);
    return QStringLiteral("No se pudo cambiar el nombre de la nota «%1».\n\n%2")
        .arg(name, fileCause(cause));
}

QString renamedOutside(const QString &oldName, const QString &newName) {
    return QStringLiteral("«%1» se llama ahora «%2»").arg(oldName, newName);
}

QString noRoomForNotes() {
    return QStringLiteral("No caben más notas: ya hay %1.").arg(NoteSession::MaxUserNotes);
}

QString conflict(const QString &copy, const QString &of) {
    return QStringLiteral("La nota «%1», que usted había cambiado, también cambió fuera "
                          "del programa. Se ha guardado su texto, y el del archivo se "
                          "conserva en la nota nueva «%2».")
        .arg(of, copy);
}

QString deletedOutside(const QStringList &names) {
    return QStringLiteral("Estas notas se borraron fuera del programa y ya no tienen "
                          "pestaña:\n%1")
        .arg(names.join(QLatin1Char('\n')));
}

QString syncCopies(const QStringList &names) {
    return QStringLiteral("Estas notas son copias que dejó un programa de sincronización porque "
                          "la misma nota cambió en dos equipos; compárelas con la nota de la que "
                          "vienen y borre la que sobre:\n%1")
        .arg(names.join(QLatin1Char('\n')));
}

QString linksOutside(const QStringList &names) {
    return QStringLiteral("Estas notas son enlaces a archivos fuera de la carpeta de las notas; "
                          "se muestran de solo lectura y esos archivos no se cambian:\n%1")
        .arg(names.join(QLatin1Char('\n')));
}

QString linkOutsideTip() {
    return QStringLiteral("Esta nota es un enlace a un archivo fuera de la carpeta de las notas: "
                          "se puede leer, pero no se escribe en ella para no cambiar ese archivo.");
}

QString trashRefused(const QString &name, const NoteSession::Deletion &why) {
    using Refused = NoteSession::Deletion::Refused;
    const QString error = systemWords(why.errorNumber);
    QString reason;
    switch (why.refused) {
    case Refused::NoTrash:
        reason = QStringLiteral("no hay ninguna papelera que pueda guardarla en el disco de la "
                                "carpeta de las notas (%1: %2)")
                     .arg(why.path, error);
        break;
    case Refused::NotWritten:
        reason = QStringLiteral("no se pudo escribir en la papelera (%1: %2)").arg(why.path, error);
        break;
    case Refused::NotMoved:
    case Refused::None:
        reason = error;
        break;
    }
    return QStringLiteral("La nota «%1» no se puede mover a la papelera: %2.\n\n"
                          "¿Borrarla definitivamente? Esto no se puede deshacer.")
        .arg(name, reason);
}

QString deleteConfirmation(const QString &name) {
    return QStringLiteral("¿Está seguro? La nota «%1» irá a la papelera.").arg(name);
}

QString alreadyRunning(const QString &programName) {
    return QStringLiteral("No puede ejecutar más de una instancia de ") + programName +
           QStringLiteral(". La aplicación ya se está ejecutando.");
}

QString lockUnavailable(const QString &why) {
    return QStringLiteral("No se puede comprobar si ya hay otra ventana abierta con estas "
                          "notas, porque no se pudo crear el archivo de bloqueo %1.\n\n"
                          "Para no arriesgar sus notas, el programa no se abrirá.")
        .arg(why);
}

QString historySetAside(const QString &path) {
    return QStringLiteral("El historial de las notas estaba dañado: se ha apartado como «%1» y "
                          "se ha empezado uno nuevo.")
        .arg(QDir::toNativeSeparators(path));
}

} // namespace MessageTexts
