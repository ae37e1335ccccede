/*
 * Computes both digests of a file in a single pass. The file is opened, checked to be regular and
 * read block by block into both hashes, until a read returns nothing. Every failure leaves as an
 * exception, so a returned pair is complete.
 */
#include "scraper/RomDigests.h"

#include "platform/FileDescriptor.h"
#include "platform/Sha1Digest.h"
#include "scraper/ScreenScraperError.h"

#include <QCryptographicHash>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr std::size_t blockSize = 1024 * 1024;

// Takes the error number as an argument, so it is read before building the message can change
// errno.
[[noreturn]] void fail(const QString& path, const char* what, int error)
{
    throw ScreenScraperError(
        ScreenScraperError::Kind::fileUnreadable,
        QStringLiteral("%1 %2: %3")
            .arg(QString::fromLatin1(what), path, QString::fromLocal8Bit(std::strerror(error))));
}

} // namespace

RomDigests RomDigests::of(const QString& path, const CancelToken& cancel)
{
    const FileDescriptor file(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0)
        fail(path, "Cannot open", errno);
    struct stat status {};
    // Checks the open descriptor, not the path, so the file checked is the file read even if the
    // path is replaced meanwhile.
    if (::fstat(file.get(), &status) != 0)
        fail(path, "Cannot read", errno);
    if (!S_ISREG(status.st_mode))
        throw ScreenScraperError(ScreenScraperError::Kind::fileUnreadable,
                                 QStringLiteral("Not a regular file: %1").arg(path));

    QCryptographicHash md5(QCryptographicHash::Md5);
    Sha1Digest sha1;
    std::vector<char> block(blockSize);
    for (;;) {
        cancel.throwIfCancelled();
        const ssize_t count = ::read(file.get(), block.data(), block.size());
        if (count < 0) {
            // A signal interrupted the read before any data came; it is tried again after another
            // cancel check.
            if (errno == EINTR)
                continue;
            fail(path, "Cannot read", errno);
        }
        if (count == 0)
            break;
        // Only `count` bytes are hashed, since a read may fill just part of the block.
        md5.addData(QByteArrayView(block.data(), count));
        sha1.update(block.data(), std::size_t(count));
    }
    RomDigests digests{QString::fromLatin1(md5.result().toHex()), sha1.hexResult()};
    if (digests.sha1.isEmpty())
        throw ScreenScraperError(ScreenScraperError::Kind::fileUnreadable,
                                 QStringLiteral("The SHA-1 digest failed."));
    return digests;
}
