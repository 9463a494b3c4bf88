// tyx-render: offline capture of a demo to numbered PNG frames or a video.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "OfflineRenderer.h"
#include "Textures.h"
#include "demo/DemoPlayer.h"

namespace {

constexpr int audioFrequency = tyx::demo::Music::outputFrequency;

const char* const helpText = "usage: tyx-render DEMO.tyx [options]\n"
                             "\n"
                             "Renders the demo offline at a fixed frame rate: frame k shows music time k / fps\n"
                             "seconds, the same time always giving the same picture.\n"
                             "\n"
                             "  -o, --output PATH   frames: a printf pattern such as frames/f_%05d.png (default\n"
                             "                      frame_%05d.png); a name ending in .mp4 writes an H.264 video\n"
                             "                      with the song and the triggered samples as its sound (ffmpeg)\n"
                             "  --fps N             frames per second (default 30)\n"
                             "  --size WxH          output size (default 1280x720); the 1280x720 targets are scaled\n"
                             "  --start SECONDS     first time (default 0)\n"
                             "  --end SECONDS       last time, exclusive (default: the end of the song)\n"
                             "  --at SECONDS        one frame at that time, written to the output path as it is\n"
                             "  --data DIR          folder holding data/ (default: the working folder)\n"
                             "  --log PATH          the player's log (default: none)\n"
                             "  -h, --help          this text\n"
                             "\n"
                             "Needs an X display with OpenGL 4.6 (no window is shown); scripts/with-display.sh\n"
                             "runs a command under Xvfb with Mesa's overrides when there is none.\n";

struct Options {
    std::string demo;
    std::string output = "frame_%05d.png";
    double fps = 30;
    int width = 1280;
    int height = 720;
    double start = 0;
    double end = -1;
    double at = -1;
    std::string dataRoot;
    std::string logPath;
};

int fail(const std::string& message) {
    std::fprintf(stderr, "tyx-render: %s\n", message.c_str());
    return 1;
}

bool number(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end && end != text && !*end && std::isfinite(out);
}

bool parse(int argc, char** argv, Options& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                error = std::string(name) + " needs a value";
                return nullptr;
            }
            return argv[++i];
        };
        double v = 0;
        if (arg == "-o" || arg == "--output") {
            const char* s = value("--output");
            if (!s) return false;
            o.output = s;
        } else if (arg == "--fps") {
            const char* s = value("--fps");
            if (!s || !number(s, v) || v < 1 || v > 240) return error = "--fps takes a number from 1 to 240", false;
            o.fps = v;
        } else if (arg == "--size") {
            const char* s = value("--size");
            int w = 0, h = 0;
            char extra = 0;
            if (!s || std::sscanf(s, "%dx%d%c", &w, &h, &extra) != 2 || w < 16 || h < 16 || w > 7680 || h > 4320)
                return error = "--size takes WxH between 16x16 and 7680x4320", false;
            o.width = w;
            o.height = h;
        } else if (arg == "--start" || arg == "--end" || arg == "--at") {
            const char* s = value(arg.c_str());
            if (!s || !number(s, v) || v < 0) return error = arg + " takes a time in seconds, 0 or more", false;
            (arg == "--start" ? o.start : arg == "--end" ? o.end : o.at) = v;
        } else if (arg == "--data") {
            const char* s = value("--data");
            if (!s) return false;
            o.dataRoot = s;
        } else if (arg == "--log") {
            const char* s = value("--log");
            if (!s) return false;
            o.logPath = s;
        } else if (!arg.empty() && arg[0] == '-') {
            return error = "unknown option " + arg + " (see --help)", false;
        } else if (o.demo.empty()) {
            o.demo = arg;
        } else {
            return error = "one demo file only (see --help)", false;
        }
    }
    if (o.demo.empty()) return error = "no demo file given (see --help)", false;
    return true;
}

bool isVideo(const std::string& path) {
    const std::string ext = std::filesystem::path(path).extension().string();
    return ext == ".mp4" || ext == ".MP4";
}

bool findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "";
    size_t from = 0;
    while (from <= all.size()) {
        size_t to = all.find(':', from);
        if (to == std::string::npos) to = all.size();
        const std::string dir = all.substr(from, to - from);
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        from = to + 1;
    }
    return false;
}

// Single quotes for /bin/sh.
std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string framePath(const std::string& pattern, long frame) {
    if (pattern.find('%') == std::string::npos) return pattern;
    std::vector<char> buffer(pattern.size() + 32);
    std::snprintf(buffer.data(), buffer.size(), pattern.c_str(), frame);
    return buffer.data();
}

bool writeFrame(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height) {
    tyx::gen::Rgba image(width, height);
    image.pixels = rgba;
    return tyx::gen::writePng(path, image);
}

class Progress {
public:
    explicit Progress(long total) : total_(total), shown_(::isatty(2)), start_(Clock::now()) {}
    void step(long done) {
        if (!shown_) return;
        const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
        const double fps = elapsed > 0 ? done / elapsed : 0;
        const double left = fps > 0 ? (total_ - done) / fps : 0;
        constexpr int width = 30;
        const int filled = total_ > 0 ? int(width * done / total_) : width;
        std::fprintf(stderr, "\r[%s%s] %3ld%% %ld/%ld  %.1f fps  %02d:%02d left ",
                     std::string(size_t(filled), '#').c_str(), std::string(size_t(width - filled), '.').c_str(),
                     total_ > 0 ? 100 * done / total_ : 100, done, total_, fps, int(left) / 60, int(left) % 60);
        std::fflush(stderr);
    }
    void finish() {
        if (shown_) std::fputc('\n', stderr);
    }

private:
    using Clock = std::chrono::steady_clock;
    long total_;
    bool shown_;
    Clock::time_point start_;
};

int run(const Options& o) {
    if (!std::filesystem::is_regular_file(o.demo)) return fail("cannot open demo file \"" + o.demo + "\"");
    const bool video = o.at < 0 && isVideo(o.output);
    if (video && !findProgram("ffmpeg"))
        return fail("ffmpeg was not found on PATH; install it (apt-get install ffmpeg)");
    if (video && (o.width % 2 || o.height % 2)) return fail("a video needs an even width and height");

    tyx::render::OfflineRenderer::Settings settings;
    settings.width = o.width;
    settings.height = o.height;
    settings.dataRoot = o.dataRoot;
    settings.logPath = o.logPath;
    tyx::render::OfflineRenderer renderer(settings);
    std::string error;
    if (!renderer.open(error) || !renderer.load(o.demo, error)) return fail(error);

    std::vector<uint8_t> rgba;
    if (o.at >= 0) {
        renderer.renderFrame(o.at, rgba);
        return writeFrame(framePath(o.output, std::lround(o.at * o.fps)), rgba, o.width, o.height) ? 0 : 1;
    }

    const double song = renderer.songSeconds();
    const double end = o.end >= 0 ? o.end : song;
    if (end <= o.start) return fail("nothing to render: the time range is empty (a demo without a song needs --end)");
    const long first = std::lround(std::ceil(o.start * o.fps - 1e-9));
    const long last = std::lround(std::ceil(end * o.fps - 1e-9)); // exclusive
    Progress progress(last - first);

    FILE* encoder = nullptr;
    std::string silentVideo, soundTrack;
    std::vector<float> sound;
    if (video) {
        const std::filesystem::path out(o.output);
        silentVideo = (out.parent_path() / (out.stem().string() + ".video.tmp.mp4")).string();
        soundTrack = (out.parent_path() / (out.stem().string() + ".sound.tmp.f32")).string();
        const std::string command =
            "ffmpeg -loglevel error -y -f rawvideo -pix_fmt rgba -s " + std::to_string(o.width) + "x" +
            std::to_string(o.height) + " -framerate " + std::to_string(o.fps) +
            " -i - -an -c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p " + quote(silentVideo);
        encoder = ::popen(command.c_str(), "w");
        if (!encoder) return fail("cannot start ffmpeg");
        renderer.startAudio(double(first) / o.fps);
    }

    for (long k = first; k < last; ++k) {
        const double seconds = double(k) / o.fps;
        renderer.renderFrame(seconds, rgba);
        if (video) {
            if (std::fwrite(rgba.data(), 1, rgba.size(), encoder) != rgba.size()) {
                ::pclose(encoder);
                return fail("ffmpeg stopped taking frames");
            }
            // The sound of this frame's span, sample-exact over the run.
            const auto from = long(std::llround(double(k) * audioFrequency / o.fps));
            const auto to = long(std::llround(double(k + 1) * audioFrequency / o.fps));
            renderer.mixAudio(seconds, size_t(to - from), sound);
        } else if (!writeFrame(framePath(o.output, k), rgba, o.width, o.height)) {
            return 1;
        }
        progress.step(k - first + 1);
    }
    progress.finish();
    if (!video) return 0;

    if (::pclose(encoder) != 0) return fail("ffmpeg failed to encode the video");
    {
        std::ofstream raw(soundTrack, std::ios::binary | std::ios::trunc);
        raw.write(reinterpret_cast<const char*>(sound.data()), std::streamsize(sound.size() * sizeof(float)));
        if (!raw) return fail("cannot write " + soundTrack);
    }
    const std::string mux = "ffmpeg -loglevel error -y -i " + quote(silentVideo) + " -f f32le -ar " +
                            std::to_string(audioFrequency) + " -ac 2 -i " + quote(soundTrack) +
                            " -c:v copy -c:a aac -b:a 192k -movflags +faststart " + quote(o.output);
    const int muxed = std::system(mux.c_str());
    std::filesystem::remove(silentVideo);
    std::filesystem::remove(soundTrack);
    if (muxed != 0) return fail("ffmpeg failed to add the sound track");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "-h" || std::string(argv[i]) == "--help") {
            std::fputs(helpText, stdout);
            return 0;
        }
    Options options;
    std::string error;
    if (!parse(argc, argv, options, error)) {
        std::fprintf(stderr, "tyx-render: %s\n", error.c_str());
        return 2;
    }
    return run(options);
}
