// Bytes as a client sends them before login: cut into frames under the login limit, each answered
// by a session as the server answers it; each frame body is also read as the rows of a reply.

#include "server/session.h"
#include "wire/row_codec.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Logins reach no account set: the folder does not exist and none may be made.
    static const server::AccountSets accountSets(server::sqliteStore(QStringLiteral("/nonexistent/velbor-fuzz")), false);
    static const server::Limits limits;
    static server::LoginThrottle throttle({.firstWaitMs = 0, .maxWaitMs = 0});
    server::Session session(accountSets, limits, [] { return false; }, throttle, QStringLiteral("fuzz"));
    wire::FrameReader reader;
    reader.append(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    QByteArray frame;
    while (reader.next(frame, limits.maxFrameBeforeLogin) == wire::FrameReader::Status::Frame) {
        wire::encodeFrame(session.handle(frame));
        std::vector<wire::Row> rows;
        wire::decodeRows(frame, rows);
    }
    return 0;
}
