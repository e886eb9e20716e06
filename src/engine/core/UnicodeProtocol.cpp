/*
 * Gives the engine a file-backed AVIOContext. UnicodeOpen strips the address prefix and opens the
 * path with POSIX open. It builds a context whose read, write and seek callbacks use the
 * descriptor held in a heap-allocated TUnicodeFile, which is passed as the context's opaque
 * pointer. IsUnicodeContext recognises these contexts by their seek callback. UnicodeClose
 * flushes, closes the descriptor, and frees the holder, the buffer and the context, in that order;
 * it is the only shown code that releases the holder and the descriptor.
 */
#include "engine/core/UnicodeProtocol.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace {

constexpr char Prefix[] = "unicode:";
// sizeof counts the terminating null, so one is taken off, leaving the length of the prefix text
// itself.
constexpr size_t PrefixLength = sizeof Prefix - 1;
// The buffer sizes FFmpeg's own file protocol works with: larger writes keep muxing fast,
// especially on network file systems.
constexpr int ReadBufferSize = 32768;
constexpr int WriteBufferSize = 262144;

struct TUnicodeFile {
    int Descriptor = -1;
};

// Retries a read that a signal interrupted; an end of file is reported as AVERROR_EOF, not as a
// zero count.
int FileRead(void* opaque, uint8_t* buffer, int size) {
    const int fd = static_cast<TUnicodeFile*>(opaque)->Descriptor;
    ssize_t count;
    do {
        count = ::read(fd, buffer, static_cast<size_t>(size));
    } while (count < 0 && errno == EINTR);
    if (count < 0) return AVERROR(errno);
    if (count == 0) return AVERROR_EOF;
    return static_cast<int>(count);
}

// The I/O layer treats any shorter count as lost data, so the whole buffer is written.
int FileWrite(void* opaque, uint8_t* buffer, int size) {
    const int fd = static_cast<TUnicodeFile*>(opaque)->Descriptor;
    int written = 0;
    // Loops over partial writes, and EINTR retries the same chunk. Example: with size 262144 and a
    // first write of 100000, the next call writes 162144 bytes from buffer + 100000.
    while (written < size) {
        const ssize_t count = ::write(fd, buffer + written, static_cast<size_t>(size - written));
        if (count < 0) {
            if (errno == EINTR) continue;
            return AVERROR(errno);
        }
        written += static_cast<int>(count);
    }
    return written;
}

int64_t FileSeek(void* opaque, int64_t position, int whence) {
    const int fd = static_cast<TUnicodeFile*>(opaque)->Descriptor;
    // AVSEEK_FORCE is only a hint bit, so it is masked off before whence is tested.
    whence &= ~AVSEEK_FORCE;
    // AVSEEK_SIZE asks for the file's size without moving the position, and fstat answers it.
    if (whence == AVSEEK_SIZE) {
        struct stat info {};
        if (::fstat(fd, &info) != 0) return AVERROR(errno);
        return info.st_size;
    }
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return AVERROR(EINVAL);
    const off_t result = ::lseek(fd, static_cast<off_t>(position), whence);
    if (result < 0) return AVERROR(errno);
    return result;
}

}  // namespace

bool IsUnicodeAddress(const char* address) {
    return address != nullptr && std::strncmp(address, Prefix, PrefixLength) == 0;
}

std::string UnicodeAddress(const std::string& path) { return std::string(Prefix) + "file:" + path; }

// Drops everything up to the first colon, twice: "unicode:file:/a:b" becomes "file:/a:b" and then
// "/a:b", so colons inside the path survive. An address with no colon comes back unchanged.
std::string UnicodeAddressPath(const std::string& address) {
    std::string path = address;
    size_t colon = path.find(':');
    if (colon != std::string::npos) path.erase(0, colon + 1);
    colon = path.find(':');
    if (colon != std::string::npos) path.erase(0, colon + 1);
    return path;
}

int UnicodeOpen(AVIOContext** pb, const std::string& address, int flags) {
    *pb = nullptr;
    const std::string path = UnicodeAddressPath(address);
    const bool writing = (flags & AVIO_FLAG_WRITE) != 0;
    // Any open that includes AVIO_FLAG_WRITE uses read-write, creates the file and truncates it;
    // only a pure read opens read-only.
    const int mode = writing ? (O_RDWR | O_CREAT | O_TRUNC) : O_RDONLY;
    // O_CLOEXEC keeps the descriptor out of child processes, and the process umask filters the
    // 0666 mode.
    const int fd = ::open(path.c_str(), mode | O_CLOEXEC, 0666);
    if (fd < 0) return AVERROR(errno);

    auto* file = new TUnicodeFile{fd};
    const int bufferSize = writing ? WriteBufferSize : ReadBufferSize;
    auto* buffer = static_cast<unsigned char*>(av_malloc(bufferSize));
    // avio_alloc_context is called only when the buffer was allocated; the context's write flag
    // follows AVIO_FLAG_WRITE.
    AVIOContext* context = buffer ? avio_alloc_context(buffer, bufferSize, writing ? 1 : 0, file, &FileRead,
                                                       &FileWrite, &FileSeek)
                                  : nullptr;
    // On failure the buffer, the descriptor and the holder are all released, ENOMEM is returned,
    // and *pb stays null.
    if (context == nullptr) {
        av_free(buffer);
        ::close(fd);
        delete file;
        return AVERROR(ENOMEM);
    }
    // Muxers flush at every packet unless this much is waiting; FFmpeg's file protocol sets
    // the same, and without it every packet would be a write of its own.
    if (writing) context->min_packet_size = WriteBufferSize;
    *pb = context;
    return 0;
}

// Comparing the seek callback with this file's FileSeek tells these contexts apart from other
// contexts.
bool IsUnicodeContext(const AVIOContext* pb) { return pb != nullptr && pb->seek == &FileSeek; }

int UnicodeClose(AVIOContext** pb) {
    if (pb == nullptr || *pb == nullptr) return 0;
    AVIOContext* context = *pb;
    *pb = nullptr;
    int result = 0;
    // Only a writing context can hold unflushed data, so the context's error after the flush
    // becomes the result.
    if (context->write_flag) {
        avio_flush(context);
        result = context->error;
    }
    auto* file = static_cast<TUnicodeFile*>(context->opaque);
    // A close failure is reported only when the flush did not already fail, so the first error is
    // the one returned.
    if (::close(file->Descriptor) != 0 && result == 0) result = AVERROR(errno);
    delete file;
    // The buffer is freed through context->buffer before the context itself, because
    // avio_context_free does not free it and the I/O layer may have replaced the original pointer.
    av_freep(&context->buffer);
    avio_context_free(&context);
    return result;
}
