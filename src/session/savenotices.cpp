#include "savenotices.h"

#include <algorithm>
#include <cerrno>

SaveNotices::Cause SaveNotices::causeOf(const NoteSession::SaveFailure &failure) {
    if (failure.reason == NoteSession::SaveFailure::Reason::ReadOnly)
        return Cause::ReadOnly;
    if (failure.reason == NoteSession::SaveFailure::Reason::ChangedOutside)
        return Cause::Other;
    if (failure.cause.kind == NoteSession::FileCause::Kind::Missing)
        return Cause::Gone;
    switch (failure.cause.errorNumber) {
    case ENOSPC:
    case EDQUOT:
        return Cause::FullDisk;
    case EROFS:
    case EACCES:
    case EPERM:
        return Cause::ReadOnly;
    case ENOENT:
    case ENOTDIR:
    case ESTALE:
        return Cause::Gone;
    case EMFILE:
    case ENFILE:
        return Cause::TooManyFiles;
    default:
        return Cause::Other;
    }
}

std::optional<SaveNotices::Notice>
SaveNotices::afterSave(const std::vector<NoteSession::SaveFailure> &failures,
                       const QStringList &names) {
    if (failures.empty()) {
        if (!m_toldCause)
            return std::nullopt;
        m_toldCause.reset();
        m_toldNotes.clear();
        Notice notice;
        notice.savedAgain = true;
        return notice;
    }
    Notice notice;
    notice.cause = causeOf(failures.front());
    notice.first = failures.front();
    QStringList failing;
    for (std::size_t i = 0; i < failures.size(); ++i) {
        const bool settings = failures[i].note == NoteSession::NoNote;
        const QString name =
            settings ? failures[i].fileName : names.value(static_cast<qsizetype>(i));
        notice.settings = notice.settings || settings;
        if (!settings && !notice.notes.contains(name))
            notice.notes.append(name);
        failing.append(name);
    }
    const bool news = std::any_of(failing.cbegin(), failing.cend(),
                                  [this](const QString &n) { return !m_toldNotes.contains(n); });
    // The files written meanwhile are no longer counted as told.
    m_toldNotes = failing;
    if (m_toldCause == notice.cause && !news)
        return std::nullopt;
    m_toldCause = notice.cause;
    return notice;
}

QStringList SaveNotices::namesOf(const std::vector<NoteSession::SaveFailure> &failures,
                                 const NoteSession &session) {
    QStringList names;
    for (const NoteSession::SaveFailure &failure : failures)
        names.append(failure.note == NoteSession::NoNote ? QString() : session.name(failure.note));
    return names;
}
