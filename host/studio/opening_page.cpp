// opening_page.cpp: the page, its private folder and the opener's
// arguments.
#include "studio/opening_page.h"

#include "replay/svg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace studio {

namespace {

std::runtime_error cannot(const std::string &what) {
    // errno is read when the error is built, so callers build it before any cleanup call can
    // change errno.
    return std::runtime_error("cannot " + what + ": " + std::strerror(errno));
}

} // namespace

OpeningPage writeOpeningPage(const std::string &address) {
    const char *tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp; mkdtemp replaces the six X's in place, which is
    // why the string's writable buffer is passed.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/toolhost-studio-XXXXXX";
    if (!mkdtemp(pattern.data())) // mode 0700
        throw cannot("make a folder for the page that opens the studio");
    OpeningPage page{pattern, pattern + "/open-studio.html"};

    // The address goes into two places, the refresh's content and the link's href.
    const std::string to = replay::escaped(address); // every attribute is in double quotes
    const std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
                             "<meta name=\"referrer\" content=\"no-referrer\">\n"
                             "<meta http-equiv=\"refresh\" content=\"0; url=" + to + "\">\n"
                             "<title>toolhost studio</title></head>\n"
                             "<body><p><a href=\"" + to + "\">Open the studio</a></p></body></html>\n";
    // O_EXCL and O_NOFOLLOW make open fail if anything, a symbolic link included, already sits at
    // that name in the new folder.
    const int fd = open(page.file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        // The error is built before removeOpeningPage so its message keeps open's errno.
        const std::runtime_error error = cannot("write " + page.file);
        removeOpeningPage(page);
        throw error;
    }
    std::size_t written = 0;
    while (written < html.size()) {
        // write may take only part of the text, so the rest is retried; EINTR retries the same
        // part, and 0 or an error ends it.
        const ssize_t n = write(fd, html.data() + written, html.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const std::runtime_error error = cannot("write " + page.file);
            close(fd);
            removeOpeningPage(page);
            throw error;
        }
        written += static_cast<std::size_t>(n);
    }
    close(fd);
    return page;
}

void removeOpeningPage(const OpeningPage &page) {
    // The file goes first, since rmdir removes only an empty folder; failures of unlink and rmdir
    // are ignored.
    if (!page.file.empty())
        unlink(page.file.c_str());
    if (!page.folder.empty())
        rmdir(page.folder.c_str());
}

// The path is passed as its own argument, with no shell to split or interpret it.
std::vector<std::string> openerArguments(const OpeningPage &page) { return {"xdg-open", page.file}; }

} // namespace studio
