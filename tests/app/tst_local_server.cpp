// The embedded server of the `local` entry: it starts on a free port, serves logins, ends with
// its LocalServer and ends by itself when the client process is killed.

#include "app/local_server.h"
#include "support/server_fixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {

// Tests app::LocalServer with one executable that is also its own helper process: main runs
// serveAsChild instead of the tests when it gets ChildOption and a home folder. The start rows
// either expect error text from start() or log in through a ClientConnection, then destroy the
// server and check that its port refuses connections. endsWithKilledClient launches this binary as
// the helper and reads the server process id it prints. It then kills the helper and polls /proc
// until the server process has ended too.
const QString ChildOption = QStringLiteral("--serve-as-child");

// The helper process of endsWithKilledClient: runs a LocalServer until it is killed.
int serveAsChild(const QString &home)
{
    app::LocalServer server(core::ProgramFolder(home), QStringLiteral(VELBOR_SERVER_PATH));
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // The parent reads this line through a pipe, where stdout is buffered; without the flush the
    // parent would wait out its 20000 ms read timeout.
    std::printf("%lld\n", server.processId());
    std::fflush(stdout);
    // The event loop keeps the server object alive until the parent kills this process.
    return QCoreApplication::exec();
}

// A zombie not yet reaped by its new parent has ended as well.
bool processEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // A missing stat file means the process is gone.
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The command name sits in parentheses and may itself hold spaces or ')', so the last ')' is
    // used. In "42 (velbor server) S 1 ..." the state letter 'S' is two characters after it. A
    // truncated line counts as 'X', ended.
    const qsizetype close = text.lastIndexOf(')');
    const char state = close >= 0 && close + 2 < text.size() ? text.at(close + 2) : 'X';
    return state == 'Z' || state == 'X';
}

bool refusesConnections(quint16 port)
{
    wire::ClientConnection connection(5000);
    try {
        connection.open(QStringLiteral("127.0.0.1"), port);
    } catch (const wire::ServerError &e) {
        // Only a network error counts as a refused connection; any other server error gives false.
        return e.isNetwork();
    }
    return false;
}

} // namespace

class TestLocalServer : public QObject {
    Q_OBJECT

private slots:
    void start_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("errorPart"); // empty: starts

        QTest::newRow("velbor-server") << QStringLiteral(VELBOR_SERVER_PATH) << QString();
        QTest::newRow("missing program") << QStringLiteral("/nonexistent/velbor-server")
                                         << QStringLiteral("/nonexistent/velbor-server");
        // The program exits with code 0 without reporting a port, so the error text must name that
        // exit code.
        QTest::newRow("program reporting no port") << QStringLiteral("/bin/true") << QStringLiteral("退出码 0");
    }

    void start()
    {
        QFETCH(QString, program);
        QFETCH(QString, errorPart);
        QTemporaryDir home;
        const core::ProgramFolder folder(home.path());
        auto server = std::make_unique<app::LocalServer>(folder, program);
        QString error;
        // start succeeds exactly in the rows that expect no error text.
        QCOMPARE(server->start(&error), errorPart.isEmpty());
        if (!errorPart.isEmpty()) {
            QVERIFY2(error.contains(errorPart), qPrintable(error));
            QVERIFY(!server->isRunning());
            return;
        }
        QVERIFY(server->isRunning());
        const quint16 port = server->port();
        QVERIFY(port != 0);

        wire::ClientConnection connection(30000);
        connection.open(server->host(), port);
        // A successful testmima login creates the account set's database file under the folder's
        // data directory.
        connection.call(QStringLiteral("testmima"), testing::loginArgument(QStringLiteral("新账套"),
                                                                           QStringLiteral("admin"), QStringLiteral("1")));
        QVERIFY(QFile::exists(folder.dataDir() + QStringLiteral("server/新账套.db")));
        connection.close();

        // Destroying the LocalServer must stop its process, so the same port then refuses
        // connections.
        server.reset();
        QVERIFY(refusesConnections(port));
    }

    void endsWithKilledClient()
    {
        QTemporaryDir home;
        QProcess client;
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // These arguments match the argc == 3 check in main, which sends the new process into
        // serveAsChild.
        client.start(QCoreApplication::applicationFilePath(), {ChildOption, home.path()});
        QVERIFY(client.waitForStarted());
        while (!client.canReadLine())
            QVERIFY2(client.waitForReadyRead(20000), "the helper printed no server process id");
        const qint64 serverPid = client.readLine().trimmed().toLongLong();
        QVERIFY(serverPid > 0);
        QVERIFY(!processEnded(serverPid));

        // The helper is killed without any cleanup, so the server has to notice the lost client by
        // itself.
        client.kill();
        QVERIFY(client.waitForFinished());
        QTRY_VERIFY_WITH_TIMEOUT(processEnded(serverPid), 20000);
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    // Exactly the program name, ChildOption and a home path select the helper role; any other
    // command line runs the tests.
    if (argc == 3 && QString::fromLocal8Bit(argv[1]) == ChildOption)
        return serveAsChild(QString::fromLocal8Bit(argv[2]));
    TestLocalServer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_local_server.moc"
