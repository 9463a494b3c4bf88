// tyx-render: offline capture of a demo to numbered PNG frames or a video.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FrameOutput.h"
#include "demo/FrameWatchdog.h"
#include "FrameWriter.h"
#include "OfflineRenderer.h"
#include "Textures.h"
#include "demo/DemoPlayer.h"
#include "demo/RenderTargets.h"

namespace {

constexpr int audioFrequency = tyx::demo::Music::outputFrequency;

// The cores the process may run on, as they were before the GL context was
// made (a driver may narrow the set of the thread that makes its context,
// and threads started from it inherit the narrower set).
cpu_set_t processCpus;

const char* const helpText =
    "usage: tyx-render DEMO.tyx [options]\n"
    "\n"
    "Renders the demo offline at a fixed frame rate: frame k shows music time k / fps\n"
    "seconds, the same time always giving the same picture.\n"
    "\n"
    "  -o, --output PATH   frames: a name with a frame number, such as frames/f_%05d.png\n"
    "                      (default frame_%05d.png); .png writes PNG, .jpg or .jpeg JPEG;\n"
    "                      a name ending in .mp4 writes an H.264 video with the song and\n"
    "                      the triggered samples as its sound (ffmpeg)\n"
    "  --fps N             frames per second (default 30)\n"
    "  --sim-rate N        scene updates per second (default 60): simulations (particles,\n"
    "                      springs, sprays) step as on a display of that rate, whatever\n"
    "                      the frame rate; a frame is reached by simulating from the start\n"
    "                      of its lane entries, so it looks the same alone or in a range\n"
    "  --size WxH          output size (default 1280x720, 1x1 to 7680x4320; a video's\n"
    "                      sides must be even); another shape than 16:9 gets equal\n"
    "                      black bars; another size is drawn at its own resolution\n"
    "  --crop              another shape than 16:9: fill it, cutting the frame's edges\n"
    "                      equally at both ends\n"
    "  --fixed             draw at 1280x720 and scale to the output size, as the player\n"
    "                      does without --native\n"
    "  --start SECONDS     first time (default 0)\n"
    "  --end SECONDS       last time, exclusive (default: the end of the song)\n"
    "  --at SECONDS        one frame at that time, written to the output name\n"
    "  --crf N             video quality, 0 (lossless) to 51 (default 18)\n"
    "  --bitrate RATE      video bit rate instead of a quality, such as 8M or 6000k\n"
    "  --encoder-speed S   x264's speed preset: ultrafast, superfast, veryfast (default),\n"
    "                      faster, fast, medium, slow (default with --preset compo),\n"
    "                      slower or veryslow; faster ones take less processor time for\n"
    "                      a larger file at the same quality\n"
    "  --preset compo      1920x1080 at its own resolution, 60 fps, H.264 High at CRF 18,\n"
    "                      AAC 320 kbit/s, BT.709 colour tags: what a demo party's video\n"
    "                      rules ask for\n"
    "  --data DIR          folder holding data/ (default: beside the demo, else the\n"
    "                      working folder)\n"
    "  --frame-limit SECONDS  a frame that draws for longer (a custom shader that never\n"
    "                      finishes) stops the run with an error naming its effect\n"
    "                      (default 60; 0: wait for ever)\n"
    "  --sync-readback     read each frame back and write it before drawing the next,\n"
    "                      all on one thread, PNG as RGBA at zlib's default level\n"
    "                      (slower; the default pipelined capture gives the same\n"
    "                      pictures and sound)\n"
    "  --log PATH          the player's log (default: none)\n"
    "  -h, --help          this text\n"
    "\n"
    "A time past the end of the song is an error. Progress goes to standard error.\n"
    "Needs an X display with OpenGL 4.6 (no window is shown); scripts/with-display.sh\n"
    "runs a command under Xvfb with Mesa's overrides when there is none.\n";

struct Options {
    std::string demo;
    std::string output = "frame_%05d.png";
    double fps = 30;
    double simulationRate = 60;
    int width = 1280;
    int height = 720;
    double start = 0;
    // -1 means not given, in which case the song's end is used.
    double end = -1;
    // -1 means not given, which renders a range; 0 or more renders one frame at that time.
    double at = -1;
    std::string dataRoot;
    bool dataGiven = false;
    std::string logPath;
    bool crop = false;
    bool fixed = false; // --fixed: 1280x720 targets whatever the output size
    int crf = 18;
    std::string bitrate; // empty: by quality (crf)
    bool compo = false;  // --preset compo
    std::string encoderSpeed; // x264 preset; empty: by --preset
    double frameLimit = 60; // seconds; 0: none
    bool syncReadBack = false;
};

// Prints the message and returns 1, the exit code for a failed run (usage errors return 2 from
// main).
int fail(const std::string& message) {
    std::fprintf(stderr, "tyx-render: %s\n", message.c_str());
    return 1;
}

bool number(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    // Accepts only a fully used, finite number: "30fps", an empty string, "inf" and "nan" all
    // fail.
    return end && end != text && !*end && std::isfinite(out);
}

// Walks the arguments in order, so a later option overrides an earlier one: `--size 800x600
// --preset compo` ends at 1920x1080, while `--preset compo --size 800x600` keeps 800x600. Returns
// false with `error` set on the first bad argument.
bool parse(int argc, char** argv, Options& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the argument after the option and moves `i` past it, so the loop does not read
        // that value as an option. A missing value sets `error` and gives null.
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
            // The comma expression sets `error` and then returns false, the pattern each option
            // check here uses.
            if (!s || !number(s, v) || v < 1 || v > 240) return error = "--fps takes a number from 1 to 240", false;
            o.fps = v;
        } else if (arg == "--sim-rate") {
            const char* s = value("--sim-rate");
            if (!s || !number(s, v) || v < 10 || v > 1000)
                return error = "--sim-rate takes a number from 10 to 1000", false;
            o.simulationRate = v;
        } else if (arg == "--size") {
            const char* s = value("--size");
            int w = 0, h = 0;
            char extra = 0;
            // The trailing `%c` only matches when text follows the height, so "1280x720" yields 2
            // while "1280x720p" yields 3 and is rejected.
            if (!s || std::sscanf(s, "%dx%d%c", &w, &h, &extra) != 2 || w < 1 || h < 1 || w > 7680 || h > 4320)
                return error = "--size takes WxH between 1x1 and 7680x4320", false;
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
            o.dataGiven = true;
        } else if (arg == "--crop") {
            o.crop = true;
        } else if (arg == "--fixed") {
            o.fixed = true;
        } else if (arg == "--crf") {
            const char* s = value("--crf");
            // Rejects fractions such as 18.5, since the value reaches ffmpeg as a whole number.
            if (!s || !number(s, v) || v < 0 || v > 51 || v != std::floor(v))
                return error = "--crf takes a whole number from 0 to 51", false;
            o.crf = int(v);
        } else if (arg == "--bitrate") {
            const char* s = value("--bitrate");
            char* end = nullptr;
            const double rate = s ? std::strtod(s, &end) : 0;
            // Whatever strtod left unparsed is the unit: "8M" gives 8 and "M", "6000k" gives 6000
            // and "k", and "8MB" fails. `!(rate > 0)` also rejects zero, negatives and NaN.
            const std::string unit = end ? end : "";
            if (!s || end == s || !(rate > 0) || !(unit.empty() || unit == "k" || unit == "M"))
                return error = "--bitrate takes a rate such as 8M or 6000k", false;
            // Keeps the text as given, since it goes straight into ffmpeg's `-b:v`, `-maxrate` and
            // `-bufsize`.
            o.bitrate = s;
        } else if (arg == "--encoder-speed") {
            // The name goes into ffmpeg's command line: only x264's own names.
            static const char* const speeds[] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                                 "medium",    "slow",      "slower",   "veryslow"};
            const char* s = value("--encoder-speed");
            if (!s || std::find_if(std::begin(speeds), std::end(speeds),
                                   [&](const char* n) { return std::string(n) == s; }) == std::end(speeds))
                return error = "--encoder-speed takes ultrafast, superfast, veryfast, faster, fast, medium, slow, "
                               "slower or veryslow",
                       false;
            o.encoderSpeed = s;
        } else if (arg == "--preset") {
            const char* s = value("--preset");
            if (!s || std::string(s) != "compo") return error = "--preset takes compo", false;
            // Compo fixes size and frame rate when it is read, and `run` later picks the slow
            // preset and 320 kbit/s sound from this flag.
            o.compo = true;
            o.width = 1920;
            o.height = 1080;
            o.fps = 60;
        } else if (arg == "--frame-limit") {
            const char* s = value("--frame-limit");
            if (!s || !number(s, v) || v < 0 || v > 86400)
                return error = "--frame-limit takes seconds from 0 (no limit) to 86400", false;
            o.frameLimit = v;
        } else if (arg == "--sync-readback") {
            o.syncReadBack = true;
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
    // Only a lower- or upper-case .mp4 extension selects video; any other name is treated as an
    // image pattern.
    return ext == ".mp4" || ext == ".MP4";
}

bool findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "";
    size_t from = 0;
    // `<=` also visits the entry after a trailing ':'. Empty entries are skipped, so an empty or
    // unset PATH finds nothing.
    while (from <= all.size()) {
        size_t to = all.find(':', from);
        if (to == std::string::npos) to = all.size();
        const std::string dir = all.substr(from, to - from);
        // Checks only for an executable file by that name in each PATH folder, without running it.
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        from = to + 1;
    }
    return false;
}

// A frame is megabytes and the pipe to the encoder holds 64 KiB by default:
// through a wider pipe (as wide as the system allows, up to 1 MiB) each side
// waits for the other a sixteenth as often. Writes skip the stream's own
// buffer, which would only add a copy.
void widenPipe(FILE* pipe) {
    // Unbuffered, so each fwrite of a frame goes to the pipe in one call rather than through the
    // stream's buffer.
    std::setvbuf(pipe, nullptr, _IONBF, 0);
    int size = 1 << 20;
    // If the system limit cannot be read, 1 MiB is asked for as it stands; a lower limit that can
    // be read caps the request.
    if (std::ifstream limit("/proc/sys/fs/pipe-max-size"); limit >> size) size = std::min(size, 1 << 20);
    ::fcntl(::fileno(pipe), F_SETPIPE_SZ, size);
}

// Single quotes for /bin/sh.
std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// zlib level of the frames: the fastest, for files about a fifth larger.
constexpr int pngLevel = 1;

// One frame as an image file by its name's extension: as PNG (RGB when it is
// opaque) or JPEG, from any thread.
bool writeImage(const std::string& path, const uint8_t* rgba, int width, int height, std::string& error) {
    // JPEG is written at quality 92; every other format goes to PNG at `pngLevel`.
    if (tyx::render::imageFormatOf(path) == tyx::render::ImageFormat::Jpeg)
        return tyx::render::writeJpeg(path, rgba, width, height, 92, error);
    return tyx::render::writePng(path, rgba, width, height, pngLevel, error);
}

// The same as it was done before the pipeline, on the calling thread: RGBA
// PNG at libpng's default level.
bool writeFrame(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height,
                std::string& error) {
    if (tyx::render::imageFormatOf(path) == tyx::render::ImageFormat::Jpeg)
        return tyx::render::writeJpeg(path, rgba.data(), width, height, 92, error);
    tyx::gen::Rgba image(width, height);
    // Copies the pixels into the image type that `tyx::gen::writePng` takes.
    image.pixels = rgba;
    if (tyx::gen::writePng(path, image)) return true;
    error = "cannot write \"" + path + "\"";
    return false;
}

// Whether the demo file at `path` can be read; `why` says what stands in the way.
bool readableFile(const std::string& path, std::string& why) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        why = "it is a folder";
        return false;
    }
    // The open is tried before the size check, so an unreadable file reports the system's reason,
    // such as a missing file or a denied permission.
    if (!std::ifstream(path, std::ios::binary)) {
        why = std::strerror(errno);
        return false;
    }
    // Only a size read without error counts as empty, so a failed size query does not wrongly
    // reject the file.
    if (std::filesystem::file_size(path, ec) == 0 && !ec) {
        why = "it is empty";
        return false;
    }
    return true;
}

// Whether a file can be made at `path`: its folder is there and writable.
bool canWrite(const std::string& path, std::string& error) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare file name has no parent, so the working folder is checked.
    if (folder.empty()) folder = ".";
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        error = "cannot write \"" + path + "\": the folder \"" + folder.string() + "\" does not exist";
        return false;
    }
    // Checks the folder for writing and, only when the file already exists, the file itself, since
    // it will be overwritten.
    if (::access(folder.c_str(), W_OK) != 0 || (std::filesystem::exists(path, ec) && ::access(path.c_str(), W_OK) != 0)) {
        error = "cannot write \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    return true;
}

// A progress bar redrawn in place on a terminal; elsewhere (a log file, a
// pipe) one line every few seconds.
class Progress {
public:
    // Output goes to standard error (descriptor 2), so only that stream decides between the
    // in-place bar and separate lines.
    explicit Progress(long total) : total_(total), terminal_(::isatty(2)), start_(Clock::now()), last_(start_) {}
    void step(long done) {
        const Clock::time_point now = Clock::now();
        // Off a terminal, lines are held back to one every `interval` seconds, but the last frame
        // (done == total) is always printed.
        if (!terminal_ && std::chrono::duration<double>(now - last_).count() < interval && done < total_) return;
        last_ = now;
        const double elapsed = std::chrono::duration<double>(now - start_).count();
        const double fps = elapsed > 0 ? done / elapsed : 0;
        const double left = fps > 0 ? (total_ - done) / fps : 0;
        constexpr int width = 30;
        // The share of the 30 cells that is filled, e.g. 45 of 120 frames gives 30 * 45 / 120 = 11
        // cells and 37%. A zero total shows a full bar.
        const int filled = total_ > 0 ? int(width * done / total_) : width;
        // On a terminal a leading \r redraws the same line and a trailing space clears leftovers;
        // elsewhere each report ends in a newline.
        std::fprintf(stderr, "%s[%s%s] %3ld%% %ld/%ld  %.1f fps  %02d:%02d left%s", terminal_ ? "\r" : "",
                     std::string(size_t(filled), '#').c_str(), std::string(size_t(width - filled), '.').c_str(),
                     total_ > 0 ? 100 * done / total_ : 100, done, total_, fps, int(left) / 60, int(left) % 60,
                     terminal_ ? " " : "\n");
        std::fflush(stderr);
    }
    void finish() {
        // Ends the redrawn line so that later messages start on a fresh line.
        if (terminal_) std::fputc('\n', stderr);
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr double interval = 5.0; // seconds between lines when not on a terminal
    long total_;
    bool terminal_;
    Clock::time_point start_;
    Clock::time_point last_;
};

// The sound of frame k's span, sample-exact over the run, after its picture
// (the mix fires the triggers of the frame's time).
void mixFrame(const Options& o, tyx::render::OfflineRenderer& renderer, long k, std::vector<float>& sound) {
    // Rounds each edge of the frame's span, not its length, so the spans add up exactly over the
    // run. Were the frequency 48000 at 7 fps, frame 0 would get samples 0 to 6857 and frame 1 6857
    // to 13714, with no drift.
    const auto from = long(std::llround(double(k) * audioFrequency / o.fps));
    const auto to = long(std::llround(double(k + 1) * audioFrequency / o.fps));
    renderer.mixAudio(double(k) / o.fps, size_t(to - from), sound);
}

std::string encoderGone(const Options& o) {
    return "ffmpeg stopped taking frames (cannot write \"" + o.output + "\"?)";
}

// Frames first..last-1, each read back and written before the next is drawn
// (--sync-readback): to `encoder` when there is one, else to numbered files.
bool captureInTurn(const Options& o, tyx::render::OfflineRenderer& renderer, long first, long last, FILE* encoder,
                   std::vector<float>& sound, std::string& error) {
    // Counts frames from `first`, so a run starting partway through the song still shows progress
    // from 0%.
    Progress progress(last - first);
    std::vector<uint8_t> rgba;
    for (long k = first; k < last; ++k) {
        renderer.renderFrame(double(k) / o.fps, rgba);
        if (encoder) {
            // A short write means ffmpeg stopped reading; because main ignores SIGPIPE, this shows
            // up as a failed write rather than ending the process.
            if (std::fwrite(rgba.data(), 1, rgba.size(), encoder) != rgba.size()) return error = encoderGone(o), false;
            // Mixed after the picture, since mixing fires the triggers of this frame's time.
            mixFrame(o, renderer, k, sound);
        } else if (!writeFrame(tyx::render::framePath(o.output, k), rgba, o.width, o.height, error)) {
            return false;
        }
        progress.step(k - first + 1);
    }
    progress.finish();
    return true;
}

// The same frames in a pipeline: frame k - 2 is read back as soon as the
// driver has finished it, while frame k - 1 is still being drawn, and handed
// to writer threads (one feeding the encoder in order, or several writing
// files) that write it while later frames are drawn; then frame k goes to
// the driver.
bool capturePipelined(const Options& o, tyx::render::OfflineRenderer& renderer, long first, long last,
                      FILE* encoder, std::vector<float>& sound, tyx::demo::FrameWatchdog* watchdog,
                      std::string& error) {
    // Four bytes per pixel, RGBA: 1920x1080 gives 8294400 bytes per slot.
    const size_t frameBytes = size_t(o.width) * size_t(o.height) * 4;
    tyx::render::FrameWriter::Write write;
    if (encoder) {
        write = [encoder, frameBytes, &o](long, const uint8_t* rgba, std::string& e) {
            // A short write records the error through the comma expression and returns false.
            return std::fwrite(rgba, 1, frameBytes, encoder) == frameBytes || (e = encoderGone(o), false);
        };
    } else {
        write = [&o](long k, const uint8_t* rgba, std::string& e) {
            return writeImage(tyx::render::framePath(o.output, k), rgba, o.width, o.height, e);
        };
    }
    // A single thread feeds the encoder so that frames reach the pipe in order, while image files,
    // each with its own name, can be written by several threads. The process's original cores are
    // passed on to the threads.
    tyx::render::FrameWriter writer(encoder ? 1 : tyx::render::FrameWriter::imageThreads(), frameBytes,
                                    std::move(write), &processCpus);
    Progress progress(last - first);
    long taken = first; // the next frame to come out of the read-back
    // Moves the oldest frame in flight out of the read-back into a free writer slot, numbers it
    // `taken`, and advances `taken`. Returns false when the read-back or the writer has failed.
    auto handOver = [&] {
        int slot = 0;
        {
            // A slow encoder or disk holds frames back; their drawing is done.
            tyx::demo::FrameWatchdog::Pause pause(watchdog);
            // Waiting for a slot can block on the writers, so the watchdog is paused and the wait
            // does not count as drawing time.
            slot = writer.acquire();
        }
        if (!renderer.takeFrame(writer.data(slot))) {
            // Gives the slot back unsubmitted so that `finish` does not wait for it.
            writer.release(slot);
            return error = "the frame at " + std::to_string(double(taken) / o.fps) + " s could not be read back", false;
        }
        writer.submit(slot, taken++);
        progress.step(taken - first);
        // Also stops the loop as soon as any writer has failed, instead of drawing frames that
        // cannot be written.
        return !writer.failed();
    };
    for (long k = first; k < last; ++k) {
        // The oldest frame's output target is the one frame k draws into.
        if (renderer.framesInFlight() == tyx::render::PixelReader::depth && !handOver()) break;
        renderer.drawFrame(double(k) / o.fps);
        renderer.queueReadBack();
        if (encoder) {
            // Mixing is not drawing, so the watchdog is paused for it too.
            tyx::demo::FrameWatchdog::Pause pause(watchdog);
            mixFrame(o, renderer, k, sound);
        }
    }
    // Drains the frames still in flight after the last draw, unless an error has already stopped
    // the run.
    while (error.empty() && renderer.framesInFlight() > 0 && handOver()) {
    }
    progress.finish();
    std::string writeError;
    // An error from the loop comes first; a writer's error is kept only when there is none.
    if (!writer.finish(writeError) && error.empty()) error = writeError;
    // `taken == last` also fails a run that broke off without setting `error`, for example when a
    // writer had failed.
    return error.empty() && taken == last;
}

int run(const Options& o) {
    if (std::string why; !readableFile(o.demo, why)) return fail("cannot open demo file \"" + o.demo + "\": " + why);
    // `--at` always writes one image, even when the output name ends in .mp4.
    const bool video = o.at < 0 && isVideo(o.output);
    std::string error;
    if (video && !findProgram("ffmpeg"))
        return fail("ffmpeg was not found on PATH; install it (apt-get install ffmpeg)");
    // Example: for 1281x721 the message offers 1280x720 or 1282x722; for a side of 1, max(2, ...)
    // keeps the smaller suggestion at 2.
    if (video && (o.width % 2 || o.height % 2)) {
        // H.264 in 4:2:0 takes only even sides; neither padding nor cutting
        // a row is done behind the user's back.
        const int evenWidth = o.width + o.width % 2, evenHeight = o.height + o.height % 2;
        const std::string below = std::to_string(std::max(2, o.width - o.width % 2)) + "x" +
                                  std::to_string(std::max(2, o.height - o.height % 2));
        return fail("an H.264 video needs an even width and height, " + std::to_string(o.width) + "x" +
                    std::to_string(o.height) + " is not: give --size " + below + " or " +
                    std::to_string(evenWidth) + "x" + std::to_string(evenHeight) + ", or write PNG frames");
    }
    if (!video) {
        if (tyx::render::imageFormatOf(o.output) == tyx::render::ImageFormat::None)
            return fail("\"" + o.output + "\": frames are written as .png, .jpg or .jpeg, videos as .mp4");
        // Whether the name holds a frame number; a malformed pattern sets `error`, which is
        // checked apart from the result.
        const bool pattern = tyx::render::isFramePattern(o.output, error);
        if (!error.empty()) return fail(error);
        if (o.at < 0 && !pattern)
            return fail("\"" + o.output + "\" names one image for a range of frames; put the frame number in " +
                        "it (such as frame_%05d.png) or give one time with --at");
    }
    if (o.compo && !video) return fail("--preset compo makes a video: give an output ending in .mp4");
    // For frames, frame 0's name is enough to check the folder that the files will go in.
    const std::string firstOutput = video ? o.output : tyx::render::framePath(o.output, 0);
    if (!canWrite(firstOutput, error)) return fail(error);

    tyx::render::OfflineRenderer::Settings settings;
    settings.width = o.width;
    settings.height = o.height;
    settings.dataRoot = o.dataRoot;
    // Without `--data`, the data folder is looked up from the demo's location, and a failed lookup
    // ends the run.
    if (!o.dataGiven && !tyx::demo::targets::findDataRoot(o.demo, settings.dataRoot, error)) return fail(error);
    settings.logPath = o.logPath;
    settings.crop = o.crop;
    settings.native = !o.fixed;
    settings.frameRate = o.fps;
    settings.simulationRate = o.simulationRate;
    tyx::render::OfflineRenderer renderer(settings);
    // `load` runs only after `open` has succeeded.
    if (!renderer.open(error) || !renderer.load(o.demo, error)) return fail(error);
    tyx::demo::FrameWatchdog watchdog(o.frameLimit, "tyx-render", o.demo);
    renderer.setWatchdog(&watchdog);

    const double song = renderer.songSeconds();
    // A time past the song's end would show a frame the demo never shows.
    auto pastEnd = [&](double t, const char* option, bool inclusive) {
        // A song of 0 seconds or less leaves every time allowed. `--end` may equal the song's
        // length, since it is exclusive; `--start` and `--at` must be less.
        if (song <= 0 || (inclusive ? t <= song : t < song)) return false;
        char text[160];
        std::snprintf(text, sizeof text, "%s %.3f is past the end of the demo (its song lasts %.3f s)", option, t,
                      song);
        error = text;
        return true;
    };
    std::vector<uint8_t> rgba;
    if (o.at >= 0) {
        if (pastEnd(o.at, "--at", false)) return fail(error);
        renderer.renderFrame(o.at, rgba);
        // The file is numbered by the nearest frame at that time: --at 2.5 at 30 fps writes frame
        // 75.
        const std::string path = tyx::render::framePath(o.output, std::lround(o.at * o.fps));
        if (o.syncReadBack ? !writeFrame(path, rgba, o.width, o.height, error)
                           : !writeImage(path, rgba.data(), o.width, o.height, error))
            return fail(error);
        return 0;
    }

    // An explicit `--end` is checked against the song; without it the range ends at the song.
    if (pastEnd(o.start, "--start", false) || (o.end >= 0 && pastEnd(o.end, "--end", true))) return fail(error);
    const double end = o.end >= 0 ? o.end : song;
    // A demo without a song has 0 seconds here, so without `--end` the range is empty.
    if (end <= o.start) return fail("nothing to render: the time range is empty (a demo without a song needs --end)");
    // Frame k is the first frame at or after the time; the 1e-9 absorbs rounding, so --start 0.1
    // at 30 fps gives 3.0000000000000004 - 1e-9, which rounds up to 3 and not 4.
    const long first = std::lround(std::ceil(o.start * o.fps - 1e-9));
    // Exclusive in the same way: --end 10 at 30 fps stops before frame 300.
    const long last = std::lround(std::ceil(end * o.fps - 1e-9)); // exclusive

    FILE* encoder = nullptr;
    std::string silentVideo, soundTrack;
    std::vector<float> sound;
    if (video) {
        const std::filesystem::path out(o.output);
        // The pictures and the sound go to temporary files beside the output, e.g. clips/demo.mp4
        // gives clips/demo.video.tmp.mp4 and clips/demo.sound.tmp.f32, which are muxed at the end.
        silentVideo = (out.parent_path() / (out.stem().string() + ".video.tmp.mp4")).string();
        soundTrack = (out.parent_path() / (out.stem().string() + ".sound.tmp.f32")).string();
        // A given bit rate is used as the target, the ceiling and the buffer size alike; otherwise
        // CRF sets the quality.
        const std::string quality = o.bitrate.empty() ? " -crf " + std::to_string(o.crf)
                                                      : " -b:v " + o.bitrate + " -maxrate " + o.bitrate +
                                                            " -bufsize " + o.bitrate;
        // BT.709 in the conversion to YUV and in the stream's tags, as
        // players and projectors expect of HD video.
        const std::string command =
            "ffmpeg -loglevel error -y -f rawvideo -pix_fmt rgba -s " + std::to_string(o.width) + "x" +
            std::to_string(o.height) + " -framerate " + std::to_string(o.fps) +
            " -i - -an -vf scale=out_color_matrix=bt709:out_range=tv,format=yuv420p -c:v libx264 -preset " +
            (!o.encoderSpeed.empty() ? o.encoderSpeed : o.compo ? "slow" : "veryfast") + " -profile:v high" + quality +
            " -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv " + quote(silentVideo);
        encoder = ::popen(command.c_str(), "w");
        if (!encoder) return fail("cannot start ffmpeg");
        widenPipe(encoder);
        // The sound starts at the first frame's time, so that it lines up with the pictures when a
        // run starts partway through the song.
        renderer.startAudio(double(first) / o.fps);
    }

    // The whole sound track, held until the video is muxed: made room for
    // once, so that the frame loop does not grow it.
    if (video) sound.reserve(2 * size_t(std::llround(double(last - first + 1) * audioFrequency / o.fps)));
    const bool captured = o.syncReadBack ? captureInTurn(o, renderer, first, last, encoder, sound, error)
                                         : capturePipelined(o, renderer, first, last, encoder, sound, &watchdog, error);
    if (!captured) {
        // On failure the partial video is removed; the sound file has not been written yet.
        if (encoder) {
            ::pclose(encoder);
            std::filesystem::remove(silentVideo);
        }
        return fail(error);
    }
    if (!video) return 0;

    // ffmpeg's exit status shows whether the silent video was encoded; nothing is muxed if it
    // failed.
    if (::pclose(encoder) != 0) {
        std::filesystem::remove(silentVideo);
        return fail("ffmpeg failed to encode the video");
    }
    {
        std::ofstream raw(soundTrack, std::ios::binary | std::ios::trunc);
        raw.write(reinterpret_cast<const char*>(sound.data()), std::streamsize(sound.size() * sizeof(float)));
        // The stream's state after the write tells whether every byte reached the file.
        if (!raw) return fail("cannot write " + soundTrack);
    }
    const std::string mux = "ffmpeg -loglevel error -y -i " + quote(silentVideo) + " -f f32le -ar " +
                            std::to_string(audioFrequency) + " -ac 2 -i " + quote(soundTrack) +
                            " -c:v copy -c:a aac -b:a " + std::string(o.compo ? "320k" : "192k") + " -movflags +faststart " + quote(o.output);
    const int muxed = std::system(mux.c_str());
    // Both temporary files are removed whether the mux succeeded or not.
    std::filesystem::remove(silentVideo);
    std::filesystem::remove(soundTrack);
    if (muxed != 0) return fail("ffmpeg failed to add the sound track");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // A reader that goes away (ffmpeg refusing its output) is an error to
    // report, not a reason to die.
    std::signal(SIGPIPE, SIG_IGN);
    // If the cores cannot be read, every core is allowed, so that the writer threads are not
    // pinned to an empty set.
    CPU_ZERO(&processCpus);
    if (::sched_getaffinity(0, sizeof processCpus, &processCpus) != 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            CPU_SET(cpu, &processCpus);
    }
    // Help is looked for before parsing, so -h prints help even next to arguments that would fail.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "-h" || std::string(argv[i]) == "--help") {
            std::fputs(helpText, stdout);
            return 0;
        }
    Options options;
    std::string error;
    if (!parse(argc, argv, options, error)) {
        std::fprintf(stderr, "tyx-render: %s\n", error.c_str());
        // Exit code 2 for bad arguments, apart from the 1 that `fail` gives for a failed run.
        return 2;
    }
    return run(options);
}
