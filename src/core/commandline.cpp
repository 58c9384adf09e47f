#include "commandline.h"

namespace {

// Qt's options that take a value, and those that stand alone; each may be
// written with one dash or two, and a value also after "=".
const QStringList QtOptionsWithValue{
    QStringLiteral("session"),
    QStringLiteral("display"),
    QStringLiteral("platform"),
    QStringLiteral("platformpluginpath"),
    QStringLiteral("platformtheme"),
    QStringLiteral("plugin"),
    QStringLiteral("qwindowgeometry"),
    QStringLiteral("geometry"),
    QStringLiteral("qwindowtitle"),
    QStringLiteral("title"),
    QStringLiteral("qwindowicon"),
    QStringLiteral("icon"),
    QStringLiteral("name"),
    QStringLiteral("style"),
    QStringLiteral("stylesheet"),
    QStringLiteral("qmljsdebugger"),
};
const QStringList QtFlags{QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                          QStringLiteral("sync")};

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments) {
    CommandLine line;
    bool chosen = false;
    const auto refuse = [&line](const QString &argument) {
        line.action = Action::Invalid;
        line.invalid = argument;
        return line;
    };
    for (const QString &argument : arguments) {
        // Help and version answer whatever else the line holds.
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            line.action = Action::Help;
            return line;
        }
        if (argument == QLatin1String("--version")) {
            line.action = Action::Version;
            return line;
        }
    }
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QLatin1String("--autostart")) {
            line.bySession = true;
            continue;
        }
        if (argument == QLatin1String("--show") || argument == QLatin1String("--toggle")) {
            // One request at a time: "--show --toggle" asks two things.
            if (chosen)
                return refuse(argument);
            chosen = true;
            line.action = argument == QLatin1String("--show") ? Action::Show : Action::Toggle;
            continue;
        }
        if (!argument.startsWith(QLatin1Char('-')) || argument.size() < 2)
            return refuse(argument);
        QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        const bool valueGiven = equals >= 0;
        if (valueGiven)
            name.truncate(equals);
        if (QtFlags.contains(name) && !valueGiven)
            continue;
        if (!QtOptionsWithValue.contains(name))
            return refuse(argument);
        if (!valueGiven && ++i >= arguments.size())
            return refuse(argument);
        if (name == QLatin1String("session"))
            line.bySession = true;
    }
    return line;
}

QString CommandLine::usage() {
    return QStringLiteral(
        "Uso: quillet-notes [--toggle | --show] [--autostart]\n"
        "     quillet-notes --help | --version\n"
        "\n"
        "Quillet Notes: notas rápidas, siempre a mano en la esquina de la pantalla.\n"
        "Sin opciones abre la ventana, o trae al frente la que ya está abierta.\n"
        "\n"
        "  --toggle     trae la ventana acoplada, con el teclado en la nota, o la\n"
        "               recoge en el borde si ya está delante; para una tecla del\n"
        "               escritorio\n"
        "  --show       trae la ventana acoplada, con el teclado en la nota\n"
        "  --autostart  el arranque de la sesión: abre la ventana sin quitar el\n"
        "               teclado a otra, y no hace nada si ya está abierta\n"
        "  --help       muestra esta ayuda\n"
        "  --version    muestra la versión\n"
        "\n"
        "Con --toggle y --show el programa que ya está abierto responde enseguida;\n"
        "si no lo está, se abre.\n");
}

QString CommandLine::version(const QString &number) {
    return QStringLiteral("quillet-notes %1\n").arg(number);
}
