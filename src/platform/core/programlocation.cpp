#include "programlocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

ProgramLocation ProgramLocation::ofRunningExecutable() {
    const QFileInfo executable(QCoreApplication::applicationFilePath());
    const QString canonical = executable.canonicalFilePath();
    const QFileInfo resolved(canonical.isEmpty() ? executable.absoluteFilePath() : canonical);
    return {resolved.absolutePath(), resolved.completeBaseName()};
}

QString ProgramLocation::filePath(const QString &fileName) const {
    return directory + QLatin1Char('/') + fileName;
}
