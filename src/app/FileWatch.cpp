/*
 * Polls stat() stamps for a list of paths and reports a change only after two consecutive looks
 * agree.
 */
#include "app/FileWatch.h"

#include <sys/stat.h>

namespace tyx::app {

FileWatch::Stamp FileWatch::stampOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    return {int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec, int64_t(info.st_size)};
}

void FileWatch::watch(std::vector<std::string> paths) {
    paths_ = std::move(paths);
    settled_.clear();
    for (const std::string& path : paths_)
        settled_.push_back(stampOf(path));
    seen_ = settled_;
    lastLook_ = -1e300;
}

bool FileWatch::poll(double now) {
    // lastLook_ starts at -1e300, so the first poll after watch() always looks.
    if (now - lastLook_ < pollInterval) return false;
    lastLook_ = now;
    bool changed = false, steady = true;
    for (size_t i = 0; i < paths_.size(); ++i) {
        const Stamp stamp = stampOf(paths_[i]);
        if (!(stamp == seen_[i])) steady = false;
        if (!(stamp == settled_[i])) changed = true;
        seen_[i] = stamp;
    }
    // Example: a file rewritten before look 1 differs from settled_ but also from seen_, so that
    // poll returns false; look 2 finds it unchanged and reports true once.
    if (!changed || !steady) return false;
    settled_ = seen_;
    return true;
}

} // namespace tyx::app
