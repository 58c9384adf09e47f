#pragma once

#include <QString>

// Why a file could not be read, written, listed or removed: what went wrong,
// the system's error number behind it, and the file or folder it concerns.
// The words for the user are the window's; nothing here is worded.
struct FileError {
    enum class Kind {
        None,          // no error
        Missing,       // nothing under that name
        NotAFile,      // a FIFO, socket or device where a file was expected
        IsFolder,      // a folder where a file was expected
        OutsideFolder, // a link that leads out of the folder, never written through
        System,        // the system refused; `errorNumber` says why
    };
    Kind kind = Kind::None;
    int errorNumber = 0;
    QString path;

    bool isError() const { return kind != Kind::None; }
};
