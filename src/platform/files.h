// Files and folders. Every path accepts "\" and "/" alike as separators and is
// relative to the current folder. Names are bytes and round-trip unchanged.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The current folder as a full path with "/" separators.
std::string current_dir();
// Makes `folder`, a full path as the system gives it, current and keeps it as
// the program's own folder; 1 on success, 0 otherwise. Every "\" in it is a
// byte of a name, not a separator: in it, and at the start of every path that
// begins with it (the start folder and the paths built on it).
int enter_program_folder(const std::string& folder);
// Makes a folder current; 1 on success, 0 otherwise.
int change_dir(const std::string& path);
// 0 nothing of that name (also for ""), 1 a file, 2 a folder. Embedded files
// count as files. Links are followed. A pipe, a device or a socket gives 0:
// it cannot be read as a file.
int path_kind(const std::string& path);
// 1 when the last component of the path is a symbolic link, whether its
// target exists or not; else 0.
int path_is_link(const std::string& path);

// What tells one version of a file from another without reading it: its kind
// as path_kind gives it, its identity on the disk, its size and its
// modification time in nanoseconds. All zero for a path that names nothing;
// an embedded file has only its kind and size.
struct file_stamp_tag {
    int kind = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t mtime_ns = 0;
};
file_stamp_tag file_stamp(const std::string& path);
bool operator==(const file_stamp_tag& a, const file_stamp_tag& b);

// Folder listing: "." and ".." first, then every other name in name order
// (bytes compared with ASCII letters folded to one case, names that differ
// only in case in their plain byte order), then "". The same names come in the
// same order on every file system.
struct dir_tag;
using dir_handle = std::shared_ptr<dir_tag>;
dir_handle open_dir(const std::string& path);  // nullptr when it cannot be listed
std::string next_dir_entry(const dir_handle& dir);  // "" at the end or for nullptr
// The kind of the entry that next_dir_entry gave last, as path_kind of the
// folder's path and that name would give it; taken from the listing where it
// tells, so that a scan of many folders need not ask for each. 0 at the end.
int dir_entry_kind(const dir_handle& dir);

// 1 when the file is gone afterwards. A read-only file goes too; the file
// itself is never changed (it may be a hard link shared with another folder).
int delete_file(const std::string& path);
// With `recursive` 1 deletes the folder with its contents, depth first, never
// following a symbolic link and never leaving the file system the folder is
// on: a mount point inside is left alone and the delete fails. Folders are
// made writable where needed, files never. 1 only when nothing remains under
// the path. "", "." and ".." fail without deleting anything. However deep the
// folders are nested, the delete holds a few folders open at a time and takes
// no stack per level.
int delete_dir(const std::string& path, int recursive);

// Files of one folder that must be the folder itself: `folder` is followed as
// a path except at its last component, which must be a real folder, not a
// symbolic link (so nothing is written or deleted where a link leads); `name`
// is a bare file name in it. The folder is opened once and the file reached
// from it, so a folder swapped for a link meanwhile is never gone through.
// delete_file_in: 1 when the file is gone afterwards, as delete_file; 0 when
// the folder is a link or cannot be opened. open_write_in and
// open_write_new_in: as open_write and open_write_new; no stream when the
// folder is a link.
int delete_file_in(const std::string& folder, const std::string& name);
// The whole of a regular file holding at most `max_size` bytes, read without
// ever blocking; false (and `bytes` empty) for anything else: missing, a
// folder, a pipe, a device, a socket, larger, unreadable. Not embedded files.
bool read_whole_file(const std::string& path, size_t max_size, std::vector<unsigned char>& bytes);
// Renames a file, replacing the target atomically; 1 on success.
int rename_file(const std::string& from, const std::string& to);

// Streams. Every operation accepts a null stream: reads give 0 or "", writes
// do nothing.
struct stream_tag;
using stream_handle = std::shared_ptr<stream_tag>;
// Opens a regular file (or an embedded one) for reading; a pipe, a device, a
// socket or a folder gives no stream. Never blocks.
stream_handle open_read(const std::string& path);
// Creates a file or truncates it for writing. Writes only into a regular file
// that the path itself names (not through a symbolic link, not a hard link
// shared with another name) or into a new one; anything else gives no stream
// and stays as it was.
stream_handle open_write(const std::string& path);
// Creates a new file for writing; no stream when anything of that name
// exists, a dangling symbolic link included.
stream_handle open_write_new(const std::string& path);
stream_handle open_write_in(const std::string& folder, const std::string& name);
stream_handle open_write_new_in(const std::string& folder, const std::string& name);
// Writes out and closes. For a stream opened with open_write the data reach
// the disk (fsync) before it returns. 1 when every write and the close
// succeeded, 0 otherwise (also for a null stream).
int close_stream(const stream_handle& stream);
// Why the last failed write of a file failed (opening a stream to write,
// writing or closing it, rename_file), in the system's words ("No space left
// on device"); "" when none has failed.
std::string write_failure_reason();
// Up to `count` bytes from the read position on, into `out`; the number
// read, fewer only at the end of the file or on an error. Only what is asked
// for is read, so a file is never taken into memory whole by a stream.
size_t read_bytes(const stream_handle& stream, void* out, size_t count);
// Of a stream open for reading: its size in bytes (a disk file's size now),
// the read position, and moving the read position to `position`, which may
// lie past the end (reads there give nothing); seek_stream gives 1 on
// success. -1 and 0 for a null or a writing stream.
int64_t stream_size(const stream_handle& stream);
int64_t stream_position(const stream_handle& stream);
int seek_stream(const stream_handle& stream, int64_t position);
// Four bytes, little-endian, signed. Past the end 0; an integer cut short keeps
// the bytes present as its low-order bytes.
int32_t read_int32(const stream_handle& stream);
void write_int32(const stream_handle& stream, int32_t value);
// Bytes up to the first LF, NUL or the end of the file; the LF or NUL is
// consumed, CR bytes are dropped wherever they stand. Past the end "". A line
// keeps its first max_line_bytes bytes; the rest of a longer line is skipped.
constexpr size_t max_line_bytes = 4096;
std::string read_line(const stream_handle& stream);
// Each character's low 8 bits, then CR LF.
void write_line(const stream_handle& stream, const std::string& line);

// Truncation toward zero into 32 bits; NaN gives 0, values beyond the range
// give the nearest limit.
int32_t float_to_int_trunc(float value);
// Decimal text of an integer, with a leading "-" when negative.
std::string string_from_int(int32_t value);
