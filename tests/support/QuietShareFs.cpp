// SPDX-License-Identifier: GPL-3.0-or-later
// A file system with one file, results.vkd, whose reads stop answering while a control file
// exists, as a network share does when its server goes quiet. Its content is another file's,
// read at each read. Each open of the file prints "open" on stdout, so that a test can count
// the reads started.
//
//   quiet-share-fs SOURCE CONTROL MOUNTPOINT
//
// A read held longer than a minute gives up with EIO, so that a test that failed cannot leave
// a thread of its program stuck for good.

#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* g_source = nullptr;
const char* g_control = nullptr;
constexpr const char* FileName = "/results.vkd";

bool heldUpUntilLet() {
    for (int waited = 0; access(g_control, F_OK) == 0; waited += 20) {
        if (waited >= 60'000)
            return false;
        usleep(20'000);
    }
    return true;
}

int getAttributes(const char* path, struct stat* st, fuse_file_info*) {
    std::memset(st, 0, sizeof *st);
    if (std::strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    if (std::strcmp(path, FileName) != 0)
        return -ENOENT;
    struct stat source {};
    if (stat(g_source, &source) != 0)
        return -errno;
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    st->st_size = source.st_size;
    st->st_mtim = source.st_mtim;
    st->st_ctim = source.st_ctim;
    return 0;
}

int readFolder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
               fuse_readdir_flags) {
    if (std::strcmp(path, "/") != 0)
        return -ENOENT;
    fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags{});
    fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags{});
    fill(buffer, FileName + 1, nullptr, 0, fuse_fill_dir_flags{});
    return 0;
}

int openFile(const char* path, fuse_file_info* info) {
    if (std::strcmp(path, FileName) != 0)
        return -ENOENT;
    if ((info->flags & O_ACCMODE) != O_RDONLY)
        return -EACCES;
    // Every read comes here: none is answered from the kernel's cache.
    info->direct_io = 1;
    std::puts("open");
    std::fflush(stdout);
    return 0;
}

int readFile(const char*, char* buffer, size_t size, off_t offset, fuse_file_info*) {
    if (!heldUpUntilLet())
        return -EIO;
    const int fd = open(g_source, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    const ssize_t got = pread(fd, buffer, size, offset);
    const int error = errno;
    close(fd);
    return got < 0 ? -error : int(got);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SOURCE CONTROL MOUNTPOINT\n", argv[0]);
        return 2;
    }
    g_source = argv[1];
    g_control = argv[2];
    fuse_operations operations{};
    operations.getattr = getAttributes;
    operations.readdir = readFolder;
    operations.open = openFile;
    operations.read = readFile;
    char foreground[] = "-f";
    char options[] = "-o";
    char unmountAtExit[] = "auto_unmount";
    char* fuseArgs[] = {argv[0], foreground, options, unmountAtExit, argv[3], nullptr};
    return fuse_main(5, fuseArgs, &operations, nullptr);
}
