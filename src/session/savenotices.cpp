#include "savenotices.h"

#include <algorithm>
#include <cerrno>

SaveNotices::Cause SaveNotices::causeOf(const NoteStore::Failure &failure) {
    if (failure.reason == NoteStore::Failure::Reason::ReadOnly)
        return Cause::ReadOnly;
    if (failure.reason == NoteStore::Failure::Reason::ChangedOutside)
        return Cause::Other;
    if (failure.error.kind == FileError::Kind::Missing)
        return Cause::Gone;
    switch (failure.error.errorNumber) {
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
SaveNotices::afterSave(const std::vector<NoteSession::Failure> &failures,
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
    notice.cause = causeOf(failures.front().what);
    notice.errorNumber = failures.front().what.error.errorNumber;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (!notice.notes.contains(names[i]))
            notice.notes.append(names[i]);
    }
    const bool news = std::any_of(notice.notes.cbegin(), notice.notes.cend(),
                                  [this](const QString &n) { return !m_toldNotes.contains(n); });
    if (m_toldCause == notice.cause && !news) {
        // The notes that were written meanwhile are no longer told.
        m_toldNotes = notice.notes;
        return std::nullopt;
    }
    m_toldCause = notice.cause;
    m_toldNotes = notice.notes;
    return notice;
}

QStringList SaveNotices::namesOf(const std::vector<NoteSession::Failure> &failures,
                                 const NoteSession &session) {
    QStringList names;
    for (const NoteSession::Failure &failure : failures)
        names.append(failure.note == NoteSession::NoNote ? failure.what.fileName
                                                         : session.name(failure.note));
    return names;
}
