#include "programlocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

ProgramLocation ProgramLocation::ofRunningExecutable() {
    // Before the application is made (--show asks the running program
    // first), the kernel's link names the executable, as Qt reads it too.
    const QFileInfo executable(QCoreApplication::instance()
                                   ? QCoreApplication::applicationFilePath()
                                   : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
    const QString canonical = executable.canonicalFilePath();
    const QFileInfo resolved(canonical.isEmpty() ? executable.absoluteFilePath() : canonical);
    return {resolved.absolutePath(), resolved.completeBaseName()};
}

QString ProgramLocation::filePath(const QString &fileName) const {
    return directory + QLatin1Char('/') + fileName;
}
