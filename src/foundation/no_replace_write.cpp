#include "foundation/no_replace_write.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

bool writeAllAndSync(int fd, const QByteArray& data, int* code)
{
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *code = n < 0 ? errno : EIO;
            return false;
        }
        written += n;
    }
    if (::fsync(fd) != 0) {
        *code = errno;
        return false;
    }
    return true;
}

NoReplaceMoveResult moveFileNoReplace(const QByteArray& from, const QByteArray& to, const QByteArray& data, int* code)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return NoReplaceMoveResult::moved;
    if (errno == EEXIST)
        return NoReplaceMoveResult::exists;
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return NoReplaceMoveResult::moved;
    }
    if (errno == EEXIST)
        return NoReplaceMoveResult::exists;
    const int fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST)
            return NoReplaceMoveResult::exists;
        *code = errno;
        return NoReplaceMoveResult::failed;
    }
    const bool ok = writeAllAndSync(fd, data, code);
    ::close(fd);
    if (!ok) {
        ::unlink(to.constData());
        return NoReplaceMoveResult::failed;
    }
    ::unlink(from.constData());
    return NoReplaceMoveResult::moved;
}
