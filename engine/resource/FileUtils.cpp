#include "engine/resource/FileUtils.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/base/Log.h"

namespace engine {
namespace {

std::string withSeparator(std::string dir) {
    if (dir.empty()) dir = ".";
    if (dir.back() != '/') dir += '/';
    return dir;
}

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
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

void FileUtils::setResourceRoot(const std::string& dir) { resourceRoot_ = withSeparator(dir); }

std::string absoluteDirectory(const std::string& dir) {
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(dir.empty() ? "." : dir, ec);
    if (ec) path = dir;  // no working directory to resolve against: keep what was given
    std::string text = path.lexically_normal().string();
    return withSeparator(text);
}

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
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

bool writeFileAtomically(const std::string& path, const std::string& bytes, const std::string& keepPreviousAs) {
    const std::filesystem::path target(path);
    const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
    std::string temp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        log("cannot write %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    const int savedErrno = errno;
    ::close(fd);
    if (written && !keepPreviousAs.empty()) {
        // A second name for the old file, then renamed over the previous one: at every moment both
        // names hold a whole file.
        const std::string link = temp + ".prev";
        if (::link(path.c_str(), link.c_str()) == 0) {
            if (::rename(link.c_str(), keepPreviousAs.c_str()) != 0) {
                log("cannot keep %s: %s", keepPreviousAs.c_str(), std::strerror(errno));
                ::unlink(link.c_str());
            }
        } else if (errno != ENOENT) {
            log("cannot keep %s: %s", keepPreviousAs.c_str(), std::strerror(errno));
        }
    }
    if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
        log("cannot write %s: %s", path.c_str(), std::strerror(written ? errno : savedErrno));
        ::unlink(temp.c_str());
        return false;
    }
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

}  // namespace engine
