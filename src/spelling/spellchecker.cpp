#include "spellchecker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <hunspell.hxx>

#include <algorithm>

namespace {

// What the program reads back of its own files is bounded like any input.
constexpr qint64 LongestPersonalList = 4 * 1024 * 1024;
constexpr qsizetype LongestWord = 100;
constexpr qsizetype MostVerdicts = 50000;

const QString PreferenceFile = QStringLiteral("ortografia.conf");

bool installed(const QString &base) {
    return QFileInfo(base + QStringLiteral(".aff")).isFile() &&
           QFileInfo(base + QStringLiteral(".dic")).isFile();
}

bool cleanWord(const QString &word) {
    return !word.isEmpty() && word.size() <= LongestWord &&
           std::none_of(word.begin(), word.end(), [](QChar c) { return c.isSpace(); });
}

} // namespace

SpellChecker::Places SpellChecker::standardPlaces() {
    Places places;
    // Debian's dictionaries are in /usr/share/hunspell; the data folders
    // cover a dictionary installed for the user or under /usr/local.
    for (const QString &data :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        places.dictionaryFolders.append(data + QStringLiteral("/hunspell"));
    for (const QString &folder :
         {QStringLiteral("/usr/share/hunspell"), QStringLiteral("/usr/share/myspell")}) {
        if (!places.dictionaryFolders.contains(folder))
            places.dictionaryFolders.append(folder);
    }
    places.personalFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        QStringLiteral("/quillet-notes");
    return places;
}

std::optional<QString> SpellChecker::dictionaryFor(const QStringList &folders,
                                                   const QString &localeName) {
    // "es_MX.UTF-8@euro" -> "es_MX"; Qt writes "es-MX" too.
    QString name = localeName.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    QStringList wanted;
    if (name.startsWith(QLatin1String("es_")) || name == QLatin1String("es"))
        wanted.append(name);
    wanted.append({QStringLiteral("es_ES"), QStringLiteral("es")});
    for (const QString &dictionary : std::as_const(wanted)) {
        for (const QString &folder : folders) {
            const QString base = folder + QLatin1Char('/') + dictionary;
            if (installed(base))
                return base;
        }
    }
    // Any other Spanish one, the same one at every start.
    for (const QString &folder : folders) {
        const QStringList others =
            QDir(folder).entryList({QStringLiteral("es_*.aff")}, QDir::Files, QDir::Name);
        for (const QString &other : others) {
            const QString base = folder + QLatin1Char('/') + other.chopped(4);
            if (installed(base))
                return base;
        }
    }
    return std::nullopt;
}

SpellChecker::SpellChecker() = default;
SpellChecker::~SpellChecker() = default;

bool SpellChecker::load(const Places &places, const QString &localeName) {
    m_personalFolder = places.personalFolder;
    QFile list(m_personalFolder + QLatin1Char('/') + PersonalFile);
    if (list.open(QIODevice::ReadOnly) && list.size() <= LongestPersonalList) {
        const QStringList words = QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'));
        for (QString word : words) {
            word = word.trimmed();
            if (cleanWord(word))
                m_personal.insert(word);
        }
    }
    const std::optional<QString> base = dictionaryFor(places.dictionaryFolders, localeName);
    if (!base)
        return false;
    auto hunspell =
        std::make_unique<Hunspell>(QFile::encodeName(*base + QStringLiteral(".aff")).constData(),
                                   QFile::encodeName(*base + QStringLiteral(".dic")).constData());
    const QString encoding = QString::fromStdString(hunspell->get_dict_encoding()).toUpper();
    if (encoding == QLatin1String("UTF-8"))
        m_utf8 = true;
    else if (encoding == QLatin1String("ISO8859-1") || encoding == QLatin1String("ISO-8859-1"))
        m_utf8 = false;
    else
        return false; // no other form is read right: better no marks than wrong ones
    m_hunspell = std::move(hunspell);
    m_dictionaryName = QFileInfo(*base).fileName();
    return true;
}

std::string SpellChecker::encode(const QString &word) const {
    return m_utf8 ? word.toStdString() : word.toLatin1().toStdString();
}

QString SpellChecker::decode(const std::string &bytes) const {
    return m_utf8 ? QString::fromStdString(bytes)
                  : QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

bool SpellChecker::isRight(const QString &word) const {
    if (!m_hunspell || m_personal.contains(word) || m_ignored.contains(word))
        return true;
    // A word that ISO 8859-1 cannot hold is no word of its dictionary.
    if (!m_utf8 &&
        std::any_of(word.begin(), word.end(), [](QChar c) { return c.unicode() > 0xFF; }))
        return false;
    const auto known = m_verdicts.constFind(word);
    if (known != m_verdicts.cend())
        return *known;
    if (m_verdicts.size() >= MostVerdicts)
        m_verdicts.clear();
    const bool right = m_hunspell->spell(encode(word));
    m_verdicts.insert(word, right);
    return right;
}

std::vector<SpellingWords::Word> SpellChecker::misspelt(QStringView line, qsizetype typing) const {
    std::vector<SpellingWords::Word> wrong;
    if (!m_hunspell)
        return wrong;
    const std::vector<SpellingWords::Word> words = SpellingWords::toCheck(line);
    const qsizetype typed = typing < 0 ? -1 : SpellingWords::wordAt(words, typing);
    for (qsizetype i = 0; i < static_cast<qsizetype>(words.size()); ++i) {
        const SpellingWords::Word &word = words[static_cast<std::size_t>(i)];
        if (i != typed && !isRight(line.mid(word.start, word.length).toString()))
            wrong.push_back(word);
    }
    return wrong;
}

QStringList SpellChecker::suggestions(const QString &word, int most) const {
    QStringList found;
    if (!m_hunspell)
        return found;
    for (const std::string &suggestion : m_hunspell->suggest(encode(word))) {
        if (found.size() >= most)
            break;
        found.append(decode(suggestion));
    }
    return found;
}

bool SpellChecker::addToPersonal(const QString &word) {
    if (!cleanWord(word))
        return false;
    m_personal.insert(word);
    QStringList words(m_personal.cbegin(), m_personal.cend());
    words.sort();
    if (!QDir().mkpath(m_personalFolder))
        return false;
    QSaveFile file(m_personalFolder + QLatin1Char('/') + PersonalFile);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = words.join(QLatin1Char('\n')).toUtf8() + '\n';
    return file.write(bytes) == bytes.size() && file.commit();
}

void SpellChecker::ignore(const QString &word) {
    m_ignored.insert(word);
}

bool SpellChecker::checkingWanted(const QString &personalFolder) {
    QFile file(personalFolder + QLatin1Char('/') + PreferenceFile);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    return !file.read(64).trimmed().endsWith("no");
}

bool SpellChecker::rememberChecking(const QString &personalFolder, bool wanted) {
    if (!QDir().mkpath(personalFolder))
        return false;
    QSaveFile file(personalFolder + QLatin1Char('/') + PreferenceFile);
    const QByteArray bytes = wanted ? "revisar=si\n" : "revisar=no\n";
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}
