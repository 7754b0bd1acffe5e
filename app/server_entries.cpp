/*
 * Reads the login dialog's server entries from a list file in the program folder, parsing each
 * line as a host with an optional port. The built-in default lines are parsed first, and each file
 * line replaces its entry only when it yields a host. A missing file is created with those default
 * lines.
 */
#include "app/server_entries.h"

#include "core/list_file.h"

#include <QFileInfo>

namespace app {
namespace {

const QString LocalHost = QStringLiteral("local");

QStringList defaultLines()
{
    return {LocalHost, QStringLiteral("127.0.0.1:211"), QStringLiteral("127.0.0.1:211"),
            QStringLiteral("127.0.0.1:211")};
}

// The entry of one line; fallback when the line names no host.
ServerEntry parseServerEntry(const QString &line, const ServerEntry &fallback)
{
    const QString text = line.trimmed();
    // "[::1]:211" brackets an IPv6 address; a bare IPv6 address has several colons and no port.
    const qsizetype colon = text.lastIndexOf(u':');
    const bool hasPort = colon > 0 && (text.startsWith(u'[') ? text.at(colon - 1) == u']' : text.count(u':') == 1);
    ServerEntry entry{text, DefaultServerPort};
    if (hasPort) {
        bool ok = false;
        const uint port = text.mid(colon + 1).toUInt(&ok);
        entry.host = text.left(colon);
        // A non-numeric or out-of-range port keeps the default while the host still drops its
        // suffix, so "host:99999" gives host "host" with port 211.
        if (ok && port > 0 && port <= 65535)
            entry.port = quint16(port);
    }
    if (entry.host.startsWith(u'[') && entry.host.endsWith(u']'))
        entry.host = entry.host.mid(1, entry.host.size() - 2);
    // A blank line or ":80" leaves no host, so the entry keeps its default.
    return entry.host.isEmpty() ? fallback : entry;
}

} // namespace

bool ServerEntry::isLocal() const { return host.compare(LocalHost, Qt::CaseInsensitive) == 0; }

QList<ServerEntry> readServerEntries(const core::ProgramFolder &folder)
{
    const QString path = folder.path(QStringLiteral("servers.cfg"));
    const QStringList defaults = defaultLines();
    QList<ServerEntry> entries;
    for (const QString &line : defaults)
        entries << parseServerEntry(line, {});
    if (!QFileInfo::exists(path)) {
        core::writeListFile(path, defaults);
        return entries;
    }
    const QStringList lines = core::readListFile(path);
    // File lines past the fourth are ignored, and a short file leaves the later entries at their
    // defaults.
    for (int i = 0; i < ServerEntryCount && i < lines.size(); ++i)
        entries[i] = parseServerEntry(lines[i], entries[i]);
    return entries;
}

} // namespace app
