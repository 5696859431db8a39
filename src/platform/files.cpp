// Files and folders over POSIX.
//
// Implements: "\" and "/" as separators everywhere, the current folder, path
// kinds (embedded files count as files), folder listings in name order,
// deleting files and whole folders without ever following a symbolic link or
// leaving the folder's file system, buffered streams on disk files and on
// embedded files (read-only, from memory), little-endian 32-bit integers, text
// lines, and the two number conversions. Every stream operation accepts a null
// stream.
//
// Game folders and Config are outside input: reads open regular files only
// and never block on a pipe or a device, writes never follow a symbolic link
// at the last component, and a line keeps at most max_line_bytes.
#include "platform/files.h"

#include "platform/embedded.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

struct dir_entry_tag {
    std::string name;
    unsigned char type = DT_UNKNOWN; // as the listing gives it
};

// A listing is read whole when it is opened, so that it can be given in name
// order. The folder stays open until the listing's end for the kinds of
// links and of entries the listing gives no type for.
struct dir_tag {
    DIR* dir = nullptr;
    std::vector<dir_entry_tag> entries;
    size_t given = 0; // entries given so far; the last one is entries[given - 1]
    ~dir_tag()
    {
        if (dir)
            closedir(dir);
    }
};

// A stream writes a disk file through stdio's buffer, or reads bytes from
// memory: an embedded file, or a disk file through a buffer of its own. A scan
// reads three small files per game, and reading them straight with read(2)
// spares stdio's stat, lock and allocation per file.
struct stream_tag {
    FILE* file = nullptr; // a disk file open for writing
    int fd = -1;          // a disk file open for reading
    // The bytes ready to read: an embedded file, or what was read into buffer.
    const unsigned char* mem = nullptr;
    size_t mem_size = 0;
    size_t mem_pos = 0;
    bool at_end = false; // a disk file: its end was reached
    bool writing = false;
    bool failed = false; // a write went wrong
    bool closed = false;
    unsigned char buffer[4096];
    ~stream_tag()
    {
        if (file)
            fclose(file);
        if (fd >= 0)
            close(fd);
    }
};

// Paths from game descriptions may use "\"; the system only knows "/".
static std::string native_path(const std::string& path)
{
    std::string out = path;
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

std::string current_dir()
{
    std::vector<char> buffer(512);
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            return "";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

int change_dir(const std::string& path)
{
    if (path.empty())
        return 0;
    return chdir(native_path(path).c_str()) == 0 ? 1 : 0;
}

int path_kind(const std::string& path)
{
    // A pipe, a device or a socket cannot be read as a file: it counts as
    // missing, as every read of it does.
    return file_stamp(path).kind;
}

int path_is_link(const std::string& path)
{
    struct stat info;
    return !path.empty() && lstat(native_path(path).c_str(), &info) == 0 && S_ISLNK(info.st_mode) ? 1 : 0;
}

file_stamp_tag file_stamp(const std::string& path)
{
    file_stamp_tag stamp;
    if (path.empty())
        return stamp;
    size_t embedded_size = 0;
    if (find_embedded_file(path, nullptr, &embedded_size)) {
        stamp.kind = 1;
        stamp.size = int64_t(embedded_size);
        return stamp;
    }
    struct stat info;
    // Missing, a link whose target is missing, or a pipe, a device or a
    // socket, which names nothing that can be read.
    if (stat(native_path(path).c_str(), &info) != 0 || !(S_ISDIR(info.st_mode) || S_ISREG(info.st_mode)))
        return stamp;
    stamp.kind = S_ISDIR(info.st_mode) ? 2 : 1;
    stamp.device = uint64_t(info.st_dev);
    stamp.inode = uint64_t(info.st_ino);
    stamp.size = int64_t(info.st_size);
    stamp.mtime_ns = int64_t(info.st_mtim.tv_sec) * 1000000000 + int64_t(info.st_mtim.tv_nsec);
    return stamp;
}

bool operator==(const file_stamp_tag& a, const file_stamp_tag& b)
{
    return a.kind == b.kind && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.mtime_ns == b.mtime_ns;
}

// "." and ".." come before every name, whatever bytes the names start with.
static int dot_rank(const std::string& name)
{
    if (name == ".")
        return 0;
    if (name == "..")
        return 1;
    return 2;
}

static unsigned char folded(char c)
{
    unsigned char byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte;
}

// Name order as people read it, the same on every file system: bytes compared
// with ASCII letters folded to lower case; names that differ only in case
// fall back to their plain bytes, so that no two names tie.
static bool name_before(const dir_entry_tag& a, const dir_entry_tag& b)
{
    if (dot_rank(a.name) != dot_rank(b.name))
        return dot_rank(a.name) < dot_rank(b.name);
    auto fold_less = [](char x, char y) { return folded(x) < folded(y); };
    if (std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(), fold_less))
        return true;
    if (std::lexicographical_compare(b.name.begin(), b.name.end(), a.name.begin(), a.name.end(), fold_less))
        return false;
    return a.name < b.name;
}

dir_handle open_dir(const std::string& path)
{
    if (path.empty())
        return nullptr;
    DIR* dir = opendir(native_path(path).c_str());
    if (!dir)
        return nullptr;
    auto handle = std::make_shared<dir_tag>();
    handle->dir = dir;
    // A listing error ends the listing with the names read before it.
    while (const dirent* entry = readdir(dir))
        handle->entries.push_back({entry->d_name, entry->d_type});
    std::sort(handle->entries.begin(), handle->entries.end(), name_before);
    return handle;
}

std::string next_dir_entry(const dir_handle& dir)
{
    if (!dir || !dir->dir)
        return "";
    if (dir->given == dir->entries.size()) {
        // The end: let the folder go now, later calls give "".
        closedir(dir->dir);
        dir->dir = nullptr;
        return "";
    }
    return dir->entries[dir->given++].name;
}

int dir_entry_kind(const dir_handle& dir)
{
    if (!dir || !dir->dir || dir->given == 0)
        return 0;
    const dir_entry_tag& entry = dir->entries[dir->given - 1];
    if (find_embedded_file(entry.name, nullptr, nullptr))
        return 1;
    if (entry.type == DT_DIR)
        return 2;
    if (entry.type == DT_REG)
        return 1;
    if (entry.type != DT_LNK && entry.type != DT_UNKNOWN)
        return 0; // a pipe, a device or a socket, as for path_kind
    // A link counts as what it leads to; some file systems tell no type.
    struct stat info;
    if (fstatat(dirfd(dir->dir), entry.name.c_str(), &info, 0) != 0)
        return 0;
    return S_ISDIR(info.st_mode) ? 2 : S_ISREG(info.st_mode) ? 1 : 0;
}

// ---- Deleting ----

// Gives the user write and search permission on a folder so its entries can
// be removed; a no-op when it already has them. Files are never changed:
// unlinking one needs only its folder's permission, and a file may be a hard
// link that another folder shares.
static void make_folder_writable_at(int dir_fd, const char* name, const struct stat& info)
{
    if ((info.st_mode & S_IRWXU) != S_IRWXU)
        fchmodat(dir_fd, name, (info.st_mode & 07777) | S_IRWXU, 0);
}

// The root of a mount, also of a bind mount, which keeps its device number.
// Where the system cannot tell, the device numbers alone decide.
static bool is_mount_root_at(int dir_fd, const char* name)
{
    struct statx info;
    if (statx(dir_fd, name, AT_SYMLINK_NOFOLLOW, STATX_TYPE, &info) != 0)
        return false;
    return (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
           (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// Deleting stays on the file system of the folder it started in: an entry on
// another one, or a folder that is a mount point, is neither entered nor
// removed, and the delete then fails.
static bool crosses_mount(int dir_fd, const char* name, const struct stat& info, dev_t device)
{
    return info.st_dev != device || (S_ISDIR(info.st_mode) && is_mount_root_at(dir_fd, name));
}

static bool entry_is_missing(int dir_fd, const char* name)
{
    struct stat info;
    return fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

static bool remove_tree_at(int parent_fd, const char* name, const struct stat& info);

// Names of a folder's entries without "." and ".."; false when it cannot be listed.
static bool list_names(int dir_fd, std::vector<std::string>& names)
{
    int list_fd = dup(dir_fd);
    if (list_fd < 0)
        return false;
    DIR* dir = fdopendir(list_fd);
    if (!dir) {
        close(list_fd);
        return false;
    }
    while (const dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    return true;
}

// Removes one entry of the folder open as dir_fd: a folder with all it holds,
// anything else (files, symbolic links) as itself.
static bool remove_entry_at(int dir_fd, const char* name, dev_t device)
{
    struct stat info;
    if (fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (crosses_mount(dir_fd, name, info, device))
        return false;
    if (S_ISDIR(info.st_mode))
        return remove_tree_at(dir_fd, name, info);
    return unlinkat(dir_fd, name, 0) == 0 || errno == ENOENT;
}

// Deletes the folder `name` of parent_fd, whose status is `info`, depth first.
// O_NOFOLLOW and the identity check keep a folder swapped for a link or a
// mount meanwhile from being entered.
static bool remove_tree_at(int parent_fd, const char* name, const struct stat& info)
{
    // Read-only folders: their entries become deletable once we may write and search.
    make_folder_writable_at(parent_fd, name, info);
    int dir_fd = openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir_fd < 0)
        return false;
    struct stat opened;
    if (fstat(dir_fd, &opened) != 0 || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino) {
        close(dir_fd);
        return false;
    }
    std::vector<std::string> names;
    bool ok = list_names(dir_fd, names);
    for (const std::string& entry : names)
        ok = remove_entry_at(dir_fd, entry.c_str(), info.st_dev) && ok;
    close(dir_fd);
    if (!ok)
        return false;
    return unlinkat(parent_fd, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

// Splits a folder path into its parent and last name; false for paths that
// name no deletable folder ("", "/", ".", "..", "x/.." and their forms with
// trailing separators).
static bool split_folder_path(const std::string& path, std::string& parent, std::string& name)
{
    std::string p = native_path(path);
    while (!p.empty() && p.back() == '/')
        p.pop_back();
    if (p.empty())
        return false;
    size_t slash = p.rfind('/');
    name = slash == std::string::npos ? p : p.substr(slash + 1);
    if (name == "." || name == "..")
        return false;
    if (slash == std::string::npos)
        parent = ".";
    else if (slash == 0)
        parent = "/";
    else
        parent = p.substr(0, slash);
    return true;
}

int delete_dir(const std::string& path, int recursive)
{
    std::string parent, name;
    if (!split_folder_path(path, parent, name))
        return 0;
    int parent_fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent_fd < 0)
        return errno == ENOENT ? 1 : 0;
    struct stat info;
    if (fstatat(parent_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        int gone = errno == ENOENT;
        close(parent_fd);
        return gone;
    }
    struct stat parent_info;
    bool on_parent_device =
        fstat(parent_fd, &parent_info) == 0 && !crosses_mount(parent_fd, name.c_str(), info, parent_info.st_dev);
    if (S_ISLNK(info.st_mode))
        unlinkat(parent_fd, name.c_str(), 0); // the link goes, its target stays
    else if (!S_ISDIR(info.st_mode))
        ; // a file is no folder: left alone
    else if (!on_parent_device)
        ; // a mount point: its contents belong to another file system
    else if (recursive)
        remove_tree_at(parent_fd, name.c_str(), info);
    else
        unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR);
    int gone = entry_is_missing(parent_fd, name.c_str());
    close(parent_fd);
    return gone;
}

int delete_file(const std::string& path)
{
    if (path.empty())
        return 0;
    std::string p = native_path(path);
    struct stat info;
    if (lstat(p.c_str(), &info) != 0)
        return errno == ENOENT ? 1 : 0;
    if (S_ISDIR(info.st_mode))
        return 0;
    // A read-only file goes as it is: unlinking needs only the folder's
    // permission, and the file may be a hard link another folder shares.
    unlink(p.c_str());
    return lstat(p.c_str(), &info) != 0 && errno == ENOENT ? 1 : 0;
}

int rename_file(const std::string& from, const std::string& to)
{
    if (from.empty() || to.empty())
        return 0;
    return rename(native_path(from).c_str(), native_path(to).c_str()) == 0 ? 1 : 0;
}

// ---- Streams ----

// Opens a regular file for reading without ever blocking: a pipe, a device or
// a socket of that name (also behind a link) is refused before it is opened,
// so no device is ever opened, and the non-blocking open makes reading one
// swapped in meanwhile end at once instead of waiting. -1 when it cannot be
// opened.
static int open_regular_file(const std::string& native)
{
    struct stat info;
    if (stat(native.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

// A stream that writes the file open as fd.
static stream_handle write_stream_on(int fd)
{
    auto stream = std::make_shared<stream_tag>();
    stream->file = fdopen(fd, "wb");
    if (!stream->file) {
        close(fd);
        return nullptr;
    }
    stream->writing = true;
    return stream;
}

// Reads the next block of a disk file into the stream's buffer; -1 on an
// error, else the bytes read (0 at the end).
static ssize_t read_block(stream_tag& stream)
{
    ssize_t count;
    do {
        count = read(stream.fd, stream.buffer, sizeof(stream.buffer));
    } while (count < 0 && errno == EINTR);
    stream.mem = stream.buffer;
    stream.mem_size = count > 0 ? size_t(count) : 0;
    stream.mem_pos = 0;
    stream.at_end = count <= 0;
    return count;
}

stream_handle open_read(const std::string& path)
{
    if (path.empty())
        return nullptr;
    auto stream = std::make_shared<stream_tag>();
    if (find_embedded_file(path, &stream->mem, &stream->mem_size))
        return stream;
    stream->fd = open_regular_file(native_path(path));
    if (stream->fd < 0)
        return nullptr;
    // The stream closes what it opened.
    if (read_block(*stream) < 0)
        return nullptr;
    return stream;
}

// A file written in place must be the one the path names: no link at the last
// component (O_NOFOLLOW), nothing but a regular file, and no hard link that
// another folder shares. Anything else is refused before it is opened, so a
// pipe or a device is never opened and a refused write changes nothing. The
// file is emptied only once it has passed.
stream_handle open_write(const std::string& path)
{
    if (path.empty())
        return nullptr;
    std::string native = native_path(path);
    struct stat info;
    if (lstat(native.c_str(), &info) == 0 && (!S_ISREG(info.st_mode) || info.st_nlink > 1))
        return nullptr;
    int fd = open(native.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink > 1 || ftruncate(fd, 0) != 0) {
        close(fd);
        return nullptr;
    }
    return write_stream_on(fd);
}

stream_handle open_write_new(const std::string& path)
{
    if (path.empty())
        return nullptr;
    // O_EXCL fails on every existing name, a dangling link included.
    int fd = open(native_path(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    return fd < 0 ? nullptr : write_stream_on(fd);
}

bool read_whole_file(const std::string& path, size_t max_size, std::vector<unsigned char>& bytes)
{
    bytes.clear();
    if (path.empty())
        return false;
    int fd = open_regular_file(native_path(path));
    if (fd < 0)
        return false;
    struct stat info;
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && uint64_t(info.st_size) <= max_size;
    if (ok)
        bytes.resize(size_t(info.st_size));
    size_t done = 0;
    while (ok && done < bytes.size()) {
        ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        ok = got > 0;
        done += ok ? size_t(got) : 0;
    }
    close(fd);
    if (!ok)
        bytes.clear();
    return ok;
}

int close_stream(const stream_handle& stream)
{
    if (!stream || stream->closed)
        return 0;
    stream->closed = true;
    if (!stream->file) {
        // A file read, or an embedded file: nothing to write out.
        if (stream->fd >= 0)
            close(stream->fd);
        stream->fd = -1;
        return 1;
    }
    bool ok = !stream->failed;
    if (stream->writing) {
        ok = fflush(stream->file) == 0 && ok;
        ok = fsync(fileno(stream->file)) == 0 && ok;
    }
    ok = fclose(stream->file) == 0 && ok;
    stream->file = nullptr;
    return ok ? 1 : 0;
}

// The next byte of a readable stream, or -1 at its end.
static int next_byte(stream_tag& stream)
{
    if (stream.closed || stream.writing)
        return -1;
    if (stream.mem_pos >= stream.mem_size && (stream.fd < 0 || stream.at_end || read_block(stream) <= 0))
        return -1;
    return stream.mem[stream.mem_pos++];
}

static void put_bytes(stream_tag& stream, const char* bytes, size_t count)
{
    if (stream.closed || !stream.writing || !stream.file)
        return;
    if (fwrite(bytes, 1, count, stream.file) != count)
        stream.failed = true;
}

int32_t read_int32(const stream_handle& stream)
{
    if (!stream)
        return 0;
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        int byte = next_byte(*stream);
        if (byte < 0)
            break;
        value |= uint32_t(byte) << (8 * i);
    }
    return int32_t(value);
}

void write_int32(const stream_handle& stream, int32_t value)
{
    if (!stream)
        return;
    uint32_t bits = uint32_t(value);
    char bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((bits >> (8 * i)) & 0xff);
    put_bytes(*stream, bytes, 4);
}

std::string read_line(const stream_handle& stream)
{
    std::string line;
    if (!stream)
        return line;
    for (;;) {
        int byte = next_byte(*stream);
        if (byte < 0 || byte == '\n' || byte == 0)
            break;
        // Past the limit the rest of the line is read and dropped.
        if (byte != '\r' && line.size() < max_line_bytes)
            line.push_back(char(byte));
    }
    return line;
}

void write_line(const stream_handle& stream, const std::string& line)
{
    if (!stream)
        return;
    put_bytes(*stream, line.data(), line.size());
    put_bytes(*stream, "\r\n", 2);
}

int32_t float_to_int_trunc(float value)
{
    if (std::isnan(value))
        return 0;
    // 2^31 is exact as a float; anything at or beyond it saturates.
    if (value >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

std::string string_from_int(int32_t value)
{
    return std::to_string(value);
}
