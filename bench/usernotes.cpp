#include "usernotes.h"

#include <QRandomGenerator>

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace UserNotes {

namespace {

// Words of shopping lists, errands and reminders; about one in six carries an
// accented letter, a tilde or a diaeresis, as Spanish text does.
const char *const Words[] = {
    "comprar",   "pan",         "leche",      "tomates",  "llamar",    "a",          "Marta",
    "antes",     "del",         "jueves",     "reunión",  "con",       "el",         "equipo",
    "la",        "próxima",     "semana",     "para",     "hablar",    "de",         "presupuesto",
    "y",         "las",         "fechas",     "entrega",  "médico",    "a",          "las",
    "diez",      "mañana",      "recoger",    "paquete",  "en",        "correos",    "después",
    "trabajo",   "también",     "teléfono",   "nuevo",    "número",    "cumpleaños", "Begoña",
    "regalo",    "libro",       "música",     "película", "sábado",    "miércoles",  "jardín",
    "regar",     "plantas",     "árbol",      "limón",    "pequeño",   "niños",      "colegio",
    "excursión", "autobús",     "estación",   "tren",     "billete",   "ida",        "vuelta",
    "hotel",     "reservar",    "habitación", "factura",  "luz",       "agua",       "pagar",
    "banco",     "cuenta",      "contraseña", "cambiar",  "dirección", "correo",     "electrónico",
    "enviar",    "información", "que",        "no",       "olvidar",   "hay",        "está",
    "aquí",      "allí",        "más",        "menos",    "así",       "qué",        "cuándo",
    "dónde",     "fácil",       "difícil",    "rápido",   "último",    "página",     "cuaderno",
    "lápiz",     "pingüino",    "vergüenza",  "camión",   "mudanza",   "cajas",      "salón",
    "cocina",    "baño",        "año",        "ayer",     "hoy",       "luego",      "siempre",
    "nunca",     "todavía",     "Óscar",      "Ángela",   "Iñaki",     "José",       "García",
    "Muñoz",     "precio",      "euros",      "oferta",   "tienda",    "mercado",    "pescado",
    "azúcar",    "café",        "té",         "galletas", "aceite",    "jamón",
};
constexpr int WordCount = static_cast<int>(std::size(Words));

const char *const Starts[] = {"- ", "", "", "¿", "¡", "", "* ", ""};
constexpr int StartCount = static_cast<int>(std::size(Starts));

void appendWord(QByteArray &text, const char *word, bool capital) {
    // Only ASCII letters are capitalised; an accented first letter stays as it is.
    const std::size_t length = std::strlen(word);
    if (capital && word[0] >= 'a' && word[0] <= 'z') {
        text += static_cast<char>(word[0] - 'a' + 'A');
        text.append(word + 1, static_cast<qsizetype>(length - 1));
    } else {
        text.append(word, static_cast<qsizetype>(length));
    }
}

} // namespace

QByteArray text(int index, int bytes) {
    // Seeded by the note's index: the same note every run, a different one
    // for every index.
    QRandomGenerator random(static_cast<quint32>(index) * 2654435761u + 20261224u);
    QByteArray text;
    text.reserve(bytes + 128);
    text += "Nota " + QByteArray::number(index) + ": ";
    appendWord(text, Words[random.bounded(WordCount)], false);
    text += "\r\n";
    qsizetype lineStart = text.size();
    while (text.size() < bytes) {
        // A sentence, sometimes a list item or a question, of a few words.
        // List items begin a line of their own.
        const char *start = Starts[random.bounded(StartCount)];
        if (text.size() > lineStart && (*start == '-' || *start == '*'))
            start = "";
        text += start;
        const int words = 4 + random.bounded(10);
        // The last sentence ends where the note reaches its size.
        for (int w = 0; w < words && (w == 0 || text.size() < bytes - 3); ++w) {
            if (w > 0)
                text += ' ';
            appendWord(text, Words[random.bounded(WordCount)], w == 0);
            if (random.bounded(9) == 0)
                text += ' ' + QByteArray::number(random.bounded(1, 100));
        }
        text += std::strcmp(start, "¿") == 0   ? "?"
                : std::strcmp(start, "¡") == 0 ? "!"
                : random.bounded(5) == 0       ? ":"
                                               : ".";
        // Lines of a few dozen characters to a paragraph's length.
        if (*start == '-' || *start == '*' || text.size() - lineStart > 40 + random.bounded(60)) {
            text += "\r\n";
            lineStart = text.size();
        } else {
            text += ' ';
        }
    }
    if (!text.endsWith("\r\n")) {
        if (text.endsWith(' '))
            text.chop(1);
        text += "\r\n";
    }
    return text;
}

QByteArray textWithLineFeeds(int index, int bytes) {
    QByteArray lines = text(index, bytes);
    lines.replace("\r\n", "\n");
    return lines;
}

int bytesFromArguments(int &argc, char **argv) {
    int bytes = DefaultBytes;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--notes-bytes") == 0 && i + 1 < argc)
            bytes = std::max(1, std::atoi(argv[++i]));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return bytes;
}

} // namespace UserNotes
