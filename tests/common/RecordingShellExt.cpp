// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for the context-menu library that serves nothing: loading it
// leaves "<its path>.loaded" beside it, and the launcher that loads it ends
// at once with status 99, before it could wait on a message box.
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

__attribute__((constructor)) void recordLoading()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void *>(&recordLoading), &info) != 0 && info.dli_fname) {
        const std::string marker = std::string(info.dli_fname) + ".loaded";
        const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    if (std::strcmp(program_invocation_short_name, "lodestamp-shellext") == 0)
        ::_exit(99);
}

} // namespace
