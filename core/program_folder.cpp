/*
 * Finds the client's root folder from the command line, the environment or the per-user data
 * folder. It normalizes the root to an absolute path ending in '/', creates its subfolders, and
 * resolves file names regardless of letter case.
 */
#include "core/program_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace core {

ProgramFolder ProgramFolder::fromArguments(const QStringList &args)
{
    static const QString option = QStringLiteral("--home");
    static const QString optionWithValue = QStringLiteral("--home=");
    // Starts at 1 to skip the program name, and the first matching option wins. A bare "--home" as
    // the last argument is ignored rather than read past the end.
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == option && i + 1 < args.size())
            return ProgramFolder(args[i + 1]);
        if (args[i].startsWith(optionWithValue))
            return ProgramFolder(args[i].mid(optionWithValue.size()));
    }
    const QString fromEnvironment = qEnvironmentVariable("VELBOR_HOME");
    if (!fromEnvironment.isEmpty())
        return ProgramFolder(fromEnvironment);
    return ProgramFolder(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                         + QStringLiteral("/velbor"));
}

ProgramFolder::ProgramFolder(QString root)
    : m_root(QDir(root).absolutePath())
{
    // The trailing slash lets path() join a relative name by plain concatenation.
    if (!m_root.endsWith(QLatin1Char('/')))
        m_root += QLatin1Char('/');
}

bool ProgramFolder::ensure() const
{
    QDir dir;
    // Stops at the first folder that cannot be made; mkpath also creates the root above them.
    for (const QString &folder : {settings(), layouts(), counters(), dataDir()}) {
        if (!dir.mkpath(folder))
            return false;
    }
    return true;
}

QString ProgramFolder::findIgnoringCase(const QString &folder, const QString &name) const
{
    QString base = QDir::isRelativePath(folder) ? path(folder) : folder;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    const QString asGiven = base + name;
    if (QFileInfo::exists(asGiven))
        return asGiven;
    const QStringList entries = QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot
                                                     | QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return base + entry;
    }
    return asGiven;
}

} // namespace core
