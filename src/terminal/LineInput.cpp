#include "terminal/LineInput.h"

#include <QByteArray>
#include <cerrno>
#include <unistd.h>

namespace LineInput
{

std::optional<QString> ask(const QString& prompt)
{
    const QByteArray promptBytes = prompt.toUtf8();
    [[maybe_unused]] const ssize_t written
        = ::write(STDERR_FILENO, promptBytes.constData(), size_t(promptBytes.size()));
    // Byte by byte, so that what follows the line (a password typed ahead) stays for its reader.
    QByteArray line;
    char byte = 0;
    for (;;) {
        const ssize_t count = ::read(STDIN_FILENO, &byte, 1);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 || (count == 0 && line.isEmpty()))
            return std::nullopt;
        if (count == 0 || byte == '\n')
            break;
        line.append(byte);
    }
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

} // namespace LineInput
