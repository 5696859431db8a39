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
#include <cstring>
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
    int64_t next_offset = 0; // a disk file: where its next read(2) starts
    bool writing = false;
    int failure = 0; // errno of the first write that went wrong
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

// Why the last write of a file failed, as errno gave it; 0 when none has.
static int write_failure = 0;

static void note_write_failure(int error)
{
    if (error != 0)
        write_failure = error;
}

std::string write_failure_reason()
{
    return write_failure != 0 ? std::strerror(write_failure) : "";
}

// The program's own folder as the system named it, or "" before
// enter_program_folder. Its full path is no path of ours: a "\" in it is a
// byte of a folder's name (a user may name a folder so).
static std::string own_folder;

// Length of the part of `path` that is the program's own folder, 0 when the
// path does not begin with it. The folder must end there: at the path's end
// or at a separator.
static size_t own_folder_prefix(const std::string& path)
{
    const size_t length = own_folder.size();
    if (length < 2 || path.compare(0, length, own_folder) != 0)
        return 0; // not set, "/" (nothing to keep), or another path
    if (path.size() == length || path[length] == '/' || path[length] == '\\')
        return length;
    return 0;
}

// Paths the program composes use "\" as a separator, as game descriptions
// do; the system only knows "/". A path that begins with the program's own
// folder (start_dir and the paths built on it) keeps that folder's bytes as
// they are, and only the rest is converted: so the launcher works in a folder
// whose name holds "\", wherever it was started from.
static std::string native_path(const std::string& path)
{
    std::string out = path;
    for (size_t i = own_folder_prefix(path); i < out.size(); ++i)
        if (out[i] == '\\')
            out[i] = '/';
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

int enter_program_folder(const std::string& folder)
{
    if (folder.empty() || chdir(folder.c_str()) != 0)
        return 0;
    // As current_dir gives it, so that start_dir begins with it byte for byte.
    own_folder = current_dir();
    return 1;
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

// True when the folder open as fd is the one whose status was `info`: no
// link, mount or other folder has taken its place meanwhile.
static bool is_same_folder(int fd, const struct stat& info)
{
    struct stat opened;
    return fstat(fd, &opened) == 0 && opened.st_dev == info.st_dev && opened.st_ino == info.st_ino;
}

// Opens the folder `name` of parent_fd, whose status is `info`, to empty it;
// -1 when it cannot be, or is no longer that folder. O_NOFOLLOW and the
// identity check keep a folder swapped for a link or a mount meanwhile from
// being entered.
static int enter_folder_at(int parent_fd, const char* name, const struct stat& info)
{
    // Read-only folders: their entries become deletable once we may write and search.
    make_folder_writable_at(parent_fd, name, info);
    int fd = openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && !is_same_folder(fd, info)) {
        close(fd);
        return -1;
    }
    return fd;
}

// One folder on the way down a delete: its name in its parent, its identity
// (to check the way back up through ".."), the sub-folders still to delete,
// and whether everything so far went.
struct deleting_folder_tag {
    std::string name;
    struct stat info;
    std::vector<std::string> folders;
    bool ok = true;
};

// Deletes the files and links of the folder open as dir_fd and notes its
// sub-folders in `level` for the walk to enter. An entry on another file
// system, or a folder that is a mount point, is left and fails the level.
static void clear_files_at(int dir_fd, deleting_folder_tag& level)
{
    std::vector<std::string> names;
    level.ok = list_names(dir_fd, names);
    for (const std::string& name : names) {
        struct stat info;
        if (fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            level.ok = level.ok && errno == ENOENT;
        } else if (crosses_mount(dir_fd, name.c_str(), info, level.info.st_dev)) {
            level.ok = false;
        } else if (S_ISDIR(info.st_mode)) {
            level.folders.push_back(name);
        } else if (unlinkat(dir_fd, name.c_str(), 0) != 0 && errno != ENOENT) {
            level.ok = false;
        }
    }
}

// Deletes the folder `name` of parent_fd, whose status is `info`, depth first.
// The walk keeps no stack frame per level: `path` holds one record per folder
// from the top down to the folder being emptied, which alone is open (besides
// parent_fd and, for a moment, a listing). Going down opens a sub-folder by
// name; going back up opens ".." and checks that it is the folder recorded
// one level up, so a tree moved meanwhile stops the delete instead of
// leading it elsewhere. So nesting of any depth costs neither the stack nor
// open files.
static bool remove_tree_at(int parent_fd, const char* name, const struct stat& info)
{
    int fd = enter_folder_at(parent_fd, name, info);
    if (fd < 0)
        return false;
    std::vector<deleting_folder_tag> path(1);
    path.back().name = name;
    path.back().info = info;
    clear_files_at(fd, path.back());
    for (;;) {
        deleting_folder_tag& level = path.back();
        if (!level.folders.empty()) {
            const std::string sub = std::move(level.folders.back());
            level.folders.pop_back();
            struct stat sub_info;
            if (fstatat(fd, sub.c_str(), &sub_info, AT_SYMLINK_NOFOLLOW) != 0) {
                level.ok = level.ok && errno == ENOENT;
                continue;
            }
            // Swapped for something else since it was listed: a file or a
            // link goes as itself, another file system stays.
            if (crosses_mount(fd, sub.c_str(), sub_info, level.info.st_dev)) {
                level.ok = false;
                continue;
            }
            if (!S_ISDIR(sub_info.st_mode)) {
                level.ok = (unlinkat(fd, sub.c_str(), 0) == 0 || errno == ENOENT) && level.ok;
                continue;
            }
            int sub_fd = enter_folder_at(fd, sub.c_str(), sub_info);
            if (sub_fd < 0) {
                level.ok = false;
                continue;
            }
            close(fd);
            fd = sub_fd;
            deleting_folder_tag entered;
            entered.name = sub;
            entered.info = sub_info;
            path.push_back(std::move(entered));
            clear_files_at(fd, path.back());
            continue;
        }
        // This folder is empty as far as the delete could go: back up one.
        const deleting_folder_tag done = std::move(path.back());
        path.pop_back();
        if (path.empty()) {
            close(fd);
            return done.ok && (unlinkat(parent_fd, name, AT_REMOVEDIR) == 0 || errno == ENOENT);
        }
        int up_fd = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = up_fd;
        if (fd < 0 || !is_same_folder(fd, path.back().info)) {
            // The tree was moved while it was deleted: the way up is lost.
            if (fd >= 0)
                close(fd);
            return false;
        }
        if (!done.ok || (unlinkat(fd, done.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT))
            path.back().ok = false;
    }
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

// Deletes the file `name` of the folder open as dir_fd (AT_FDCWD: the
// current folder); a link goes as itself.
static int delete_file_at(int dir_fd, const char* name)
{
    struct stat info;
    if (fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 1 : 0;
    if (S_ISDIR(info.st_mode))
        return 0;
    // A read-only file goes as it is: unlinking needs only the folder's
    // permission, and the file may be a hard link another folder shares.
    unlinkat(dir_fd, name, 0);
    return entry_is_missing(dir_fd, name) ? 1 : 0;
}

int delete_file(const std::string& path)
{
    if (path.empty())
        return 0;
    return delete_file_at(AT_FDCWD, native_path(path).c_str());
}

// Opens a folder that must be the folder itself, not a symbolic link at its
// last component (links before it are followed); -1 when it cannot be opened.
static int open_own_folder(const std::string& folder)
{
    std::string native = native_path(folder);
    // "data/" would follow a link named data: the last name must stand last.
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    if (native.empty())
        return -1;
    return open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A bare file name: no separator, not "", "." or "..".
static bool is_bare_name(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

int delete_file_in(const std::string& folder, const std::string& name)
{
    if (!is_bare_name(name))
        return 0;
    int dir_fd = open_own_folder(folder);
    if (dir_fd < 0)
        return 0;
    int gone = delete_file_at(dir_fd, name.c_str());
    close(dir_fd);
    return gone;
}

int rename_file(const std::string& from, const std::string& to)
{
    if (from.empty() || to.empty())
        return 0;
    if (rename(native_path(from).c_str(), native_path(to).c_str()) == 0)
        return 1;
    note_write_failure(errno);
    return 0;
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
        note_write_failure(errno);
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
    stream.next_offset += int64_t(stream.mem_size);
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

// open_write of the file `name` of the folder open as dir_fd (AT_FDCWD: the
// current folder).
static stream_handle open_write_at(int dir_fd, const char* name)
{
    struct stat info;
    if (fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && (!S_ISREG(info.st_mode) || info.st_nlink > 1))
        return nullptr;
    int fd = openat(dir_fd, name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        note_write_failure(errno);
        return nullptr;
    }
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink > 1 || ftruncate(fd, 0) != 0) {
        close(fd);
        return nullptr;
    }
    return write_stream_on(fd);
}

// open_write_new of the file `name` of the folder open as dir_fd.
static stream_handle open_write_new_at(int dir_fd, const char* name)
{
    // O_EXCL fails on every existing name, a dangling link included.
    int fd = openat(dir_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        note_write_failure(errno);
        return nullptr;
    }
    return write_stream_on(fd);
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
    return open_write_at(AT_FDCWD, native_path(path).c_str());
}

stream_handle open_write_new(const std::string& path)
{
    if (path.empty())
        return nullptr;
    return open_write_new_at(AT_FDCWD, native_path(path).c_str());
}

// The stream keeps its own descriptor of the file; the folder's is let go.
static stream_handle open_write_in_folder(const std::string& folder, const std::string& name,
                                          stream_handle (*open_at)(int, const char*))
{
    if (!is_bare_name(name))
        return nullptr;
    int dir_fd = open_own_folder(folder);
    if (dir_fd < 0)
        return nullptr;
    stream_handle stream = open_at(dir_fd, name.c_str());
    close(dir_fd);
    return stream;
}

stream_handle open_write_in(const std::string& folder, const std::string& name)
{
    return open_write_in_folder(folder, name, open_write_at);
}

stream_handle open_write_new_in(const std::string& folder, const std::string& name)
{
    return open_write_in_folder(folder, name, open_write_new_at);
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

static bool is_reading(const stream_handle& stream)
{
    return stream && !stream->closed && !stream->writing;
}

size_t read_bytes(const stream_handle& stream, void* out, size_t count)
{
    if (!is_reading(stream))
        return 0;
    stream_tag& in = *stream;
    unsigned char* to = static_cast<unsigned char*>(out);
    size_t done = 0;
    while (done < count) {
        if (in.mem_pos < in.mem_size) {
            size_t part = std::min(count - done, in.mem_size - in.mem_pos);
            std::memcpy(to + done, in.mem + in.mem_pos, part);
            in.mem_pos += part;
            done += part;
        } else if (in.fd < 0 || in.at_end) {
            break;
        } else if (count - done < sizeof(in.buffer)) {
            if (read_block(in) <= 0)
                break;
        } else {
            // A large read goes straight to the caller's memory.
            ssize_t got = read(in.fd, to + done, count - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                in.at_end = true;
                break;
            }
            in.next_offset += got;
            done += size_t(got);
        }
    }
    return done;
}

int64_t stream_size(const stream_handle& stream)
{
    if (!is_reading(stream))
        return -1;
    if (stream->fd < 0)
        return int64_t(stream->mem_size);
    struct stat info;
    return fstat(stream->fd, &info) == 0 ? int64_t(info.st_size) : -1;
}

int64_t stream_position(const stream_handle& stream)
{
    if (!is_reading(stream))
        return -1;
    if (stream->fd < 0)
        return int64_t(stream->mem_pos);
    return stream->next_offset - int64_t(stream->mem_size - stream->mem_pos);
}

int seek_stream(const stream_handle& stream, int64_t position)
{
    if (!is_reading(stream) || position < 0)
        return 0;
    stream_tag& in = *stream;
    if (in.fd < 0) {
        in.mem_pos = size_t(std::min<uint64_t>(uint64_t(position), in.mem_size));
        return 1;
    }
    if (lseek(in.fd, off_t(position), SEEK_SET) != off_t(position))
        return 0;
    in.next_offset = position;
    in.mem_size = in.mem_pos = 0;
    in.at_end = false;
    return 1;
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
    // The first failure says why: a failed flush fails again at the close.
    int failure = stream->failure;
    if (stream->writing) {
        if (fflush(stream->file) != 0 && failure == 0)
            failure = errno;
        if (fsync(fileno(stream->file)) != 0 && failure == 0)
            failure = errno;
    }
    if (fclose(stream->file) != 0 && failure == 0)
        failure = errno;
    stream->file = nullptr;
    note_write_failure(failure);
    return failure == 0 ? 1 : 0;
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
    if (fwrite(bytes, 1, count, stream.file) != count && stream.failure == 0)
        stream.failure = errno != 0 ? errno : EIO;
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
