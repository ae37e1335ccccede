// When files are written: the benchmark of the real program times the program's saves by the file
// system's notifications instead of reading the files. Watches the given folders and each folder
// later made in them, and prints one line per file closed after writing or moved into place:
//   <monotonic seconds> <written|moved> <folder>/<name>
// at once, until killed. The time is CLOCK_MONOTONIC, the clock of Qt's "%{time boot}".
// Exit status 2 on bad arguments.
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <string>

namespace {

constexpr uint32_t kMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE;

double nowSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: FileEvents FOLDER...\n");
        return 2;
    }
    const int notify = inotify_init1(IN_CLOEXEC);
    if (notify < 0)
        return 2;
    std::map<int, std::string> folders;
    const auto watch = [&](const std::string& folder) {
        const int id = inotify_add_watch(notify, folder.c_str(), kMask);
        if (id >= 0)
            folders[id] = folder;
    };
    for (int i = 1; i < argc; ++i)
        watch(argv[i]);
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t length = ::read(notify, buffer, sizeof buffer);
        if (length <= 0)
            return 0;
        const double at = nowSeconds();
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += ssize_t(sizeof(inotify_event) + event->len);
            const std::string path = folders[event->wd] + "/" + (event->len ? event->name : "");
            if ((event->mask & IN_CREATE) && (event->mask & IN_ISDIR))
                watch(path);
            else if (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO))
                std::printf("%.6f %s %s\n", at, (event->mask & IN_MOVED_TO) ? "moved" : "written",
                            path.c_str());
        }
        std::fflush(stdout);
    }
}
