#include "engine/resource/FileUtils.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "engine/base/Log.h"

namespace engine {
namespace {

// "data" becomes "data/", "data/" stays as it is, and an empty dir becomes "./", not "/", which
// would be the file system root.
std::string withSeparator(std::string dir) {
    if (dir.empty()) dir = ".";
    if (dir.back() != '/') dir += '/';
    return dir;
}

// The bytes written from the file's offset `at` on, or at its current offset when at is negative.
bool writeAll(int fd, std::string_view bytes, off_t at = -1) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = at < 0 ? ::write(fd, bytes.data() + done, bytes.size() - done)
                                 : ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                            at + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

FileUtils& FileUtils::getInstance() {
    static FileUtils instance;
    return instance;
}

void FileUtils::setResourceRoot(const std::string& dir) {
    resourceRoot_ = withSeparator(dir);
}

std::string absoluteDirectory(const std::string& dir) {
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(dir.empty() ? "." : dir, ec);
    if (ec) path = dir;  // no working directory to resolve against: keep what was given
    // The normalising works on the text alone, so the directory need not exist yet:
    // "/srv/./a/../data" gives "/srv/data".
    std::string text = path.lexically_normal().string();
    return withSeparator(text);
}

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    // An empty file gives an empty string, not nullopt: streaming no characters marks out as
    // failed, not in.
    return out.str();
}

void FileUtils::setWritablePath(const std::string& dir) {
    writablePath_ = absoluteDirectory(dir);
    std::error_code ec;
    std::filesystem::create_directories(writablePath_, ec);
    if (ec) log("cannot create writable dir %s: %s", writablePath_.c_str(), ec.message().c_str());
}

std::string FileUtils::fullPathForFilename(const std::string& name) const {
    if (!name.empty() && name.front() == '/') return name;
    return resourceRoot_ + name;
}

bool FileUtils::isFileExist(const std::string& path) const {
    std::error_code ec;
    return std::filesystem::is_regular_file(fullPathForFilename(path), ec);
}

std::optional<std::string> FileUtils::getContents(const std::string& path) const {
    return readFile(fullPathForFilename(path));
}

bool FileUtils::isWritablePathWritable(std::string* why) const {
    // mkstemp writes the chosen name over the X's in place, so probe then holds the name to
    // unlink.
    std::string probe = writablePath_ + ".writable.XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        if (why) *why = std::strerror(errno);
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

namespace {
std::function<void()>& dataWrittenHook() {
    static std::function<void()> hook;
    return hook;
}
}  // namespace

void setDataWrittenHook(std::function<void()> hook) {
    dataWrittenHook() = std::move(hook);
}

bool writeFileAtomically(const std::string& path, const std::string& bytes,
                         const std::string& keepPreviousAs) {
    return writeFileAtomically(path, bytes, keepPreviousAs, LateBytes{});
}

bool writeFileAtomically(const std::string& path, const std::string& bytes, const std::string& keepPreviousAs,
                         const LateBytes& late) {
    const std::filesystem::path target(path);
    const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
    std::string temp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        log("cannot write %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    bool written = writeAll(fd, std::string_view(bytes));
    if (written && late.complete) {
        late.complete();
        written = late.from <= late.to && late.to <= bytes.size() &&
                  writeAll(fd, std::string_view(bytes).substr(late.from, late.to - late.from),
                           static_cast<off_t>(late.from));
    }
    written = written && ::fsync(fd) == 0;
    const int savedErrno = errno;
    ::close(fd);
    if (!written) {
        log("cannot write %s: %s", path.c_str(), std::strerror(savedErrno));
        ::unlink(temp.c_str());
        return false;
    }
    bool swapped = false;
    if (!keepPreviousAs.empty()) {
        // The new file and the old one trade names in one step, then the old one takes the previous
        // generation's name: at every moment each name holds a whole file.
#ifdef __EMSCRIPTEN__
        // No exchange in the browser's file system; its files are in memory and reach IndexedDB only
        // through the hook below, after both renames, so the stored copy never lacks either file.
        std::error_code ec;
        swapped = std::filesystem::exists(path, ec) && ::rename(path.c_str(), keepPreviousAs.c_str()) == 0 &&
                  ::rename(temp.c_str(), path.c_str()) == 0;
        if (swapped) temp = keepPreviousAs;  // nothing left to move
#else
        swapped = ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0;
#endif
        if (swapped && temp != keepPreviousAs && ::rename(temp.c_str(), keepPreviousAs.c_str()) != 0) {
            log("cannot keep %s: %s", keepPreviousAs.c_str(), std::strerror(errno));
            ::unlink(temp.c_str());
        }
    }
    // No file yet (or no exchange on this file system): a plain replace.
    if (!swapped && ::rename(temp.c_str(), path.c_str()) != 0) {
        log("cannot write %s: %s", path.c_str(), std::strerror(errno));
        ::unlink(temp.c_str());
        return false;
    }
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    if (dataWrittenHook()) dataWrittenHook()();
    return true;
}

}  // namespace engine
