#include "notenames.h"

#include <QRegularExpression>

QString NoteNames::cleaned(const QString &name) {
    QString clean = name;
    for (QChar &c : clean) {
        if (c == QLatin1Char('/') || c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    qsizetype start = 0;
    while (start < clean.size() && (clean[start] == QLatin1Char('.') || clean[start].isSpace()))
        ++start;
    clean = clean.mid(start).trimmed();
    return clean.isEmpty() ? Unnamed : clean;
}

QString NoteNames::withoutMark(const QString &name, const QString &mark) {
    const QRegularExpression marked(
        QStringLiteral(" \\(%1 \\d{4}-\\d{2}-\\d{2} \\d{2}\\.\\d{2}\\)( \\d+)?$")
            .arg(QRegularExpression::escape(mark)));
    QString plain = name;
    // A name marked more than once by older versions loses every mark.
    for (QRegularExpressionMatch m = marked.match(plain); m.hasMatch(); m = marked.match(plain))
        plain.truncate(m.capturedStart());
    return plain.isEmpty() ? name : plain;
}
