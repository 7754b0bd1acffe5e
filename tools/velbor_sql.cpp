// velbor-sql: runs SQL text against velbor-server, batch by batch, like sqlcmd.

#include "server/sql/engine.h"
#include "wire/client_connection.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>
#include <QTextStream>
#include <cstdio>

namespace {

// Exit status 2 marks a usage error, apart from the 1 for a failed read, login or batch.
int usage()
{
    std::fputs("usage: velbor-sql -S HOST:PORT -d ACCOUNTSET -U USER -P PASSWORD [-i FILE]\n"
               "Reads SQL from FILE or standard input; a line holding only GO ends a batch.\n",
               stderr);
    return 2;
}

// Formats one result cell: null as NULL, booleans as 1 or 0, and doubles with 15 significant
// digits, e.g. 0.1 as "0.1" and 1e20 as "1e+20". Everything else uses QVariant's string form.
QString show(const QVariant &value)
{
    if (value.isNull())
        return QStringLiteral("NULL");
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

// A line whose trimmed text is GO in any letter case, e.g. " go ", ends a batch. A trailing CR is
// dropped and lines are joined again with CRLF, so LF and CRLF input give the same batches.
// Batches holding only whitespace are dropped, including the empty one after a final GO.
QStringList splitBatches(const QString &input)
{
    QStringList batches;
    QStringList lines;
    for (const QString &line : input.split(u'\n')) {
        QString l = line;
        if (l.endsWith(u'\r'))
            l.chop(1);
        if (l.trimmed().compare(QLatin1StringView("GO"), Qt::CaseInsensitive) == 0) {
            batches << lines.join(QStringLiteral("\r\n"));
            lines.clear();
        } else {
            lines << l;
        }
    }
    batches << lines.join(QStringLiteral("\r\n"));
    batches.removeIf([](const QString &b) { return b.trimmed().isEmpty(); });
    return batches;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QString server, accountSet, user, password, inputFile;
    const QStringList args = app.arguments();
    // Every option takes a value, and a repeated option keeps its last value. An option left
    // without a value, or an unknown one, prints the usage text.
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        if (i + 1 >= args.size())
            return usage();
        const QString value = args[++i];
        if (a == "-S")
            server = value;
        else if (a == "-d")
            accountSet = value;
        else if (a == "-U")
            user = value;
        else if (a == "-P")
            password = value;
        else if (a == "-i")
            inputFile = value;
        else
            return usage();
    }
    const qsizetype colon = server.lastIndexOf(u':');
    bool portOk = false;
    // The port is taken after the last colon, as in "host:5000". colon <= 0 refuses both a missing
    // colon and an empty host.
    const uint port = server.mid(colon + 1).toUInt(&portOk);
    if (colon <= 0 || !portOk || port > 65535 || accountSet.isEmpty() || user.isEmpty())
        return usage();

    QFile input;
    // Without -i, standard input is read.
    if (inputFile.isEmpty() ? !input.open(stdin, QIODevice::ReadOnly) : (input.setFileName(inputFile), !input.open(QIODevice::ReadOnly))) {
        std::fprintf(stderr, "Msg: cannot read %s\n", qPrintable(inputFile));
        return 1;
    }
    // The whole input is decoded strictly, so any invalid UTF-8 stops the program before it
    // connects and no batch runs.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(input.readAll());
    if (utf8.hasError()) {
        std::fprintf(stderr, "Msg: %s is not UTF-8 text; nothing was run\n",
                     inputFile.isEmpty() ? "standard input" : qPrintable(inputFile));
        return 1;
    }
    const QStringList batches = splitBatches(text);

    QTextStream out(stdout);
    wire::ClientConnection connection;
    try {
        connection.open(server.left(colon), quint16(port));
        // The login call; a server error here ends the program before any batch runs.
        connection.call(QStringLiteral("testmima"),
                        QCborArray{accountSet, user, password, QCborValue(), 0, 1, QCborValue()});
    } catch (const wire::ServerError &e) {
        std::fprintf(stderr, "Msg: %s\n", qPrintable(e.message()));
        return 1;
    }

    bool failed = false;
    for (const QString &batch : batches) {
        try {
            // sql::batchReturnsRows decides locally whether the batch prints rows or reports an
            // affected-row count.
            if (sql::batchReturnsRows(batch)) {
                wire::Packet packet = connection.openQuery(QStringLiteral("runsql_dp"), batch, wire::AllRows);
                QStringList header;
                for (const wire::Column &c : packet.columns)
                    header << c.name;
                // Output is tab-separated, with the header line first.
                out << header.join(u'\t') << '\n';
                for (;;) {
                    for (const wire::Row &row : packet.rows) {
                        QStringList fields;
                        for (const QVariant &v : row)
                            fields << show(v);
                        out << fields.join(u'\t') << '\n';
                    }
                    if (packet.eof) // a large result comes in several packets
                        break;
                    // fetch continues the same cursor until a packet arrives with eof set.
                    packet = connection.fetch(packet.cursor, wire::AllRows);
                }
            } else {
                const qint64 affected = connection.execute(QStringLiteral("runsql_dp"), batch);
                out << "(" << affected << " rows affected)\n";
            }
        } catch (const wire::ServerError &e) {
            // Rows already written are flushed before the message, so they come first when both
            // streams go to the same place.
            out.flush();
            std::fprintf(stderr, "Msg: %s\n", qPrintable(e.message()));
            failed = true;
            // A network error ends the run, since later batches cannot reach the server. Other
            // server errors and SQL errors go on to the next batch.
            if (e.isNetwork())
                break;
        } catch (const sql::SqlError &e) {
            out.flush();
            std::fprintf(stderr, "Msg: %s\n", qPrintable(e.message()));
            failed = true;
        }
        out.flush();
    }
    // The exit status is 1 if any batch failed, even when later batches succeeded.
    return failed ? 1 : 0;
}
